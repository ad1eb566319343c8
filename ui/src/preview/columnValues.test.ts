import { describe, expect, it, vi } from "vitest";
import {
  columnValues,
  hurryColumnValues,
  matchingValues,
  narrowingSearch,
  prepareColumnValues,
  readyColumnValues,
} from "./columnValues";
import type { Table } from "../shared/dataFrames";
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

  it("works first on the column an open menu waits for, then goes on with the rest", () => {
    const table: Table = [
      ["a", "b", "c"],
      ...Array.from({ length: 30000 }, (_, i) => [`x${i}`, `y${i}`, `z${i % 3}`]),
    ];
    const loop = idleLoop();
    prepareColumnValues(table, loop.schedule, loop.now);
    expect(readyColumnValues(table, 1)).toBeNull();
    const done = vi.fn();
    hurryColumnValues(table, 1, done, loop.schedule, loop.now);
    let slices = 0;
    while (done.mock.calls.length === 0 && loop.slices(1) > 0) slices++;
    expect(done).toHaveBeenCalledOnce();
    expect(slices).toBeGreaterThan(2);
    expect(readyColumnValues(table, 1)?.values).toHaveLength(30000);
    expect(readyColumnValues(table, 0)).toBeNull();

    // A menu closed before its column is done leaves the rest to the idle slices.
    const given = vi.fn();
    hurryColumnValues(table, 0, given, loop.schedule, loop.now)();
    loop.slices();
    expect(given).not.toHaveBeenCalled();
    expect(readyColumnValues(table, 0)?.values).toHaveLength(30000);
    expect(readyColumnValues(table, 2)?.values).toEqual(["z0", "z1", "z2"]);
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

  it("matches within each value only, whatever the values and the search text hold", () => {
    const texts = ["a\nb", "a", "b", "aaa", "İstanbul", "x\n", "\nY", "ba", "AB", "ß"];
    const column = columnValues([["v"], ...texts.map((text) => [text])], 0);
    const names = (found: ArrayLike<number>) => Array.from(found, (at) => column.values[at]);
    for (const search of [
      "a\nb",
      "\n",
      "b\na",
      "aa",
      "i̇s",
      "İ",
      "y",
      "\ny",
      "ab",
      "x\n",
      "ß",
      "q",
    ]) {
      const expected = column.values.filter((value) =>
        value.toLowerCase().includes(search.toLowerCase()),
      );
      expect(names(matchingValues(column, search)), JSON.stringify(search)).toEqual(expected);
      // Narrowed to one value at a time, each is tested alone: the same answer.
      const oneByOne = Array.from(column.all).flatMap((at) =>
        names(matchingValues(column, search, [at])),
      );
      expect(oneByOne, JSON.stringify(search)).toEqual(expected);
    }
    // Values beyond the first few thousand, whose text is joined piece by piece.
    const many = columnValues(scrambled(9000), 0);
    for (const search of ["v1", "99", "V8999", "9v"]) {
      const expected = many.values.filter((value) => value.includes(search.toLowerCase()));
      const found = Array.from(matchingValues(many, search), (at) => many.values[at]);
      expect(found, search).toEqual(expected);
    }
  });
});
