// Pure helpers for a loop's nested list. The store only knows top-level actions, so every
// nested change builds a new parent that the caller hands to updateAction.
import type { Action } from "../catalog";
import { getOperation, MAX_LOOP_NESTING } from "../catalog";
import { moveItem } from "../store/operations";

/**
 * The parent's nested actions; a missing list, or a value that is not a list, counts as
 * empty. Elements are passed on as they are, malformed ones included, so that no change of
 * one nested action drops another the page cannot show properly.
 */
export function nestedActions(parent: Action): readonly Action[] {
  const list = parent.actions;
  return Array.isArray(list) ? (list as Action[]) : [];
}

/** A copy of the parent holding `list` as its nested actions. */
export function withNested(parent: Action, list: readonly Action[]): Action {
  return { ...parent, actions: [...list] };
}

export function appendNested(parent: Action, action: Action): Action {
  return withNested(parent, [...nestedActions(parent), action]);
}

/** The parent with `action` inserted at `index` of its nested list (clamped to the list). */
export function insertNested(parent: Action, index: number, action: Action): Action {
  const list = nestedActions(parent);
  const at = Math.max(0, Math.min(index, list.length));
  return withNested(parent, [...list.slice(0, at), action, ...list.slice(at)]);
}

/** The parent with the nested action at `index` replaced; the same parent when out of range. */
export function replaceNested(parent: Action, index: number, action: Action): Action {
  const list = nestedActions(parent);
  if (index < 0 || index >= list.length) return parent;
  return withNested(
    parent,
    list.map((old, i) => (i === index ? action : old)),
  );
}

export function removeNested(parent: Action, index: number): Action {
  const list = nestedActions(parent);
  if (index < 0 || index >= list.length) return parent;
  return withNested(
    parent,
    list.filter((_, i) => i !== index),
  );
}

/** Moves a nested action so that it ends at `to`; the same parent when nothing moves. */
export function moveNested(parent: Action, from: number, to: number): Action {
  const list = nestedActions(parent);
  const moved = moveItem(list, from, to);
  return moved === list ? parent : withNested(parent, moved);
}

/** The field's text with a column placeholder added at its very end. */
export function appendColumn(text: string, column: string): string {
  return `${text}{${column}}`;
}

/**
 * The file a loop over rows reads its columns from, with the reader that names it: the first
 * top-level reader of the loop's data frame variable, anywhere in the script. Null when there
 * is no variable, no reader or no path.
 */
export function columnSource(
  actions: readonly Action[],
  loop: Action,
): { path: string; reader: Action } | null {
  const varName = loop.var_name;
  if (typeof varName !== "string" || varName === "") return null;
  const reader = actions.find(
    (action) =>
      (action.type === "read_csv" || action.type === "read_excel") && action.var_name === varName,
  );
  const path = reader?.file_path;
  return reader && typeof path === "string" && path !== "" ? { path, reader } : null;
}

/** How deep loops stand in `actions`: 0 without a loop, 1 for loops holding no loop. */
export function loopNesting(actions: readonly Action[]): number {
  let deepest = 0;
  // Walked with a list of its own, not by recursion: the text read from the code view can
  // nest as deep as the user typed.
  const pending: [readonly Action[], number][] = [[actions, 0]];
  while (pending.length > 0) {
    const [list, outer] = pending.pop()!;
    for (const action of list) {
      if (
        action === null ||
        typeof action !== "object" ||
        !getOperation(action.type)?.hasNestedActions
      )
        continue;
      deepest = Math.max(deepest, outer + 1);
      pending.push([nestedActions(action), outer + 1]);
    }
  }
  return deepest;
}

export const NESTING_MESSAGE = `Loops may be nested at most ${MAX_LOOP_NESTING} deep`;

/** Whether the actions stay within the nesting limit. */
export function withinNestingLimit(actions: readonly Action[]): boolean {
  return loopNesting(actions) <= MAX_LOOP_NESTING;
}
