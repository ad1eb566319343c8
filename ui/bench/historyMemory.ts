// The memory that 100 steps of undo history take on a 10,000-step script, beside the memory
// of one copy of the document. Run by bench/undo_memory.sh (Node with --expose-gc).
import { clearHistory } from "../src/store/history";
import { useScriptStore } from "../src/store/scriptStore";
import { editOfEveryKind, makeActions } from "./workload";

const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) throw new Error("run with node --expose-gc");

function heap(): number {
  for (let i = 0; i < 3; i++) gc!();
  return process.memoryUsage().heapUsed;
}

/** Opens a 10,000-step script; answers with the bytes that one copy of its actions takes. */
function openTenThousand(): number {
  const start = heap();
  const actions = makeActions(10_000);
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
for (let i = 0; i < 100; i++) editOfEveryKind(i, 10_000);
const steps = useScriptStore.temporal.getState().pastStates.length;
const historyBytes = heap() - loaded;

const mb = (bytes: number) => (bytes / 1e6).toFixed(2);
console.log(`one copy of a 10,000-step document: ${mb(documentBytes)} MB`);
console.log(`${steps} steps of history on it:        ${mb(historyBytes)} MB`);
console.log(`history / document:                  ${(historyBytes / documentBytes).toFixed(2)}`);
