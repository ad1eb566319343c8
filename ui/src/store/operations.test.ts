import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Action, AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import type { EditorState } from "./operations";
import * as ops from "./operations";

const T0 = "2025-01-01T00:00:00.000Z";
const NOW = "2025-06-30T12:34:56.789Z";

const A: Action = { type: "comment", text: "A" };
const B: Action = { type: "comment", text: "B" };
const C: Action = { type: "comment", text: "C" };
const D: Action = { type: "comment", text: "D" };

function state(actions: Action[], clipboard: Action | null = null): EditorState {
  return { script: { ...ops.initialScript(T0), actions }, clipboard };
}

const texts = (s: EditorState) => s.script.actions.map((a) => a.text);

describe("initial document", () => {
  it("is an untitled empty script stamped twice with the same time", () => {
    expect(ops.initialScript(T0)).toStrictEqual({
      name: "Untitled Script",
      description: "",
      actions: [],
      created_at: T0,
      modified_at: T0,
      version: "1.0.0",
    });
  });
});

describe("store operations", () => {
  // prettier-ignore
  type Case = [string, (s: EditorState) => EditorState, EditorState, (string | undefined)[], boolean];
  // name, operation, start, resulting texts, whether modified_at is stamped
  // prettier-ignore
  const cases: Case[] = [
    ["addAction appends", (s) => ops.addAction(s, C, NOW), state([A, B]), ["A", "B", "C"], true],
    ["insertAction in the middle", (s) => ops.insertAction(s, 1, C, NOW), state([A, B]), ["A", "C", "B"], true],
    ["insertAction at 0 inserts first", (s) => ops.insertAction(s, 0, C, NOW), state([A, B]), ["C", "A", "B"], true],
    ["insertAction at n appends", (s) => ops.insertAction(s, 2, C, NOW), state([A, B]), ["A", "B", "C"], true],
    ["insertAction at -1 appends", (s) => ops.insertAction(s, -1, C, NOW), state([A, B]), ["A", "B", "C"], true],
    ["removeAction removes at the index", (s) => ops.removeAction(s, 1, NOW), state([A, B, C]), ["A", "C"], true],
    ["removeAction past the end removes nothing but stamps", (s) => ops.removeAction(s, 3, NOW), state([A, B, C]), ["A", "B", "C"], true],
    ["removeAction at -1 removes nothing", (s) => ops.removeAction(s, -1, NOW), state([A]), ["A"], true],
    ["updateAction replaces", (s) => ops.updateAction(s, 0, D, NOW), state([A, B]), ["D", "B"], true],
    ["updateAction outside changes nothing but stamps", (s) => ops.updateAction(s, 2, D, NOW), state([A, B]), ["A", "B"], true],
    ["clearActions empties", (s) => ops.clearActions(s, NOW), state([A, B]), [], true],
    ["reorderActions 0 to 2 of four", (s) => ops.reorderActions(s, 0, 2, NOW), state([A, B, C, D]), ["B", "C", "A", "D"], true],
    ["reorderActions 3 to 0 of four", (s) => ops.reorderActions(s, 3, 0, NOW), state([A, B, C, D]), ["D", "A", "B", "C"], true],
    ["reorderActions onto itself", (s) => ops.reorderActions(s, 1, 1, NOW), state([A, B]), ["A", "B"], true],
    ["pasteAction without index appends", (s) => ops.pasteAction(s, undefined, NOW), state([A, B], D), ["A", "B", "D"], true],
    ["pasteAction at 0 inserts first", (s) => ops.pasteAction(s, 0, NOW), state([A, B], D), ["D", "A", "B"], true],
    ["pasteAction at n inserts last", (s) => ops.pasteAction(s, 2, NOW), state([A, B], D), ["A", "B", "D"], true],
    ["pasteAction at n+1 appends", (s) => ops.pasteAction(s, 3, NOW), state([A, B], D), ["A", "B", "D"], true],
    ["pasteAction at -1 appends", (s) => ops.pasteAction(s, -1, NOW), state([A, B], D), ["A", "B", "D"], true],
    ["pasteAction in the middle", (s) => ops.pasteAction(s, 1, NOW), state([A, B], D), ["A", "D", "B"], true],
    ["pasteAction with an empty clipboard does nothing", (s) => ops.pasteAction(s, 0, NOW), state([A, B]), ["A", "B"], false],
    ["duplicateAction inserts after the source", (s) => ops.duplicateAction(s, 0, NOW), state([A, B]), ["A", "A", "B"], true],
    ["duplicateAction with no action there does nothing", (s) => ops.duplicateAction(s, 5, NOW), state([A, B]), ["A", "B"], false],
    ["copyAction leaves the document alone", (s) => ops.copyAction(s, 0), state([A, B]), ["A", "B"], false],
  ];

  it.each(cases)("%s", (_, run, start, expected, stamps) => {
    const before = structuredClone(start);
    const next = run(start);
    expect(texts(next)).toEqual(expected);
    expect(next.script.modified_at).toBe(stamps ? NOW : T0);
    expect(next.script.created_at).toBe(T0);
    expect(start).toStrictEqual(before); // the input is never mutated
  });

  it("setScript takes the document as given, its modified_at included", () => {
    const loaded: AutomationScript = {
      name: "Loaded",
      description: "d",
      actions: [A],
      created_at: "2020-01-01T00:00:00.000Z",
      modified_at: "2020-02-02T00:00:00.000Z",
      version: "2.0.0",
    };
    const next = ops.setScript(state([B], C), loaded);
    expect(next.script).toBe(loaded);
    expect(next.clipboard).toBe(C); // the clipboard survives opening a file
  });

  it("operations that change nothing hand back the same state", () => {
    const s = state([A]);
    expect(ops.pasteAction(s, 0, NOW)).toBe(s);
    expect(ops.copyAction(s, 1)).toBe(s);
    expect(ops.duplicateAction(s, -1, NOW)).toBe(s);
  });
});

