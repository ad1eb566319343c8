// State of one loop card's area. It belongs to the card's position, not to the action: after
// a reorder the position keeps its state while the action shown there changes.

export interface ColumnMenu {
  /** The nested action whose field the menu serves. */
  index: number;
  field: string;
}

export interface LoopAreaState {
  expanded: boolean;
  /** The nested action whose inline editor is open. */
  editor: number | null;
  menu: ColumnMenu | null;
  /** Column names of the loop's data frame, loaded once when first needed. */
  columns: readonly string[];
  picking: boolean;
}

export const LOOP_AREA_START: LoopAreaState = {
  expanded: true,
  editor: null,
  menu: null,
  columns: [],
  picking: false,
};

export type LoopAreaUpdate = (update: (state: LoopAreaState) => LoopAreaState) => void;

/** Opens the inline editor on a nested action, or closes it when it is open there already. */
export function toggleEditor(state: LoopAreaState, index: number): LoopAreaState {
  return { ...state, editor: state.editor === index ? null : index, menu: null };
}

/** After the nested action at `index` is deleted: an editor or menu open on it closes. */
export function afterNestedDelete(state: LoopAreaState, index: number): LoopAreaState {
  return {
    ...state,
    editor: state.editor === index ? null : state.editor,
    menu: state.menu?.index === index ? null : state.menu,
  };
}

/** Opens the column menu for one field, or closes it when it is open for that field. */
export function toggleMenu(state: LoopAreaState, index: number, field: string): LoopAreaState {
  const open = state.menu?.index === index && state.menu.field === field;
  return { ...state, menu: open ? null : { index, field } };
}
