// Ctrl+C and Ctrl+V (Command on a Mac) copy and paste actions anywhere in the window, except
// in text fields, where the keys keep their usual meaning.
import { useEffect } from "react";
import type { ShortcutKeys } from "../shortcutKeys";
import { pressedInText } from "../shortcutKeys";
import { isEditorOpen } from "../store/frameStore";
import { useScriptStore } from "../store/scriptStore";

const PREVIEW = "[data-testid=data-preview]";

export type ShortcutCommand = { kind: "copy"; index: number } | { kind: "paste"; index?: number };

/**
 * The list's reading of a key press. The key must be the lower-case letter, so Shift turns a
 * shortcut off; a paste needs something in the clipboard and lands after the selected card,
 * or at the end when nothing is selected.
 */
export function shortcutCommand(
  keys: ShortcutKeys,
  selected: number | null,
  clipboardFull: boolean,
  inTextField: boolean,
): ShortcutCommand | null {
  if (inTextField || !(keys.ctrlKey || keys.metaKey)) return null;
  if (keys.key === "c" && selected !== null) return { kind: "copy", index: selected };
  if (keys.key === "v" && clipboardFull) {
    return selected === null ? { kind: "paste" } : { kind: "paste", index: selected + 1 };
  }
  return null;
}

/** Listens on the whole window while the list is shown. */
export function useCopyPasteShortcuts(selected: number | null): void {
  useEffect(() => {
    // The data preview copies its own selected cell with the same keys: after a press in the
    // preview, the keys are its, and the list's clipboard stays as it was.
    let inPreview = false;
    const onPress = (event: MouseEvent) => {
      inPreview = event.target instanceof Element && event.target.closest(PREVIEW) !== null;
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (isEditorOpen() || inPreview) return;
      const store = useScriptStore.getState();
      const command = shortcutCommand(
        event,
        selected,
        store.clipboard !== null,
        pressedInText(event),
      );
      if (!command) return;
      event.preventDefault();
      if (command.kind === "copy") store.copyAction(command.index);
      else store.pasteAction(command.index);
    };
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [selected]);
}
