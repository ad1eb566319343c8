// The preview panel's own state and the gestures that change it, as one pure reducer. None
// of it is saved: it lives as long as the panel (collapsing keeps it, a view switch drops it).
import type { Table } from "../shared/dataFrames";
import type { ColumnChoices } from "./tableFilter";
import {
  NO_CHOICES,
  clearChoices,
  loadedRowIndex,
  setChoices,
  shownTable,
  toggleChoice,
  withCell,
} from "./tableFilter";

/** A cell of the shown table: its row position (1 = first shown row) and column index. */
export interface CellRef {
  row: number;
  column: number;
}

export interface PanelState {
  frame: string;
  step: number;
  table: Table | null;
  /** The data frame and step the table was loaded for (the drop-downs may have moved on). */
  loadedFrom: { frame: string; step: number } | null;
  loading: boolean;
  error: string | null;
  selected: CellRef | null;
  editing: CellRef | null;
  editText: string;
  choices: ColumnChoices;
  openMenu: number | null;
  searches: ReadonlyMap<number, string>;
  copied: string;
}

export const PANEL_START: PanelState = {
  frame: "",
  step: -1,
  table: null,
  loadedFrom: null,
  loading: false,
  error: null,
  selected: null,
  editing: null,
  editText: "",
  choices: NO_CHOICES,
  openMenu: null,
  searches: new Map(),
  copied: "",
};

export type PanelEvent =
  | { kind: "chooseFrame"; frame: string }
  | { kind: "chooseStep"; step: number }
  | { kind: "stepAdded"; frame: string; step: number }
  | { kind: "loadStarted" }
  | { kind: "loaded"; table: Table; frame: string; step: number }
  | { kind: "loadFailed"; error: string }
  | { kind: "toggleMenu"; column: number }
  | { kind: "closeMenu" }
  | { kind: "search"; column: number; text: string }
  | { kind: "toggleValue"; column: number; value: string }
  | { kind: "chooseAll"; column: number; values: readonly string[] }
  | { kind: "clearColumn"; column: number }
  | { kind: "clearAll" }
  | { kind: "select"; cell: CellRef }
  | { kind: "startEdit"; cell: CellRef; text: string }
  | { kind: "editText"; text: string }
  | { kind: "saveEdit" }
  | { kind: "cancelEdit" }
  | { kind: "copied"; text: string };

export const LOAD_FAILED = "Failed to load data preview";

export function panelReducer(state: PanelState, event: PanelEvent): PanelState {
  switch (event.kind) {
    case "chooseFrame":
      return { ...state, frame: event.frame };
    case "chooseStep":
      return { ...state, step: event.step };
    // A step made from the shown table is the one to view next, so that Refresh shows its
    // effect; more steps made from the same table go after it, in the order they were made.
    case "stepAdded":
      return {
        ...state,
        frame: event.frame,
        step: event.step,
        loadedFrom: state.loadedFrom && { frame: event.frame, step: event.step },
      };
    case "loadStarted":
      return { ...state, loading: true, error: null };
    // Choices, searches, the selection and an edit in progress stay: they apply to the new
    // table by column index and row position.
    case "loaded":
      return {
        ...state,
        loading: false,
        table: event.table,
        loadedFrom: { frame: event.frame, step: event.step },
      };
    // The table loaded before stays in memory, hidden while the error is shown.
    case "loadFailed":
      return { ...state, loading: false, error: event.error || LOAD_FAILED };
    case "toggleMenu":
      return { ...state, openMenu: state.openMenu === event.column ? null : event.column };
    case "closeMenu":
      return state.openMenu === null ? state : { ...state, openMenu: null };
    case "search":
      return { ...state, searches: new Map(state.searches).set(event.column, event.text) };
    case "toggleValue":
      return { ...state, choices: toggleChoice(state.choices, event.column, event.value) };
    case "chooseAll":
      return { ...state, choices: setChoices(state.choices, event.column, event.values) };
    case "clearColumn":
      return { ...state, choices: clearChoices(state.choices, event.column) };
    case "clearAll":
      return state.choices.size === 0 ? state : { ...state, choices: NO_CHOICES };
    case "select":
      return { ...state, selected: event.cell };
    case "startEdit":
      return { ...state, selected: event.cell, editing: event.cell, editText: event.text };
    case "editText":
      return { ...state, editText: event.text };
    case "saveEdit":
      return saveEdit(state);
    case "cancelEdit":
      return state.editing === null ? state : { ...state, editing: null, editText: "" };
    case "copied":
      return { ...state, copied: event.text };
  }
}

/**
 * The edit text goes into the loaded row that the shown table has at the edited position;
 * only the preview's copy of the table changes.
 */
function saveEdit(state: PanelState): PanelState {
  const { editing, table } = state;
  if (editing === null || table === null) return state;
  const row = loadedRowIndex(shownTable(table, state.choices), editing.row);
  const next = row === undefined ? table : withCell(table, row, editing.column, state.editText);
  return { ...state, table: next, editing: null, editText: "" };
}
