import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Span } from "./render";
import { LineRuns, SpanList, nearer } from "./spans";

const span = (start: number): Span => ({
  action: { type: "wait" },
  depth: 1,
  start,
  end: start + 1,
});

describe("SpanList", () => {
  it("gives the nearest unused span on either side, as a look at every span would", () => {
    // Spans at distinct lines; a run of searches, each taking the span it found (or one
    // chosen at random) out of the list, checked against a scan of all spans.
    const starts = fc.uniqueArray(fc.nat(60), { minLength: 1, maxLength: 25 });
    const searches = fc.array(fc.tuple(fc.integer({ min: -2, max: 62 }), fc.boolean()), {
      maxLength: 40,
    });
    fc.assert(
      fc.property(starts, searches, (lines, runs) => {
        const list = new SpanList();
        const spans = lines.map(span);
        list.spans.push(...spans);
        list.seal();
        const used = new Set<Span>();
        for (const [line, takeBefore] of runs) {
          const free = spans.filter((candidate) => !used.has(candidate));
          const after = free
            .filter((candidate) => candidate.start >= line)
            .sort((a, b) => a.start - b.start)[0];
          const before = free
            .filter((candidate) => candidate.start < line)
            .sort((a, b) => b.start - a.start)[0];
          expect(list.around(line, used)).toEqual([after, before]);
          const taken = takeBefore ? before : nearer(line, after, before);
          if (taken) used.add(taken);
        }
      }),
      { numRuns: 400 },
    );
  });

  it.each([
    { line: 5, after: 7, before: 4, nearest: 4 },
    { line: 5, after: 6, before: 4, nearest: 6 },
    { line: 5, after: 5, before: 4, nearest: 5 },
    { line: 5, after: undefined, before: 1, nearest: 1 },
    { line: 5, after: 9, before: undefined, nearest: 9 },
  ])("takes the nearer of $after and $before from $line, the later when as near", (c) => {
    const after = c.after === undefined ? undefined : span(c.after);
    const before = c.before === undefined ? undefined : span(c.before);
    expect(nearer(c.line, after, before)?.start).toBe(c.nearest);
  });
});

describe("LineRuns", () => {
  it("hashes equal runs of lines alike, in any text given to it", () => {
    const runs = new LineRuns();
    const a = ["x = 1", "", "y", "x = 1", "", "y", "z"];
    const b = ["q", "x = 1", "", "y"];
    const ha = runs.prefixes(a);
    const hb = runs.prefixes(b);
    expect(runs.hash(ha, 0, 3)).toBe(runs.hash(ha, 3, 6));
    expect(runs.hash(ha, 0, 3)).toBe(runs.hash(hb, 1, 4));
    expect(runs.hash(ha, 0, 3)).not.toBe(runs.hash(ha, 4, 7));
    expect(runs.hash(ha, 0, 2)).not.toBe(runs.hash(ha, 0, 3));
    expect(runs.hash(ha, 2, 2)).toBe(runs.hash(hb, 0, 0));
  });
});
