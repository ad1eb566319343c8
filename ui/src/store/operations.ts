// Every change the page makes to its document, as plain (state, args) -> next state functions.
// None of them mutates its input; each returns a new state, or the same state object when
// nothing changes at all. Operations that change the document stamp modified_at with `now`.
import type { Action, AutomationScript } from "../catalog";

export interface EditorState {
  script: AutomationScript;
  /** A private deep copy of the last copied action, or null. */
  clipboard: Action | null;
}

/** A full copy of a JSON value that shares nothing with its source. */
export function deepCopy<T>(value: T): T {
  return copyValue(value) as T;
}

// Plain recursion over arrays and own members is many times quicker than structuredClone for
// the small objects a document is made of, and gives the same copy of JSON data.
function copyValue(value: unknown): unknown {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) return value.map(copyValue);
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    const member = copyValue((value as Record<string, unknown>)[key]);
    // A member named "__proto__" (JSON.parse makes one) must stay a member.
    if (key === "__proto__") {
      Object.defineProperty(copy, key, {
        value: member,
        writable: true,
        enumerable: true,
        configurable: true,
      });
    } else copy[key] = member;
  }
  return copy;
}

export function initialScript(now: string): AutomationScript {
  return {
    name: "Untitled Script",
    description: "",
    actions: [],
    created_at: now,
    modified_at: now,
    version: "1.0.0",
  };
}

function isIndexIn(list: readonly unknown[], index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < list.length;
}

function withActions(state: EditorState, actions: Action[], now: string): EditorState {
  return { ...state, script: { ...state.script, actions, modified_at: now } };
}

/** Moves one entry so that it ends at `to`; the same array comes back when nothing moves. */
export function moveItem<T>(list: readonly T[], from: number, to: number): readonly T[] {
  if (!isIndexIn(list, from) || !isIndexIn(list, to) || from === to) return list;
  const next = list.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved as T);
  return next;
}

export function setScript(state: EditorState, script: AutomationScript): EditorState {
  return { ...state, script };
}

/** Renames the script; the same state when the name is unchanged. */
export function setName(state: EditorState, name: string, now: string): EditorState {
  if (state.script.name === name) return state;
  return { ...state, script: { ...state.script, name, modified_at: now } };
}

/** Sets the script's description; the same state when it is unchanged. */
export function setDescription(state: EditorState, description: string, now: string): EditorState {
  if (state.script.description === description) return state;
  return { ...state, script: { ...state.script, description, modified_at: now } };
}

export function addAction(state: EditorState, action: Action, now: string): EditorState {
  return withActions(state, [...state.script.actions, action], now);
}

/** Inserts at `index`; an index outside the list appends. */
export function insertAction(
  state: EditorState,
  index: number,
  action: Action,
  now: string,
): EditorState {
  const actions = state.script.actions;
  const at =
    Number.isInteger(index) && index >= 0 && index < actions.length ? index : actions.length;
  return withActions(state, [...actions.slice(0, at), action, ...actions.slice(at)], now);
}

export function removeAction(state: EditorState, index: number, now: string): EditorState {
  const actions = state.script.actions;
  return withActions(
    state,
    isIndexIn(actions, index) ? actions.filter((_, i) => i !== index) : actions,
    now,
  );
}

export function updateAction(
  state: EditorState,
  index: number,
  action: Action,
  now: string,
): EditorState {
  const actions = state.script.actions;
  return withActions(
    state,
    isIndexIn(actions, index) ? actions.map((old, i) => (i === index ? action : old)) : actions,
    now,
  );
}

export function clearActions(state: EditorState, now: string): EditorState {
  return withActions(state, [], now);
}

export function reorderActions(
  state: EditorState,
  from: number,
  to: number,
  now: string,
): EditorState {
  return withActions(state, moveItem(state.script.actions, from, to) as Action[], now);
}

export function copyAction(state: EditorState, index: number): EditorState {
  const actions = state.script.actions;
  if (!isIndexIn(actions, index)) return state;
  return { ...state, clipboard: deepCopy(actions[index] as Action) };
}

export function pasteAction(
  state: EditorState,
  index: number | undefined,
  now: string,
): EditorState {
  if (state.clipboard === null) return state;
  const actions = state.script.actions;
  const copy = deepCopy(state.clipboard);
  const at =
    index !== undefined && Number.isInteger(index) && index >= 0 && index <= actions.length
      ? index
      : actions.length;
  return withActions(state, [...actions.slice(0, at), copy, ...actions.slice(at)], now);
}

export function duplicateAction(state: EditorState, index: number, now: string): EditorState {
  const actions = state.script.actions;
  if (!isIndexIn(actions, index)) return state;
  const copy = deepCopy(actions[index] as Action);
  return withActions(
    state,
    [...actions.slice(0, index + 1), copy, ...actions.slice(index + 1)],
    now,
  );
}

/** An action as it stood when an editor was opened on it, and its position at that moment. */
export interface EditTarget {
  index: number;
  action: Action;
}

/**
 * Where the edited action stands now. Actions keep their object identity through every
 * operation that does not replace them, so a paste or a recorded step that shifted the list
 * meanwhile does not mislead the search. -1 when the action is no longer in the list.
 */
export function locateTarget(actions: readonly Action[], target: EditTarget): number {
  if (actions[target.index] === target.action) return target.index;
  return actions.indexOf(target.action);
}

/**
 * Saves an editor's result over the action it was opened on, wherever that action stands now.
 * Replacing by position alone would overwrite a different step after the list shifted. When
 * the action is no longer in the list (deleted, undone, another script opened) nothing
 * changes: the edit belongs to a step this document does not hold.
 */
export function replaceEditedAction(
  state: EditorState,
  target: EditTarget,
  edited: Action,
  now: string,
): EditorState {
  const actions = state.script.actions;
  const at = locateTarget(actions, target);
  if (at < 0) return state;
  return withActions(
    state,
    actions.map((old, i) => (i === at ? edited : old)),
    now,
  );
}
