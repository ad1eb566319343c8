// What the page benchmarks run on: scripts as a person builds them, and edits of every kind.
import type { Action } from "../src/catalog";
import { createAction, operations } from "../src/catalog";
import { useScriptStore } from "../src/store/scriptStore";

/** A script as a person builds it: every operation in turn, with texts of its own. */
export function makeActions(count: number): Action[] {
  return Array.from({ length: count }, (_, i) => {
    const action = createAction(operations[i % operations.length]!.id);
    if ("text" in action) action.text = `step ${i}`;
    return action;
  });
}

/**
 * The `i`-th of a run of edits of every kind (edit, duplicate, remove, move, add) spread over
 * the first nine tenths of a `size`-step script in the store.
 */
export function editOfEveryKind(i: number, size: number): void {
  const store = useScriptStore.getState;
  const span = Math.floor(size * 0.9);
  const at = (i * 7919) % span;
  switch (i % 5) {
    case 0:
      store().updateAction(at, { ...store().script.actions[at]!, note: `edit ${i}` });
      break;
    case 1:
      store().duplicateAction(at);
      break;
    case 2:
      store().removeAction(at);
      break;
    case 3:
      store().reorderActions(at, span - at);
      break;
    default:
      store().addAction(createAction("wait"));
  }
}
