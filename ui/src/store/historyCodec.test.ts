import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import { chunkActions, joinChunks } from "./historyCodec";
import { moveItem } from "./operations";

const list = (n: number): Action[] =>
  Array.from({ length: n }, (_, i) => ({ type: "wait", duration: i }));

describe("history chunks", () => {
  // prettier-ignore
  const edits: [string, (a: Action[]) => Action[]][] = [
    ["insert in the middle", (a) => [...a.slice(0, 500), { type: "comment" }, ...a.slice(500)]],
    ["delete in the middle", (a) => a.filter((_, i) => i !== 500)],
    ["replace one", (a) => a.map((x, i) => (i === 500 ? { ...x } : x))],
    ["append", (a) => [...a, { type: "comment" }]],
    ["move one far", (a) => moveItem(a, 10, 990) as Action[]],
  ];

  it.each(edits)(
    "%s: the new version joins back exactly and shares all but a few chunks",
    (_, edit) => {
      const before = list(1000);
      const old = chunkActions(before);
      const after = edit(before);
      const next = chunkActions(after, old);
      const joined = joinChunks(next);
      expect(joined).toHaveLength(after.length);
      joined.forEach((action, i) => expect(action).toBe(after[i]));
      const shared = next.filter((chunk) => old.includes(chunk)).length;
      // Each edit touches at most two places, each of which may split or merge one chunk.
      expect(next.length - shared).toBeLessThanOrEqual(4);
      expect(shared).toBeGreaterThan(old.length / 2);
    },
  );

  it("keeps lists without any boundary in bounded chunks, and empty lists empty", () => {
    expect(chunkActions([])).toEqual([]);
    const plain = list(3000);
    expect(Math.max(...chunkActions(plain).map((c) => c.length))).toBeLessThanOrEqual(256);
    // Values that are not objects (a malformed file) pass through unchanged.
    const odd = [1, "x", null] as unknown as Action[];
    expect(joinChunks(chunkActions(odd))).toEqual(odd);
  });
});
