// The backend client: one generic command call and the named calls of the header and toolbar.
// Every call goes through the shell bridge; a failure arrives as the backend's error text.
import type { Action, AutomationScript } from "./catalog";
import { invoke, listen } from "./bridge";

export function callCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return invoke(name, args) as Promise<T>;
}

/**
 * Subscribes to the actions the recorder sends. Resolves with the function that ends the
 * subscription.
 */
export async function onActionRecorded(handler: (action: Action) => void): Promise<() => void> {
  return listen("action-recorded", (payload) => handler(payload as Action));
}

export const backendClient = {
  startRecording: () => callCommand<void>("start_recording"),
  stopRecording: () => callCommand<void>("stop_recording"),
  onActionRecorded,
  playScript: (script: AutomationScript) => callCommand<void>("play_script", { script }),
  saveScript: (script: AutomationScript, path: string) =>
    callCommand<void>("save_script", { script, path }),
  loadScript: (path: string) => callCommand<AutomationScript>("load_script", { path }),
  exportPython: (script: AutomationScript, path: string) =>
    callCommand<void>("export_python", { script, path }),
};
