// Keys that follow a step through the list rather than sit at a position, so that React keeps a
// card (its element, its focus, its measured height) with the step it shows when other steps
// are added, removed or moved around it. The saved document carries no ids: a key belongs to
// the action object, and an edit, which replaces the object at its position, hands its key on.
import { useRef } from "react";
import type { Action } from "../catalog";

const keyOf = new WeakMap<Action, string>();
let last = 0;

function freshKey(): string {
  last += 1;
  return `step-${last}`;
}

export interface KeyedList {
  actions: readonly Action[];
  keys: readonly string[];
}

/**
 * The keys for `actions`, given the list as it was before with its keys. An action keeps the
 * key it had wherever it now stands. An action the list has not seen takes over the key of the
 * action it replaced when it stands where that one stood in a list of the same length (an
 * edit, or an undo of one); otherwise it gets a new key. The same object listed twice gets a
 * second key of its own. Returns the previous keys array when the keys did not change, so an
 * edit leaves everything keyed by position alone.
 */
export function nextStepKeys(
  before: KeyedList | null,
  actions: readonly Action[],
): readonly string[] {
  const keys: (string | undefined)[] = new Array<string | undefined>(actions.length);
  const used = new Set<string>();
  actions.forEach((action, index) => {
    const known = keyOf.get(action);
    if (known !== undefined && !used.has(known)) {
      keys[index] = known;
      used.add(known);
    }
  });
  const sameLength = before !== null && before.actions.length === actions.length;
  actions.forEach((action, index) => {
    if (keys[index] !== undefined) return;
    const replaced = sameLength ? before?.keys[index] : undefined;
    const key = replaced !== undefined && !used.has(replaced) ? replaced : freshKey();
    if (!keyOf.has(action)) keyOf.set(action, key);
    keys[index] = key;
    used.add(key);
  });
  const result = keys as string[];
  if (
    before &&
    before.keys.length === result.length &&
    result.every((k, i) => k === before.keys[i])
  )
    return before.keys;
  return result;
}

/**
 * The keys of the list's steps, recomputed only when the list changes. They are worked out in
 * the render that shows the list, from the list before it: kept in state, they would cost the
 * whole action list a second render on every change.
 */
/* eslint-disable react-hooks/refs -- a render that is thrown away leaves keys that the next
   render of the same list works out again, since a key belongs to the action object. */
export function useStepKeys(actions: readonly Action[]): readonly string[] {
  const list = useRef<KeyedList | null>(null);
  if (list.current?.actions !== actions) {
    list.current = { actions, keys: nextStepKeys(list.current, actions) };
  }
  return list.current.keys;
}
/* eslint-enable react-hooks/refs */
