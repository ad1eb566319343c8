import { describe, expect, it } from "vitest";
import type { Table } from "../shared/dataFrames";
import type { ColumnChoices } from "./tableFilter";
import {
  NO_CHOICES,
  clearChoices,
  containsAny,
  firstShownRows,
  loadedRowIndex,
  shownCellText,
  shownTable,
  toggleChoice,
  withCell,
} from "./tableFilter";

const people: Table = [
  ["name", "city"],
  ["Ann", "Berlin"],
  ["Anna", "Paris"],
  ["Hannah", "Berlin"],
  ["Bob", ""],
  ["Carl"],
];

const choices = (entries: [number, string[]][]): ColumnChoices => new Map(entries);
const shownNames = (table: Table, chosen: ColumnChoices) =>
  firstShownRows(table, shownTable(table, chosen), 100).map(({ cells }) => cells[0]);

describe("shown table", () => {
  // prettier-ignore
  it.each([
    ["no entry shows every row", [], ["Ann", "Anna", "Hannah", "Bob", "Carl"]],
    ["Ann keeps every name that contains it, ignoring case", [[0, ["Ann"]]], ["Ann", "Anna", "Hannah"]],
    ["a value in other case still matches", [[0, ["ANN"]]], ["Ann", "Anna", "Hannah"]],
    ["an empty entry passes every row", [[0, []]], ["Ann", "Anna", "Hannah", "Bob", "Carl"]],
    ["several values of one column: any of them", [[0, ["bob", "carl"]]], ["Bob", "Carl"]],
    ["entries of two columns: all of them", [[0, ["Ann"]], [1, ["berlin"]]], ["Ann", "Hannah"]],
    ["a short row has an empty cell there", [[1, ["r"]]], ["Ann", "Anna", "Hannah"]],
    ["a column past every row passes none", [[7, ["x"]]], []],
  ])("%s", (_, entries, names) => {
    expect(shownNames(people, choices(entries as [number, string[]][]))).toEqual(names);
  });

  it("counts an empty entry as filtered but keeps every row", () => {
    const shown = shownTable(people, choices([[0, []]]));
    expect(shown.count).toBe(5);
    expect(shownTable(people, NO_CHOICES)).toEqual({ rows: null, count: 5 });
  });

  it("maps shown positions to loaded rows, and texts come from the shown row", () => {
    const shown = shownTable(people, choices([[1, ["Berlin"]]]));
    expect([1, 2, 3, 0].map((position) => loadedRowIndex(shown, position))).toEqual([
      1,
      3,
      undefined,
      undefined,
    ]);
    expect(shownCellText(people, shown, 2, 0)).toBe("Hannah");
    // Empty or missing cells copy as empty text.
    const all = shownTable(people, NO_CHOICES);
    expect(shownCellText(people, all, 4, 1)).toBe("");
    expect(shownCellText(people, all, 5, 1)).toBe("");
    expect(shownCellText(people, all, 6, 0)).toBe("");
  });

  it("shows the first 100 of 250 rows, numbered from 1", () => {
    const table: Table = [["n"], ...Array.from({ length: 250 }, (_, i) => [String(i + 1)])];
    const rows = firstShownRows(table, shownTable(table, NO_CHOICES), 100);
    expect(rows.map((row) => row.position)).toEqual(Array.from({ length: 100 }, (_, i) => i + 1));
    expect(rows[99]!.cells).toEqual(["100"]);
  });
});

describe("matching a cell against chosen values", () => {
  // The fast paths (exact match, substring look-ups) must agree with the plain definition.
  const naive = (values: string[], cell: string) =>
    values.some((value) => cell.toLowerCase().includes(value.toLowerCase()));
  const cells = ["", "a", "ab", "abc", "xyzabc", "Berlin, Germany", "bERLIN", "straße", "ü"];
  const valueSets = [
    ["a"],
    ["bc", "zz"],
    ["berlin"],
    ["STRASSE", "ße"],
    ["x", "y", "z", "q", "w", "e", "r", "t", "u", "i", "o", "p", "abc"],
    Array.from({ length: 500 }, (_, i) => `v${i}`).concat(["many"]),
    [""],
  ];

  it.each(valueSets.map((values) => [values.slice(0, 3).join("|"), values]))(
    "agrees with a plain scan for values %s",
    (_, values) => {
      const test = containsAny(values as string[]);
      for (const cell of cells.concat(["v499", "xv12x", "somemanything"])) {
        expect(test(cell.toLowerCase()), cell).toBe(naive(values as string[], cell));
      }
    },
  );
});

describe("choices", () => {
  it("appends a ticked value, removes it again, and keeps the emptied entry", () => {
    let chosen = toggleChoice(NO_CHOICES, 1, "b");
    chosen = toggleChoice(chosen, 1, "a");
    expect(chosen.get(1)).toEqual(["b", "a"]);
    chosen = toggleChoice(toggleChoice(chosen, 1, "b"), 1, "a");
    expect(chosen.get(1)).toEqual([]);
    expect(chosen.has(1)).toBe(true);
    expect(clearChoices(chosen, 1).has(1)).toBe(false);
    expect(clearChoices(NO_CHOICES, 1)).toBe(NO_CHOICES);
  });
});

describe("cell edits", () => {
  it("replace one cell in a copy and leave the loaded table as it was", () => {
    const edited = withCell(people, 2, 1, "Rome");
    expect(edited[2]).toEqual(["Anna", "Rome"]);
    expect(people[2]).toEqual(["Anna", "Paris"]);
    expect(edited[1]).toBe(people[1]);
  });
});
