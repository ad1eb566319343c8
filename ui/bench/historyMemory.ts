// The memory that 100 steps of undo history take on a 10,000-step script, beside the memory
// of one copy of the document. Run by bench/undo_memory.sh (Node with --expose-gc).
import type { Action } from "../src/catalog";
import { createAction, operations } from "../src/catalog";
import { clearHistory } from "../src/store/history";
import { useScriptStore } from "../src/store/scriptStore";

const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) throw new Error("run with node --expose-gc");

function heap(): number {
  for (let i = 0; i < 3; i++) gc!();
  return process.memoryUsage().heapUsed;
}

// A script as a person builds it: every operation in turn, with texts of its own.
function tenThousand(): Action[] {
  return Array.from({ length: 10_000 }, (_, i) => {
    const action = createAction(operations[i % operations.length]!.id);
    if ("text" in action) action.text = `step ${i}`;
    return action;
  });
}

/** Opens a 10,000-step script; answers with the bytes that one copy of its actions takes. */
function openTenThousand(): number {
  const start = heap();
  const actions = tenThousand();
  const documentBytes = heap() - start;
  useScriptStore
    .getState()
    .openDocument({ ...useScriptStore.getState().script, actions }, "m.json");
  return documentBytes;
}

// Once opened, only the store holds the list.
const documentBytes = openTenThousand();
clearHistory();
const loaded = heap();

// 100 steps of every kind, spread over the list.
const store = useScriptStore.getState;
for (let i = 0; i < 100; i++) {
  const at = (i * 7919) % 9_000;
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
      store().reorderActions(at, 9_000 - at);
      break;
    default:
      store().addAction(createAction("wait"));
  }
}
const steps = useScriptStore.temporal.getState().pastStates.length;
const historyBytes = heap() - loaded;

const mb = (bytes: number) => (bytes / 1e6).toFixed(2);
console.log(`one copy of a 10,000-step document: ${mb(documentBytes)} MB`);
console.log(`${steps} steps of history on it:        ${mb(historyBytes)} MB`);
console.log(`history / document:                  ${(historyBytes / documentBytes).toFixed(2)}`);
