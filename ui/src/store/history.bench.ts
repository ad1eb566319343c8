// Undo and redo on a 10,000-step script: the store's part (decoding the version from the
// history and notifying), which should stay well under a 16 ms frame. Run through
// `npm run bench`.
import { bench, describe } from "vitest";
import type { Action } from "../catalog";
import { createAction, operations } from "../catalog";
import { clearHistory, redo, undo } from "./history";
import { useScriptStore } from "./scriptStore";

function loadTenThousand() {
  const actions: Action[] = Array.from({ length: 10_000 }, (_, i) =>
    createAction(operations[i % operations.length]!.id),
  );
  const script = { ...useScriptStore.getState().script, actions };
  useScriptStore.getState().openDocument(script, "bench.json");
  clearHistory();
  // A history of varied steps to move through.
  const store = useScriptStore.getState;
  for (let i = 0; i < 100; i++) {
    const at = (i * 97) % 10_000;
    if (i % 4 === 0) store().updateAction(at, { type: "wait", duration: i });
    else if (i % 4 === 1) store().duplicateAction(at);
    else if (i % 4 === 2) store().removeAction(at);
    else store().reorderActions(at, 9_999 - at);
  }
}

describe("history with 10,000 actions", () => {
  bench(
    "undo + redo",
    () => {
      undo();
      redo();
    },
    { setup: loadTenThousand },
  );
  bench(
    "one edit recorded",
    () => {
      useScriptStore.getState().updateAction(5_000, { type: "wait", duration: Math.random() });
    },
    { setup: loadTenThousand },
  );
});