describe("clipboard and deep copies", () => {
  it("copy is deep: editing the copied action leaves the clipboard as it was", () => {
    const loop = { ...createAction("loop"), actions: [{ type: "comment", text: "inner" }] };
    let s = ops.copyAction(state([loop]), 0);
    expect(s.clipboard).toStrictEqual(loop);
    ((s.script.actions[0]!.actions as Action[])[0] as Action).text = "edited";
    expect(((s.clipboard!.actions as Action[])[0] as Action).text).toBe("inner");
    // a copy of nothing keeps the old clipboard
    s = ops.copyAction(s, 9);
    expect(((s.clipboard!.actions as Action[])[0] as Action).text).toBe("inner");
  });

  it("pasting twice gives two independent copies and keeps the clipboard", () => {
    let s = state([], { ...createAction("loop"), actions: [{ type: "comment", text: "x" }] });
    s = ops.pasteAction(s, undefined, NOW);
    s = ops.pasteAction(s, undefined, NOW);
    const [first, second] = s.script.actions as [Action, Action];
    expect(first).toStrictEqual(second);
    expect(first).not.toBe(second);
    expect(first.actions).not.toBe(second.actions);
    expect(first).not.toBe(s.clipboard);
    expect(first.actions).not.toBe(s.clipboard!.actions);
  });

  it("duplicating a loop copies its nested actions deeply", () => {
    const loop = { ...createAction("loop"), actions: [{ type: "wait", duration: 1 }] };
    const s = ops.duplicateAction(state([loop]), 0, NOW);
    const copy = s.script.actions[1]!;
    ((copy.actions as Action[])[0] as Action).duration = 5;
    expect(((s.script.actions[0]!.actions as Action[])[0] as Action).duration).toBe(1);
  });
});

