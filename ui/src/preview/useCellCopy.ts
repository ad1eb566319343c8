// Ctrl+C (Command+C on a Mac) copies the preview's selected cell, wherever the key is pressed,
// also while the panel is collapsed. After a press in the preview the action list leaves the
// key alone, so the list's clipboard does not change. Text fields keep their own Ctrl+C, as
// the action list's shortcut leaves them.
import type { Dispatch } from "react";
import { useEffect, useRef } from "react";
import type { ShortcutKeys } from "../shortcutKeys";
import { pressedInText } from "../shortcutKeys";
import { writeClipboardText } from "../clipboard";
import type { PanelEvent, PanelState } from "./panelState";
import type { ShownTable } from "./tableFilter";
import { shownCellText } from "./tableFilter";

export const COPIED_NOTE_MS = 2000;

/** Whether the key press copies a cell: Ctrl or Command with a lower-case c, outside text. */
export function isCellCopyKey(keys: ShortcutKeys, inTextField: boolean): boolean {
  return !inTextField && (keys.ctrlKey || keys.metaKey) && keys.key === "c";
}

export function useCellCopy(
  state: PanelState,
  shown: ShownTable | null,
  dispatch: Dispatch<PanelEvent>,
): void {
  const latest = useRef({ state, shown });
  useEffect(() => {
    latest.current = { state, shown };
  });

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isCellCopyKey(event, pressedInText(event))) return;
      const { state, shown } = latest.current;
      if (state.selected === null || state.table === null || shown === null) return;
      event.preventDefault();
      const { row, column } = state.selected;
      const text = shownCellText(state.table, shown, row, column);
      writeClipboardText(text).then(
        () => {
          dispatch({ kind: "copied", text });
          clearTimeout(timer);
          timer = setTimeout(() => dispatch({ kind: "copied", text: "" }), COPIED_NOTE_MS);
        },
        (failure: unknown) => console.error("Failed to copy to clipboard:", failure),
      );
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      clearTimeout(timer);
    };
  }, [dispatch]);
}
