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

/**
 * Subscribes to the playback's step reports: `handler` gets the position, in the played
 * action list, of each top-level step as it starts. Resolves with the unsubscribe function.
 */
export async function onPlaybackStep(handler: (index: unknown) => void): Promise<() => void> {
  return listen("playback-step", (payload) =>
    handler((payload as { index?: unknown } | null)?.index),
  );
}

/** Subscribes to the recorder's failures (its script missing, Python not starting). */
export async function onRecordingError(handler: (message: string) => void): Promise<() => void> {
  return listen("recording-error", (payload) => handler(String(payload)));
}

/** What the recovery file holds: the unsaved document, its file, when it was written. */
export interface RecoveredScript {
  script: AutomationScript;
  path: string | null;
  /** Milliseconds since 1970. */
  saved_at: number;
}

export const backendClient = {
  startRecording: () => callCommand<void>("start_recording"),
  stopRecording: () => callCommand<void>("stop_recording"),
  onActionRecorded,
  onRecordingError,
  playScript: (script: AutomationScript) => callCommand<void>("play_script", { script }),
  /** Ends every running playback; resolves with how many there were. */
  stopPlayback: () => callCommand<number>("stop_playback"),
  onPlaybackStep,
  saveScript: (script: AutomationScript, path: string) =>
    callCommand<void>("save_script", { script, path }),
  loadScript: (path: string) => callCommand<AutomationScript>("load_script", { path }),
  exportPython: (script: AutomationScript, path: string) =>
    callCommand<void>("export_python", { script, path }),
  writeRecoveryFile: (script: AutomationScript, path: string | null) =>
    callCommand<void>("write_recovery_file", { script, path }),
  readRecoveryFile: () => callCommand<RecoveredScript | null>("read_recovery_file"),
  removeRecoveryFile: () => callCommand<void>("remove_recovery_file"),
};
