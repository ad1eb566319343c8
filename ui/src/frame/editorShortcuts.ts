// The window's editing shortcuts: Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+O open,
// Ctrl+S save (Command on a Mac). While a text field has the focus the keys are the field's
// own, except Ctrl+S, which saves what the field holds. While the editor dialog is open they
// do nothing, also not the browser's own meaning of the keys.
import { useEffect } from "react";
import type { ShortcutKeys } from "../shortcutKeys";
import { pressedInText } from "../shortcutKeys";
import { isEditorOpen } from "../store/frameStore";
import { redo, undo } from "../store/history";
import { useRecordingStore } from "../store/scriptStore";
import { openScript, saveScript } from "./fileCommands";

export type EditorCommand = "undo" | "redo" | "open" | "save";

export function editorShortcut(
  keys: ShortcutKeys & { shiftKey: boolean; altKey: boolean },
  inTextField: boolean,
): EditorCommand | null {
  if (!(keys.ctrlKey || keys.metaKey) || keys.altKey) return null;
  const key = keys.key.toLowerCase();
  if (key === "s" && !keys.shiftKey) return "save";
  if (inTextField) return null;
  if (key === "z") return keys.shiftKey ? "redo" : "undo";
  if (key === "y" && !keys.shiftKey) return "redo";
  if (key === "o" && !keys.shiftKey) return "open";
  return null;
}

function run(command: EditorCommand): void {
  switch (command) {
    case "undo":
    case "redo":
      // A recording is one step while it runs; it can be undone once it has ended.
      if (useRecordingStore.getState().isRecording) return;
      if (command === "undo") undo();
      else redo();
      return;
    case "open":
      void openScript();
      return;
    case "save":
      // Leaving the field first lets it hand its text to the document (the name in the
      // header keeps its edit until it loses the focus).
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      void saveScript();
      return;
  }
}

export function useEditorShortcuts(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.repeat && event.key.toLowerCase() !== "z" && event.key.toLowerCase() !== "y")
        return;
      const command = editorShortcut(event, pressedInText(event));
      if (command === null) return;
      event.preventDefault();
      if (!isEditorOpen()) run(command);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
