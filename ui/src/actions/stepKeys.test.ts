import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import type { EditorState } from "../store/operations";
import * as ops from "../store/operations";
import type { KeyedList } from "./stepKeys";
import { nextStepKeys } from "./stepKeys";
import { action } from "./testing";

const NOW = "2025-01-31T09:15:02.123Z";

function keyed(actions: readonly Action[], before: KeyedList | null = null): KeyedList {
  return { actions, keys: nextStepKeys(before, actions) };
}

function start(): { state: EditorState; list: KeyedList } {
  const actions = [1, 2, 3, 4].map((duration) => action("wait", { duration }));
  const state: EditorState = { script: { ...ops.initialScript(NOW), actions }, clipboard: null };
  return { state, list: keyed(actions) };
}

describe("step keys", () => {
  // Each case changes the list of four waits A B C D (durations 1 to 4) with one store
  // operation; the keys are written as the letters of the steps whose keys they are, and
  // "new" for a key the list has not had before.
  // prettier-ignore
  it.each<[string, (s: EditorState) => EditorState, string[]]>([
    ["append",            (s) => ops.addAction(s, action("click"), NOW),          ["A", "B", "C", "D", "new"]],
    ["remove the second", (s) => ops.removeAction(s, 1, NOW),                    ["A", "C", "D"]],
    ["move first to end", (s) => ops.reorderActions(s, 0, 3, NOW),               ["B", "C", "D", "A"]],
    ["edit the third",    (s) => ops.updateAction(s, 2, action("wait", { duration: 9 }), NOW), ["A", "B", "C", "D"]],
    ["duplicate second",  (s) => ops.duplicateAction(s, 1, NOW),                 ["A", "B", "new", "C", "D"]],
    ["paste at the top",  (s) => ops.pasteAction(ops.copyAction(s, 3), 0, NOW),   ["new", "A", "B", "C", "D"]],
    ["clear",             (s) => ops.clearActions(s, NOW),                       []],
  ])("%s", (_, change, expected) => {
    const { state, list } = start();
    const letters = new Map(list.keys.map((key, i) => [key, "ABCD"[i]!]));
    const next = change(state).script.actions;
    const keys = nextStepKeys(list, next);
    expect(keys.map((key) => letters.get(key) ?? "new")).toEqual(expected);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it("gives back the same keys array when an edit keeps every key, and follows a step through later changes", () => {
    const { state, list } = start();
    const edited = ops.updateAction(state, 1, action("wait", { duration: 7 }), NOW);
    const afterEdit = keyed(edited.script.actions, list);
    expect(afterEdit.keys).toBe(list.keys);

    // The edited step keeps its key when it moves, and after an undo the old object has it too.
    const moved = keyed(ops.reorderActions(edited, 1, 3, NOW).script.actions, afterEdit);
    expect(moved.keys[3]).toBe(list.keys[1]);
    expect(keyed(state.script.actions, moved).keys).toEqual(list.keys);
  });

  it("keys the same object listed twice apart", () => {
    const wait = action("wait");
    const keys = keyed([wait, wait]).keys;
    expect(keys[0]).not.toBe(keys[1]);
  });
});
