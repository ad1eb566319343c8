// With 1,000 actions in the document: one store operation, and one store operation followed
// by the whole window's redraw. Both should stay well under a 16 ms frame. Run through
// `npm run bench`, which uses React's production build as the shipped page does; each
// redraw is flushed synchronously so the figure covers the full commit.
import { bench, describe } from "vitest";
import { flushSync } from "react-dom";
import type { Root } from "react-dom/client";
import { createRoot } from "react-dom/client";
import type { Action } from "../catalog";
import { createAction, operations } from "../catalog";
import { initialEditorState, useScriptStore } from "../store/scriptStore";
import { App } from "./App";

function loadThousand() {
  const actions: Action[] = Array.from({ length: 1000 }, (_, i) =>
    createAction(operations[i % operations.length]!.id),
  );
  const state = initialEditorState();
  useScriptStore.setState({ ...state, script: { ...state.script, actions } });
}

let root: Root | null = null;

function renderWindow() {
  loadThousand();
  const host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  flushSync(() => root!.render(<App />));
  const cards = host.querySelectorAll('[data-testid="action-card"]').length;
  if (cards !== 1000) throw new Error(`expected 1000 cards on the page, found ${cards}`);
}

function unmountWindow() {
  root?.unmount();
  root = null;
  document.body.replaceChildren();
}

const editOne = () =>
  useScriptStore.getState().updateAction(500, { type: "wait", duration: Math.random() });

describe("store with 1,000 actions", () => {
  bench("updateAction", editOne, { setup: loadThousand });
  bench(
    "duplicateAction + removeAction",
    () => {
      useScriptStore.getState().duplicateAction(10);
      useScriptStore.getState().removeAction(11);
    },
    { setup: loadThousand },
  );
});

// A new card registers itself with the drag-and-drop area from a layout effect, an update
// React counts as nested when the next synchronous flush follows in the same task; past 50 of
// them it stops the page as if it looped. In the window every addition comes from its own
// event, so the additions here are counted out: a fixed number per window, well under 50.
const inWindow = { setup: renderWindow, teardown: unmountWindow };
const countedWindow = { ...inWindow, time: 0, iterations: 40, warmupTime: 0, warmupIterations: 5 };

describe("window with 1,000 actions", () => {
  bench("updateAction + redraw", () => flushSync(editOne), inWindow);
  bench(
    "addAction + redraw",
    () => flushSync(() => useScriptStore.getState().addAction(createAction("click"))),
    countedWindow,
  );
});
