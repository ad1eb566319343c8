// The page's one way to the desktop shell: the backend's commands as named calls, its events,
// and the native dialogs and messages. Every command goes through the shell bridge; a failure
// arrives as the backend's error text.
import type { Action, AutomationScript } from "./catalog";
import type { TargetCapture } from "./shared/targetPicture";
import { invoke, listen } from "./bridge";

export {
  askChoice,
  askQuestion,
  askSaveChanges,
  errorText,
  hasShell,
  openFileDialog,
  saveFileDialog,
  setCloseGuard,
} from "./bridge";
export type { FileFilter, SaveChoice } from "./bridge";

function call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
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

/** Subscribes to the playback's notes: a step's index and what happened (a fallback taken). */
export async function onPlaybackNote(
  handler: (index: unknown, text: string) => void,
): Promise<() => void> {
  return listen("playback-note", (payload) => {
    const note = payload as { index?: unknown; text?: unknown } | null;
    handler(note?.index, String(note?.text ?? ""));
  });
}

/** Subscribes to the recorder's failures (its script missing, Python not starting). */
export async function onRecordingError(handler: (message: string) => void): Promise<() => void> {
  return listen("recording-error", (payload) => handler(String(payload)));
}

/**
 * What a recovery file of a window that is gone holds: the unsaved document, its file, when it
 * was written; the file's id, and how many more such files there are.
 */
export interface RecoveredScript {
  script: AutomationScript;
  path: string | null;
  /** Milliseconds since 1970. */
  saved_at: number;
  id: string;
  others: number;
}

/** The copy of a file's old content that an in-place save cut short by a kill left behind. */
export interface InterruptedSave {
  id: string;
  path: string;
  /** Milliseconds since 1970. */
  saved_at: number;
  size: number;
}

/** Rows of cell texts as the data commands answer; the first row holds the column names. */
export type DataRows = string[][];

/** Which steps to run for a data preview, and which data frame to answer with. */
export interface StepRun {
  actions: readonly Action[];
  /** The last top-level step that runs. */
  stepIndex: number;
  varName: string;
}

/** A run of the document's actions, numbered by the page, as the recovery write sends it. */
export type RecoveryPart = [number, readonly Action[]];

/** Where Python stopped compiling a text: the line (from 1; 0 when it names none) and why. */
export interface SyntaxProblem {
  line: number;
  message: string;
}

/** How a CSV file is read, as its Read CSV step says. */
export interface CsvReadOptions {
  encoding: string;
  delimiter: string;
}

export const backendClient = {
  startRecording: () => call<void>("start_recording"),
  stopRecording: () => call<void>("stop_recording"),
  onActionRecorded,
  onRecordingError,
  playScript: (script: AutomationScript) => call<void>("play_script", { script }),
  /** Ends every running playback; resolves with how many there were. */
  stopPlayback: () => call<number>("stop_playback"),
  onPlaybackStep,
  onPlaybackNote,
  saveScript: (script: AutomationScript, path: string) =>
    call<void>("save_script", { script, path }),
  loadScript: (path: string) => call<AutomationScript>("load_script", { path }),
  exportPython: (script: AutomationScript, path: string) =>
    call<void>("export_python", { script, path }),
  writeRecoveryFile: (script: AutomationScript, path: string | null) =>
    call<void>("write_recovery_file", { script, path }),
  /** Parts of the recovery file's document ahead of the write that names them. */
  stageRecoveryParts: (parts: RecoveryPart[]) => call<void>("stage_recovery_parts", { parts }),
  /** The script's actions followed by the parts named in `order`, sent now or before. */
  writeRecoveryParts: (
    script: AutomationScript,
    order: number[],
    parts: RecoveryPart[],
    path: string | null,
  ) => call<void>("write_recovery_file", { script, order, parts, path }),
  /** The newest recovery file of a window that is gone (this window offers it until removed). */
  readRecoveryFile: () => call<RecoveredScript | null>("read_recovery_file"),
  /** This window's own recovery file, or with `id` one that readRecoveryFile answered. */
  removeRecoveryFile: (id?: string) =>
    call<void>("remove_recovery_file", id === undefined ? {} : { id }),
  listInterruptedSaves: () => call<InterruptedSave[]>("list_interrupted_saves"),
  /** Puts the old content back into its file; resolves with the file's path. */
  restoreInterruptedSave: (id: string) => call<string>("restore_interrupted_save", { id }),
  discardInterruptedSave: (id: string) => call<void>("discard_interrupted_save", { id }),
  /**
   * Waits for the user's next click anywhere on the screen; resolves with its position and,
   * when one could be taken, the picture of what is there.
   */
  pickPosition: () => call<[number, number, TargetCapture?]>("pick_position"),
  /** Takes the picture around a screen position again, with the window out of the way. */
  captureTarget: (x: number, y: number) => call<TargetCapture>("capture_target", { x, y }),
  /** Compiles the code without running it; null when Python accepts it. */
  checkPythonSyntax: (code: string) => call<SyntaxProblem | null>("check_python_syntax", { code }),
  /** A CSV file's rows, read with the reader step's encoding and delimiter ("auto" detects). */
  loadCsvData: (path: string, options?: CsvReadOptions) =>
    call<DataRows>("load_csv_data", { path, ...options }),
  /** The column names of a CSV file's header line; the rest of the file is not read. */
  detectCsvColumns: (path: string, options?: CsvReadOptions) =>
    call<string[]>("detect_csv_columns", { path, ...options }),
  /** Runs the steps up to `stepIndex` and answers with the data frame `varName` then holds. */
  executeUntilStep: (run: StepRun) =>
    call<DataRows>("execute_until_step", {
      actions: run.actions,
      stepIndex: run.stepIndex,
      varName: run.varName,
    }),
  /** Ends every running preview (each then fails with "Preview stopped"); resolves with how many. */
  stopPreview: () => call<number>("stop_preview"),
};
