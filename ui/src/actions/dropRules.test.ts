import { describe, expect, it } from "vitest";
import { useScriptStore } from "../store/scriptStore";
import { applyDrop, dropEffect } from "./dropRules";
import { action, actions, loadActions, loop } from "./testing";

const scriptNow = () => useScriptStore.getState().script;

describe("drop rules", () => {
  // prettier-ignore
  it.each([
    ["palette-wait", "script-canvas", { kind: "append", operationId: "wait" }],
    ["palette-click", "loop-container-3", { kind: "append-nested", parent: 3, operationId: "click" }],
    ["action-0", "action-2", { kind: "reorder", from: 0, to: 2 }],
    ["action-4", "action-1", { kind: "reorder", from: 4, to: 1 }],
    ["nested-2-0", "nested-2-1", { kind: "reorder-nested", parent: 2, from: 0, to: 1 }],
    ["palette-wait", "nested-0-0", { kind: "insert-nested", parent: 0, at: 1, operationId: "wait" }],
    ["palette-click", "nested-3-4", { kind: "insert-nested", parent: 3, at: 5, operationId: "click" }],
    // Pairs without a rule.
    ["palette-wait", "action-0", null],
    ["palette-nope", "nested-0-0", null],
    ["palette-wait", null, null],
    ["palette-nope", "script-canvas", null],
    ["palette-nope", "loop-container-0", null],
    ["action-1", "action-1", null],
    ["action-0", "script-canvas", null],
    ["action-0", "loop-container-1", null],
    ["action-0", "nested-1-0", null],
    ["nested-1-0", "nested-1-0", null],
    ["nested-1-0", "nested-2-0", null],
    ["nested-1-0", "action-1", null],
    ["nested-1-0", "loop-container-1", null],
    ["nested-1-0", "script-canvas", null],
    ["loop-container-1", "script-canvas", null],
    // Ids the list never makes.
    ["action-01", "action-2", null],
    ["action--1", "action-2", null],
    ["action-0", "action-x", null],
    ["nested-1", "nested-1-1", null],
  ])("%s onto %s", (source, target, effect) => {
    expect(dropEffect(source, target)).toStrictEqual(effect);
  });
});

describe("drops on the document", () => {
  const three = () => [
    action("wait", { duration: 1 }),
    action("wait", { duration: 2 }),
    action("wait", { duration: 3 }),
  ];
  const durations = () => actions().map((a) => a.duration);

  it("moving the first of three cards onto the third gives 2, 3, 1", () => {
    loadActions(three());
    applyDrop("action-0", "action-2");
    expect(durations()).toEqual([2, 3, 1]);
    applyDrop("action-2", "action-0");
    expect(durations()).toEqual([1, 2, 3]);
  });

  it("a palette entry on the canvas appends a new action; on a card it adds nothing", () => {
    loadActions(three());
    applyDrop("palette-click", "action-1");
    expect(actions()).toHaveLength(3);
    applyDrop("palette-click", "script-canvas");
    expect(actions()[3]).toStrictEqual({ type: "click", x: 0, y: 0, button: "left", duration: 0 });
  });

  it("a palette entry on a loop's drop zone goes into that loop only", () => {
    const other = loop("loop", [action("wait")]);
    const withoutList = action("loop_rows");
    delete withoutList.actions;
    loadActions([other, loop("loop", [action("comment", { text: "a" })]), withoutList]);

    applyDrop("palette-typetext", "loop-container-1");
    expect(actions()[1]!.actions).toStrictEqual([
      { type: "comment", text: "a" },
      { type: "typetext", text: "", interval: 0.05 },
    ]);
    expect(actions()[0]).toStrictEqual(other);

    // An absent nested list counts as empty.
    applyDrop("palette-wait", "loop-container-2");
    expect(actions()[2]!.actions).toStrictEqual([{ type: "wait", duration: 1 }]);
  });

  it("a palette entry on a nested card goes right after it, in that loop only", () => {
    const other = loop("loop", [action("wait")]);
    loadActions([
      loop("loop", [action("comment", { text: "a" }), action("comment", { text: "b" })]),
      other,
    ]);
    const nestedTypes = () => (actions()[0]!.actions as { type: string }[]).map((a) => a.type);

    applyDrop("palette-wait", "nested-0-0");
    expect(nestedTypes()).toEqual(["comment", "wait", "comment"]);
    applyDrop("palette-click", "nested-0-2");
    expect(nestedTypes()).toEqual(["comment", "wait", "comment", "click"]);
    expect((actions()[0]!.actions as unknown[])[1]).toStrictEqual({ type: "wait", duration: 1 });
    expect(actions()[1]).toStrictEqual(other);

    // A card that is gone by the time of the drop: nothing is added.
    const before = scriptNow();
    applyDrop("palette-wait", "nested-5-0");
    expect(scriptNow()).toBe(before);
  });

  it("reorders nested cards within their loop and refuses moves across loops", () => {
    const nested = () => [
      action("wait", { duration: 1 }),
      action("wait", { duration: 2 }),
      action("wait", { duration: 3 }),
    ];
    loadActions([loop("loop", nested()), loop("loop", nested())]);
    const nestedDurations = (p: number) =>
      (actions()[p]!.actions as { duration: number }[]).map((a) => a.duration);

    applyDrop("nested-1-0", "nested-1-2");
    expect(nestedDurations(1)).toEqual([2, 3, 1]);
    expect(nestedDurations(0)).toEqual([1, 2, 3]);

    const before = scriptNow();
    applyDrop("nested-0-0", "nested-1-1");
    applyDrop("nested-0-0", "nested-0-7");
    applyDrop("action-0", "action-9");
    expect(scriptNow()).toBe(before);
  });
});
