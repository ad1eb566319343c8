// The header's file commands: each asks for a path with a native dialog, calls the backend
// and tells the user the outcome in the shell's message box.
import { errorText, openFileDialog, saveFileDialog, showMessage } from "../bridge";
import type { FileFilter } from "../bridge";
import { backendClient } from "../client";
import { useScriptStore } from "../store/scriptStore";
import { whileBusy } from "./busy";

const SCRIPT_FILTER: FileFilter = { name: "Automation Script", extensions: ["json"] };
const PYTHON_FILTER: FileFilter = { name: "Python Script", extensions: ["py"] };

async function askPath(ask: () => Promise<string | null>): Promise<string | null> {
  try {
    return await ask();
  } catch (error) {
    console.error("File dialog failed:", error);
    return null;
  }
}

export async function openScript(): Promise<void> {
  const path = await askPath(() => openFileDialog([SCRIPT_FILTER]));
  if (path === null) return;
  try {
    await whileBusy("Opening...", async () => {
      const script = await backendClient.loadScript(path);
      useScriptStore.getState().setScript(script);
    });
  } catch (error) {
    showMessage("Failed to load: " + errorText(error));
  }
}

export async function saveScript(): Promise<void> {
  const path = await askPath(() => saveFileDialog([SCRIPT_FILTER]));
  if (path === null) return;
  try {
    await whileBusy("Saving...", () =>
      backendClient.saveScript(useScriptStore.getState().script, path),
    );
    showMessage("Script saved successfully!");
  } catch (error) {
    showMessage("Failed to save: " + errorText(error));
  }
}

export async function exportPython(): Promise<void> {
  const path = await askPath(() => saveFileDialog([PYTHON_FILTER]));
  if (path === null) return;
  try {
    await whileBusy("Exporting...", () =>
      backendClient.exportPython(useScriptStore.getState().script, path),
    );
    showMessage("Python code exported successfully!");
  } catch (error) {
    showMessage("Failed to export: " + errorText(error));
  }
}
