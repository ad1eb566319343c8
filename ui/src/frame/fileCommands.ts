// The header's file commands: each asks for a path with a native dialog, calls the backend
// and tells the user the outcome: a short note when it worked, the error dialog when not. The script remembers the file
// it was opened from or last saved to; the dialogs start there, or in the scripts folder.
import {
  askSaveChanges,
  backendClient,
  errorText,
  openFileDialog,
  saveFileDialog,
} from "../client";
import type { FileFilter } from "../client";
import { isEditorOpen } from "../store/frameStore";
import { initialScript } from "../store/operations";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { notifySuccess, showError } from "../shared/feedback";
import { whileBusy } from "./busy";
import { discardRecovery, flushRecovery } from "./recovery";

const SCRIPT_FILTER: FileFilter = { name: "Automation Script", extensions: ["json"] };
const PYTHON_FILTER: FileFilter = { name: "Python Script", extensions: ["py"] };
const UNTITLED = initialScript("").name;

/** The folder part of a path with its final slash ("/a/" of "/a/b.json"), "" for a bare name. */
export function folderOf(path: string): string {
  return path.slice(0, path.lastIndexOf("/") + 1);
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/**
 * The file name a dialog suggests for the script: its name with the extension, without the
 * characters a file name cannot hold. The dialog puts a bare name in the scripts folder.
 */
export function suggestedFileName(scriptName: string, extension: string): string {
  const stem = scriptName
    .replace(/[/\\\0]/g, "-")
    .replace(/^[\s.]+|\s+$/g, "")
    .slice(0, 200);
  return `${stem === "" ? "script" : stem}.${extension}`;
}

/** The suggested file in the current file's folder, or bare when there is no current file. */
function suggestedPath(extension: string): string {
  const { script, filePath } = useScriptStore.getState();
  const name = suggestedFileName(script.name, extension);
  return filePath === null ? name : folderOf(filePath) + name;
}

async function askPath(ask: () => Promise<string | null>): Promise<string | null> {
  try {
    return await ask();
  } catch (error) {
    console.error("File dialog failed:", error);
    return null;
  }
}

/**
 * Before the document is replaced or the window closes: with unsaved changes, asks whether to
 * save them. True when the caller may go on: nothing was unsaved, the user chose Don't Save,
 * or chose Save and the save succeeded.
 */
export async function confirmUnsavedChanges(before: string): Promise<boolean> {
  const { script } = useScriptStore.getState();
  if (!hasUnsavedChanges(useScriptStore.getState())) return true;
  let choice;
  try {
    choice = await askSaveChanges(`Save changes to “${script.name}” before ${before}?`);
  } catch (error) {
    // Without an answer nothing may be thrown away.
    console.error("Question box failed:", error);
    return false;
  }
  if (choice === "cancel") return false;
  if (choice === "discard") {
    await discardRecovery();
    return true;
  }
  if (!(await saveScript({ quiet: true }))) return false;
  await flushRecovery(); // the recovery file goes before the window may close
  return true;
}

export async function openScript(): Promise<void> {
  if (isEditorOpen()) return;
  if (!(await confirmUnsavedChanges("opening another script"))) return;
  const { filePath } = useScriptStore.getState();
  const path = await askPath(() => openFileDialog([SCRIPT_FILTER], filePath ?? undefined));
  if (path === null) return;
  try {
    await whileBusy("Opening...", async () => {
      const script = await backendClient.loadScript(path);
      useScriptStore.getState().openDocument(script, path);
    });
  } catch (error) {
    showError("Failed to load: " + errorText(error));
  }
}

/** The name a new script takes from its file ("invoices" of "/a/invoices.json"). */
export function nameFromFile(path: string): string {
  const name = baseName(path)
    .replace(/\.json$/i, "")
    .trim();
  return name === "" ? UNTITLED : name;
}

async function saveTo(path: string, quiet: boolean): Promise<boolean> {
  // A script saved for the first time under the name it started with takes its file's name.
  const first = useScriptStore.getState();
  if (first.filePath === null && first.script.name === UNTITLED) {
    first.setName(nameFromFile(path));
  }
  const { script, revision } = useScriptStore.getState();
  try {
    await whileBusy("Saving...", () => backendClient.saveScript(script, path));
  } catch (error) {
    showError("Failed to save: " + errorText(error));
    return false;
  }
  useScriptStore.getState().markSaved(revision, path);
  void flushRecovery();
  if (!quiet) notifySuccess("Script saved successfully!");
  return true;
}

/** The Save button: always asks where, starting at the current file. True when saved. */
export async function saveScriptAs(): Promise<boolean> {
  const { filePath } = useScriptStore.getState();
  const path = await askPath(() =>
    saveFileDialog([SCRIPT_FILTER], filePath ?? suggestedPath("json")),
  );
  if (path === null) return false;
  return saveTo(path, false);
}

/**
 * Ctrl+S: straight to the current file, without a message when it works; as the Save button
 * when there is none. `quiet` leaves out the success message either way.
 */
export async function saveScript(options: { quiet?: boolean } = {}): Promise<boolean> {
  const { filePath } = useScriptStore.getState();
  if (filePath === null) {
    const path = await askPath(() => saveFileDialog([SCRIPT_FILTER], suggestedPath("json")));
    return path !== null && saveTo(path, options.quiet === true);
  }
  return saveTo(filePath, true);
}

export async function exportPython(): Promise<void> {
  const path = await askPath(() => saveFileDialog([PYTHON_FILTER], suggestedPath("py")));
  if (path === null) return;
  try {
    await whileBusy("Exporting...", () =>
      backendClient.exportPython(useScriptStore.getState().script, path),
    );
    notifySuccess("Python code exported successfully!");
  } catch (error) {
    showError("Failed to export: " + errorText(error));
  }
}
