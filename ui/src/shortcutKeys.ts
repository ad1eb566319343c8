// What every window-wide shortcut reads of a key press. The shortcuts leave text fields alone:
// while the focus is in an input, a text area, a drop-down or an editable element, the keys
// keep their usual meaning there, so text can still be copied, pasted and undone.

export interface ShortcutKeys {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** Whether the element takes text of its own, so its shortcut keys belong to it. */
export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  const editable = target.closest("[contenteditable]");
  return editable !== null && editable.getAttribute("contenteditable") !== "false";
}

/** Whether a press belongs to a text field: the one it was aimed at, or the focused one. */
export function pressedInText(event: KeyboardEvent): boolean {
  return isTextTarget(event.target) || isTextTarget(document.activeElement);
}
