// Crash recovery. While the document has unsaved changes, the backend keeps a copy of it in
// the user's state folder, written at most once a second; once nothing is unsaved the copy
// is removed. At start the page offers to restore a copy left behind by a crash.
import { askQuestion, backendClient } from "../client";
import type { ScriptStore } from "../store/scriptStore";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { RecoveryUpload } from "./recoveryUpload";

export const RECOVERY_INTERVAL_MS = 1000;

type Store = typeof useScriptStore;
type Client = Pick<typeof backendClient, "writeRecoveryFile" | "removeRecoveryFile">;

/**
 * Keeps the recovery file in step with the store. Calls go out one at a time, in order (the
 * backend runs commands in parallel, so a removal must not overtake a write), and at most one
 * per interval; changes in between are folded into the next write.
 */
export class RecoveryWriter {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  private again = false;
  /** What the file holds: a revision, nothing ("none"), or unknown after a failure (null). */
  private onDisk: number | "none" | null;
  private readonly unsubscribe: () => void;

  constructor(
    private readonly store: Store,
    private readonly client: Client,
    private readonly interval = RECOVERY_INTERVAL_MS,
  ) {
    // A file may be there from an earlier run; it is only known to be gone once removed.
    this.onDisk = null;
    this.unsubscribe = store.subscribe((state, previous) => {
      if (state.revision !== previous.revision || state.savedRevision !== previous.savedRevision)
        this.schedule();
    });
    this.schedule();
  }

  stop(): void {
    this.unsubscribe();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Brings the file in step at once (after a save, before the window closes). */
  async flush(): Promise<void> {
    await this.idle();
    const state: ScriptStore = this.store.getState();
    if (hasUnsavedChanges(state)) {
      if (this.onDisk === state.revision) return;
      await this.send(
        () => this.client.writeRecoveryFile(state.script, state.filePath),
        state.revision,
      );
    } else if (this.onDisk !== "none") {
      await this.send(() => this.client.removeRecoveryFile(), "none");
    }
  }

  /** Removes the file whatever the document holds: the user chose not to keep the changes. */
  async discard(): Promise<void> {
    await this.idle();
    await this.send(() => this.client.removeRecoveryFile(), "none");
  }

  /** Cancels the timer and waits for the call under way. */
  private async idle(): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    while (this.running) await this.running;
  }

  private schedule(): void {
    if (this.running) {
      this.again = true;
      return;
    }
    if (this.timer === null) this.timer = setTimeout(() => void this.flush(), this.interval);
  }

  private async send(call: () => Promise<void>, result: number | "none"): Promise<void> {
    this.running = this.call(call, result);
    await this.running;
    this.running = null;
    if (this.again) {
      this.again = false;
      this.schedule();
    }
  }

  private async call(send: () => Promise<void>, result: number | "none"): Promise<void> {
    try {
      await send();
      this.onDisk = result;
    } catch (error) {
      this.onDisk = null;
      console.error("Recovery file:", error);
    }
  }
}

let writer: RecoveryWriter | null = null;

/** At start: offers to restore a recovery file, then keeps the file in step from then on. */
export async function startRecovery(): Promise<void> {
  try {
    const found = await backendClient.readRecoveryFile();
    if (found) {
      const when = new Date(found.saved_at).toLocaleString();
      if (await askQuestion(`Restore the unsaved script from ${when}?`)) {
        useScriptStore.getState().restoreDocument(found.script, found.path);
      }
    }
  } catch (error) {
    console.error("Recovery file:", error);
  }
  writer?.stop();
  writer = new RecoveryWriter(useScriptStore, new RecoveryUpload());
}

export function flushRecovery(): Promise<void> {
  return writer ? writer.flush() : Promise.resolve();
}

export async function discardRecovery(): Promise<void> {
  if (writer) return writer.discard();
  try {
    await backendClient.removeRecoveryFile();
  } catch (error) {
    console.error("Recovery file:", error);
  }
}