describe("deepCopy", () => {
  /** Every object and array inside a value. */
  function containers(value: unknown, out: object[] = []): object[] {
    if (typeof value === "object" && value !== null) {
      out.push(value);
      for (const member of Object.values(value)) containers(member, out);
    }
    return out;
  }

  it("gives JSON data back member for member, in order, sharing no object with it", () => {
    const parsed = (text: string) => JSON.parse(text) as unknown;
    const json = fc.oneof(
      fc.jsonValue(),
      // JSON.parse makes "__proto__" an own member, which a copy must keep as a member.
      fc.constantFrom(
        parsed('{"__proto__": {"polluted": 1}, "b": [-0, null, {"__proto__": []}]}'),
        parsed('{"2": "two", "a": 0, "1": "one", "nested": [[], {}, [[{"x": -0}]]]}'),
      ),
    );
    fc.assert(
      fc.property(json, (value) => {
        const copy = ops.deepCopy(value);
        expect(copy).toStrictEqual(structuredClone(value));
        expect(JSON.stringify(copy)).toBe(JSON.stringify(value));
        const originals = new Set(containers(value));
        expect(containers(copy).filter((inner) => originals.has(inner))).toEqual([]);
      }),
      { numRuns: 500 },
    );
    const copy = ops.deepCopy(parsed('{"__proto__": {"polluted": 1}}')) as Record<string, unknown>;
    expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
    expect(Object.keys(copy)).toEqual(["__proto__"]);
  });
});

describe("moveItem", () => {
  it("returns the same array when nothing moves", () => {
    const list = [1, 2, 3];
    expect(ops.moveItem(list, 1, 1)).toBe(list);
    expect(ops.moveItem(list, 3, 0)).toBe(list);
    expect(ops.moveItem(list, 0, -1)).toBe(list);
    expect(ops.moveItem(list, 0.5, 1)).toBe(list);
  });

  it("moves to the end and back", () => {
    expect(ops.moveItem([1, 2, 3], 0, 2)).toEqual([2, 3, 1]);
    expect(ops.moveItem([1, 2, 3], 2, 0)).toEqual([3, 1, 2]);
  });
});

describe("replaceEditedAction", () => {
  const E: Action = { type: "comment", text: "E" };
  const copyOfB: Action = structuredClone(B);
  // name, document at saving, target (index and action at opening), resulting texts
  // prettier-ignore
  const cases: [string, Action[], ops.EditTarget, (string | undefined)[]][] = [
    ["replaces in place when nothing moved", [A, B, C], { index: 1, action: B }, ["A", "E", "C"]],
    ["follows the action after a paste before it", [A, D, B, C], { index: 1, action: B }, ["A", "D", "E", "C"]],
    ["follows the action after a reorder", [B, A, C], { index: 1, action: B }, ["E", "A", "C"]],
    ["does not take an equal copy for the original", [A, copyOfB, B, C], { index: 1, action: B }, ["A", "B", "E", "C"]],
  ];

  it.each(cases)("%s", (_, actions, target, expected) => {
    const start = state(actions);
    const next = ops.replaceEditedAction(start, target, E, NOW);
    expect(texts(next)).toEqual(expected);
    expect(next.script.modified_at).toBe(NOW);
    expect(start.script.actions).toEqual(actions); // the input is never mutated
  });

  // A step that is gone (deleted, undone, another script opened) is never put back: the edit
  // would land in a document it was not made for.
  // prettier-ignore
  const gone: [string, Action[], ops.EditTarget][] = [
    ["a deleted action", [A, C], { index: 1, action: B }],
    ["a deleted action past the end", [A], { index: 2, action: C }],
    ["an emptied list", [], { index: 0, action: A }],
    ["an equal copy in its place", [A, copyOfB, C], { index: 1, action: B }],
  ];
  it.each(gone)("leaves the document as it is for %s", (_, actions, target) => {
    const start = state(actions);
    expect(ops.replaceEditedAction(start, target, E, NOW)).toBe(start);
  });

  it("keeps the other actions as they are, by identity", () => {
    const next = ops.replaceEditedAction(state([A, D, B]), { index: 1, action: B }, E, NOW);
    expect(next.script.actions[0]).toBe(A);
    expect(next.script.actions[1]).toBe(D);
  });
});
