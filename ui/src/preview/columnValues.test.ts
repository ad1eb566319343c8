import { describe, expect, it } from "vitest";
import { columnValues, matchingValues, narrowingSearch, prepareColumnValues } from "./columnValues";
import type { Table } from "./dataFrames";
import { withCell } from "./tableFilter";

const people: Table = [
  ["name", "city"],
  ["Ann", "Berlin"],
  ["Anna", "Paris"],
  ["Hannah", "Berlin"],
  ["Bob", ""],
  ["Carl"],
];

/** A column of `count` distinct texts in a scrambled order, some repeated. */
function scrambled(count: number): Table {
  const rows: string[][] = [["id"]];
  for (let i = 0; i < count; i++)
    rows.push([`v${(i * 7919) % count}`], i % 5 === 0 ? [`v${i}`] : [""]);
  return rows;
}

describe("distinct values", () => {
  it("lists each non-empty text once, sorted by character code, over all data rows", () => {
    const rows = ["9", "10", "b", "B", "a", "", "10", "Ä", "Z"].map((cell) => [cell]);
    const table: Table = [["head"], ...rows, ...Array.from({ length: 300 }, () => ["a"])];
    expect(columnValues(table, 0).values).toEqual(["10", "9", "B", "Z", "a", "b", "Ä"]);
    expect(columnValues(table, 3).values).toEqual([]);
  });

  it.each([4095, 4096, 4097, 3 * 4096 + 5, 20000])(
    "sorts %i values in steps as the built-in sort does",
    (count) => {
      const table = scrambled(count);
      const expected = [...new Set(table.slice(1).map((row) => row[0]!))].filter(Boolean).sort();
      expect(columnValues(table, 0).values).toEqual(expected);
    },
  );

  it("is worked out once per table and anew for an edited table", () => {
    const first = columnValues(people, 0);
    expect(columnValues(people, 0)).toBe(first);
    const edited = withCell(people, 1, 0, "Zed");
    expect(columnValues(edited, 0).values).toEqual(["Anna", "Bob", "Carl", "Hannah", "Zed"]);
    expect(columnValues(people, 0).values).toContain("Ann");
  });
});

describe("preparing values while idle", () => {
  /** A clock that moves 1 ms at every reading, and a queue of scheduled slices. */
  function idleLoop() {
    let time = 0;
    const queue: (() => void)[] = [];
    return {
      schedule: (run: () => void) => queue.push(run),
      now: () => time++,
      slices(limit = 10000) {
        let count = 0;
        while (queue.length > 0 && count < limit) {
          queue.shift()!();
          count++;
        }
        return count;
      },
    };
  }

  it("works out every column in several short slices, then menus find them ready", () => {
    const table: Table = [
      ["a", "b"],
      ...Array.from({ length: 30000 }, (_, i) => [`x${i}`, `y${i % 7}`]),
    ];
    const loop = idleLoop();
    prepareColumnValues(table, loop.schedule, loop.now);
    expect(loop.slices()).toBeGreaterThan(1);
    const ready = columnValues(table, 1);
    expect(ready.values).toEqual(["y0", "y1", "y2", "y3", "y4", "y5", "y6"]);
    expect(columnValues(table, 0).values).toHaveLength(30000);
  });

  it("stops when told, and a menu opened meanwhile finishes its column at once", () => {
    const table = scrambled(20000);
    const loop = idleLoop();
    const stop = prepareColumnValues(table, loop.schedule, loop.now);
    loop.slices(2);
    stop();
    expect(loop.slices()).toBeLessThanOrEqual(1);
    const expected = [...new Set(table.slice(1).map((row) => row[0]!))].filter(Boolean).sort();
    expect(columnValues(table, 0).values).toEqual(expected);
  });
});

describe("searching values", () => {
  it("finds values ignoring case, and narrowing gives what a fresh search gives", () => {
    const column = columnValues(people, 0);
    const names = (found: ArrayLike<number>) => Array.from(found, (at) => column.values[at]);
    expect(names(matchingValues(column, ""))).toEqual(["Ann", "Anna", "Bob", "Carl", "Hannah"]);
    expect(names(matchingValues(column, "AN"))).toEqual(["Ann", "Anna", "Hannah"]);

    const find = narrowingSearch();
    for (const text of ["a", "an", "ann", "anna", "an", "", "b", "xb", "o"]) {
      expect(names(find(column, text)), text).toEqual(names(matchingValues(column, text)));
    }
  });
});
