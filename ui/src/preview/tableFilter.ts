// The preview's column filters: which data rows pass the chosen values, and the choice lists.
//
// Tables run to hundreds of thousands of rows, so a column's lower-case texts are kept per
// table object and worked out once; a table that changes is a new object (cell edits copy
// it), which drops them.
import type { Table } from "../shared/dataFrames";

/** Column index to the chosen values of that column, in the order they were chosen. */
export type ColumnChoices = ReadonlyMap<number, readonly string[]>;

export const NO_CHOICES: ColumnChoices = new Map();

/** The data rows of the table that the choices let through. */
export interface ShownTable {
  /** Loaded row index (1 = first data row) of each shown row, or null: every data row. */
  readonly rows: readonly number[] | null;
  readonly count: number;
}

function memoPerTable<T>(compute: (table: Table, column: number) => T) {
  const cache = new WeakMap<Table, Map<number, T>>();
  return (table: Table, column: number): T => {
    let columns = cache.get(table);
    if (!columns) cache.set(table, (columns = new Map()));
    let value = columns.get(column);
    if (value === undefined) columns.set(column, (value = compute(table, column)));
    return value;
  };
}

/** Lower-case cell text of every row (header included, so row indices stay as they are). */
const loweredColumn = memoPerTable((table, column) =>
  table.map((row) => (row[column] ?? "").toLowerCase()),
);

/**
 * A test of whether a lower-case cell contains at least one of the values. A cell equal to
 * a value is the common case (values come from the column itself). Otherwise, with many
 * values, looking up each substring of the cell is cheaper than scanning every value, so
 * "Select All" on a column of 200,000 distinct texts stays linear in the rows.
 */
export function containsAny(values: readonly string[]): (cell: string) => boolean {
  const lowered = new Set(values.map((value) => value.toLowerCase()));
  if (lowered.has("")) return () => true;
  const list = [...lowered];
  let shortest = Infinity;
  let longest = 0;
  for (const value of list) {
    shortest = Math.min(shortest, value.length);
    longest = Math.max(longest, value.length);
  }
  return (cell) => {
    if (lowered.has(cell)) return true;
    const length = cell.length;
    if (length < shortest) return false;
    const top = Math.min(longest, length);
    let lookups = 0;
    for (let size = shortest; size <= top; size++) lookups += length - size + 1;
    if (lookups < list.length) {
      for (let size = shortest; size <= top; size++) {
        for (let at = 0; at + size <= length; at++) {
          if (lowered.has(cell.slice(at, at + size))) return true;
        }
      }
      return false;
    }
    return list.some((value) => value.length <= length && cell.includes(value));
  };
}

/**
 * Every data row that passes each choice entry: an entry with no values passes every row;
 * one with values passes a row whose cell in that column (empty when the row is short)
 * contains one of them, ignoring case.
 */
export function shownTable(table: Table, choices: ColumnChoices): ShownTable {
  const dataRows = Math.max(table.length - 1, 0);
  if (choices.size === 0) return { rows: null, count: dataRows };
  const tests: { cells: readonly string[]; test: (cell: string) => boolean }[] = [];
  for (const [column, values] of choices) {
    if (values.length > 0)
      tests.push({ cells: loweredColumn(table, column), test: containsAny(values) });
  }
  const rows: number[] = [];
  for (let index = 1; index <= dataRows; index++) {
    if (tests.every(({ cells, test }) => test(cells[index]!))) rows.push(index);
  }
  return { rows, count: rows.length };
}

/** The loaded row index of the shown row at `position` (1 = first shown row). */
export function loadedRowIndex(shown: ShownTable, position: number): number | undefined {
  if (!Number.isInteger(position) || position < 1 || position > shown.count) return undefined;
  return shown.rows === null ? position : shown.rows[position - 1];
}

/** The first `limit` shown rows with their positions. */
export function firstShownRows(
  table: Table,
  shown: ShownTable,
  limit: number,
): { position: number; cells: readonly string[] }[] {
  const result = [];
  for (let position = 1; position <= Math.min(limit, shown.count); position++) {
    result.push({ position, cells: table[loadedRowIndex(shown, position)!]! });
  }
  return result;
}

/** The text of a cell of the shown table; empty for an empty or missing cell. */
export function shownCellText(
  table: Table,
  shown: ShownTable,
  position: number,
  column: number,
): string {
  const index = loadedRowIndex(shown, position);
  return (index === undefined ? undefined : table[index]?.[column]) ?? "";
}

/** The value ticked or unticked: appended when absent, removed when present. */
export function toggleChoice(choices: ColumnChoices, column: number, value: string): ColumnChoices {
  const current = choices.get(column) ?? [];
  const next = current.includes(value)
    ? current.filter((chosen) => chosen !== value)
    : [...current, value];
  return new Map(choices).set(column, next);
}

export function setChoices(
  choices: ColumnChoices,
  column: number,
  values: readonly string[],
): ColumnChoices {
  return new Map(choices).set(column, values);
}

export function clearChoices(choices: ColumnChoices, column: number): ColumnChoices {
  if (!choices.has(column)) return choices;
  const next = new Map(choices);
  next.delete(column);
  return next;
}

/** The table with one cell replaced; a new object, so its cached lists are worked out anew. */
export function withCell(table: Table, row: number, column: number, text: string): Table {
  const old = table[row];
  if (old === undefined || column < 0) return table;
  const cells = [...old];
  // A short row grows to the edited column, as a table of ragged rows may need.
  while (cells.length < column) cells.push("");
  cells[column] = text;
  const next = [...table];
  next[row] = cells;
  return next;
}
