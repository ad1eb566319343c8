// The one place that touches the desktop shell's bridge object. Everything that talks to the
// backend or shows a native dialog goes through here, so tests can put a fake in its place
// by assigning window.velunda.

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface ShellBridge {
  /** Resolves with the command's JSON result; rejects with its error text. */
  invoke(name: string, args: object): Promise<unknown>;
  /** Subscribes to a backend event; the returned function ends the subscription. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  dialogs: {
    /** `defaultPath`: a file or folder whose folder the dialog starts in. */
    open(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
    /**
     * `defaultPath`: the suggested file, as a path or a bare name (which starts in the scripts
     * folder). A chosen name without an extension gets the first filter's.
     */
    save(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
    message(text: string): void;
    ask(text: string): Promise<boolean>;
    /** The question with Save, Don't Save and Cancel. */
    askSaveChanges(text: string): Promise<SaveChoice>;
    /** Buttons with the given labels and Cancel: the chosen one's index, or null. */
    askChoice(text: string, choices: readonly string[]): Promise<number | null>;
  };
  /**
   * Sets what the window asks before it closes: the window closes when the promise
   * answers true. Without a guard it closes at once.
   */
  setCloseGuard(guard: (() => Promise<boolean>) | null): void;
}

export type SaveChoice = "save" | "discard" | "cancel";

declare global {
  interface Window {
    velunda?: ShellBridge;
  }
}

const MISSING = "The desktop shell is not available";

function shell(): ShellBridge {
  const bridge = window.velunda;
  if (!bridge) throw new Error(MISSING);
  return bridge;
}

/** Whether the page runs inside the desktop shell (and not, say, in a bare browser). */
export function hasShell(): boolean {
  return Boolean(window.velunda);
}

/** The text of a failure, whether the shell rejected with a string or something threw. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error === null || error === undefined) return "";
  return String(error);
}

export async function invoke(name: string, args: object): Promise<unknown> {
  try {
    return await shell().invoke(name, args);
  } catch (error) {
    // Callers always get the error as plain text, the form the backend answers with.
    throw errorText(error);
  }
}

export function listen(event: string, handler: (payload: unknown) => void): () => void {
  return shell().listen(event, handler);
}

export async function openFileDialog(
  filters: FileFilter[],
  defaultPath?: string,
): Promise<string | null> {
  const options = defaultPath === undefined ? { filters } : { filters, defaultPath };
  const path = await shell().dialogs.open(options);
  return typeof path === "string" && path !== "" ? path : null;
}

export async function saveFileDialog(
  filters: FileFilter[],
  defaultPath?: string,
): Promise<string | null> {
  const options = defaultPath === undefined ? { filters } : { filters, defaultPath };
  const path = await shell().dialogs.save(options);
  return typeof path === "string" && path !== "" ? path : null;
}

export async function askQuestion(text: string): Promise<boolean> {
  return (await shell().dialogs.ask(text)) === true;
}

/** Save, Don't Save or Cancel; anything unexpected from the shell counts as Cancel. */
export async function askSaveChanges(text: string): Promise<SaveChoice> {
  const answer = await shell().dialogs.askSaveChanges(text);
  return answer === "save" || answer === "discard" ? answer : "cancel";
}

/** The index of the chosen button; null for Cancel and for anything unexpected. */
export async function askChoice(text: string, choices: readonly string[]): Promise<number | null> {
  const answer = await shell().dialogs.askChoice(text, choices);
  return Number.isInteger(answer) && answer !== null && answer >= 0 && answer < choices.length
    ? answer
    : null;
}

export function setCloseGuard(guard: (() => Promise<boolean>) | null): void {
  shell().setCloseGuard(guard);
}
