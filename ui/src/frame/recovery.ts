// Crash recovery. While the document has unsaved changes, the backend keeps a copy of it in
// the user's state folder, written at most once a second; once nothing is unsaved the copy
// is removed. Each window has a copy of its own. At start the page offers the copies that
// windows which are gone left behind, newest first, and the old content of files whose save
// a kill cut short.
import { askQuestion, backendClient, errorText } from "../client";
import { notifySuccess, showError } from "../shared/feedback";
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
  /** A failure has been shown and no write has succeeded since. */
  private failureShown = false;

  constructor(
    private readonly store: Store,
    private readonly client: Client,
    private readonly interval = RECOVERY_INTERVAL_MS,
    /** Tells the user of a failed write: once, until a write succeeds again. */
    private readonly report: (message: string) => void = showError,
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

  /**
   * Brings the file in step at once (after a save, before the window closes); resolves with
   * whether it is.
   */
  async flush(): Promise<boolean> {
    await this.idle();
    const state: ScriptStore = this.store.getState();
    if (hasUnsavedChanges(state)) {
      if (this.onDisk !== state.revision)
        await this.send(
          () => this.client.writeRecoveryFile(state.script, state.filePath),
          state.revision,
        );
      return this.onDisk === state.revision;
    }
    if (this.onDisk !== "none") await this.send(() => this.client.removeRecoveryFile(), "none");
    return this.onDisk === "none";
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
      this.failureShown = false;
    } catch (error) {
      this.onDisk = null;
      console.error("Recovery file:", error);
      // Work the user believes is safe is not: they hear of it, once, not at every change.
      if (!this.failureShown) {
        this.failureShown = true;
        this.report(
          `Unsaved changes cannot be kept for recovery: ${errorText(error)}\nSave the script to keep your work.`,
        );
      }
    }
  }
}

let writer: RecoveryWriter | null = null;

/** At start: offers what was left behind, then keeps this window's file in step from then on. */
export async function startRecovery(): Promise<void> {
  await offerInterruptedSaves();
  const restored = await offerLeftOverScripts();
  writer?.stop();
  writer = new RecoveryWriter(useScriptStore, new RecoveryUpload());
  // The copy that was restored goes once this window's own file holds the document.
  if (restored !== null && (await writer.flush())) await removeLeftOver(restored);
}

/**
 * Offers the recovery files of windows that are gone, newest first, until the user takes one
 * (the others stay for a later start) or has declined them all (each declined one goes).
 * Resolves with the id of the one taken.
 */
async function offerLeftOverScripts(): Promise<string | null> {
  for (;;) {
    let found;
    try {
      found = await backendClient.readRecoveryFile();
    } catch (error) {
      console.error("Recovery file:", error);
      return null;
    }
    if (!found) return null;
    const when = new Date(found.saved_at).toLocaleString();
    const others =
      found.others > 0
        ? ` (${found.others} older unsaved ${found.others === 1 ? "script is" : "scripts are"} kept too.)`
        : "";
    if (await askQuestion(`Restore the unsaved script from ${when}?${others}`)) {
      useScriptStore.getState().restoreDocument(found.script, found.path);
      return found.id;
    }
    if (!(await removeLeftOver(found.id))) return null;
  }
}

async function removeLeftOver(id: string): Promise<boolean> {
  try {
    await backendClient.removeRecoveryFile(id);
    return true;
  } catch (error) {
    console.error("Recovery file:", error);
    return false;
  }
}

/** Offers to put back the old content of each file whose in-place save a kill cut short. */
async function offerInterruptedSaves(): Promise<void> {
  let saves;
  try {
    saves = await backendClient.listInterruptedSaves();
  } catch (error) {
    console.error("Interrupted saves:", error);
    return;
  }
  for (const save of Array.isArray(saves) ? saves : []) {
    const when = new Date(save.saved_at).toLocaleString();
    const restore = await askQuestion(
      `Saving ${save.path} was cut short at ${when}. Put back the content the file had before?`,
    );
    try {
      if (restore) {
        const path = await backendClient.restoreInterruptedSave(save.id);
        notifySuccess(`Put back the content ${path} had before the save.`);
      } else await backendClient.discardInterruptedSave(save.id);
    } catch (error) {
      showError(errorText(error));
    }
  }
}

export async function flushRecovery(): Promise<void> {
  if (writer) await writer.flush();
}

export async function discardRecovery(): Promise<void> {
  if (writer) return writer.discard();
  try {
    await backendClient.removeRecoveryFile();
  } catch (error) {
    console.error("Recovery file:", error);
  }
}
