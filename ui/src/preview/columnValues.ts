// Each column's distinct values, for the filter menus, and the search through them.
//
// A loaded table can hold 200,000 rows: collecting and sorting a column of as many distinct
// texts takes far longer than a menu may take to open. So the work is written as steps that
// can stop at any point: after a load, every column is worked out in short slices while the
// page is idle, and a menu opened before its column is done finishes the rest at once.
import type { Table } from "./dataFrames";

/** A column's distinct non-empty texts, their lower-case forms, and every position in order. */
export interface ColumnValues {
  readonly values: readonly string[];
  readonly lowered: readonly string[];
  readonly all: Int32Array;
}

/** Work units (rows, values or merged elements) between two chances to stop. */
const UNIT = 4096;

/** Sorts by character code (UTF-16 code units, as `<` compares), in steps. */
function* sortInSteps(values: string[]): Generator<void, string[]> {
  const n = values.length;
  for (let start = 0; start < n; start += UNIT) {
    const run = values.slice(start, start + UNIT).sort();
    for (let i = 0; i < run.length; i++) values[start + i] = run[i]!;
    yield;
  }
  let from = values;
  let to: string[] = new Array<string>(n);
  for (let width = UNIT; width < n; width *= 2) {
    let done = 0;
    for (let left = 0; left < n; left += 2 * width) {
      const middle = Math.min(left + width, n);
      const right = Math.min(left + 2 * width, n);
      let a = left;
      let b = middle;
      for (let out = left; out < right; out++) {
        to[out] = b >= right || (a < middle && from[a]! <= from[b]!) ? from[a++]! : from[b++]!;
        if (++done % UNIT === 0) yield;
      }
    }
    [from, to] = [to, from];
  }
  return from;
}

function* valuesInSteps(table: Table, column: number): Generator<void, ColumnValues> {
  const seen = new Set<string>();
  for (let index = 1; index < table.length; index++) {
    const cell = table[index]![column];
    if (cell !== undefined && cell !== "") seen.add(cell);
    if (index % UNIT === 0) yield;
  }
  const values = yield* sortInSteps([...seen]);
  const lowered = new Array<string>(values.length);
  const all = new Int32Array(values.length);
  for (let i = 0; i < values.length; i++) {
    lowered[i] = values[i]!.toLowerCase();
    all[i] = i;
    if ((i + 1) % UNIT === 0) yield;
  }
  return { values, lowered, all };
}

interface Entry {
  work: Generator<void, ColumnValues>;
  result?: ColumnValues;
}

const cache = new WeakMap<Table, Map<number, Entry>>();

function entry(table: Table, column: number): Entry {
  let columns = cache.get(table);
  if (!columns) cache.set(table, (columns = new Map()));
  let found = columns.get(column);
  if (!found) columns.set(column, (found = { work: valuesInSteps(table, column) }));
  return found;
}

/** Takes one step; true when the column is done. */
function step(found: Entry): boolean {
  if (found.result) return true;
  const next = found.work.next();
  if (next.done) found.result = next.value;
  return next.done === true;
}

/**
 * The non-empty texts of a column over every data row, each once, sorted by character code
 * (capitals before small letters, "10" before "9"). Worked out once per table object; an
 * edited table is a new object and is worked out anew.
 */
export function columnValues(table: Table, column: number): ColumnValues {
  const found = entry(table, column);
  while (!step(found));
  return found.result!;
}

/** How long one idle slice may run, in milliseconds: half a frame. */
const SLICE_MS = 8;

/**
 * One slice per frame, run right after the frame is drawn: slices that followed each other
 * without a pause would hold back drawing (and with it the table that was just loaded) until
 * all of them were done.
 */
function afterNextFrame(run: () => void): void {
  requestAnimationFrame(() => setTimeout(run, 0));
}

/**
 * Works out every column's values in short slices between other work, so that menus open at
 * once later. Returns the function that stops it (a new table or the panel going away).
 */
export function prepareColumnValues(
  table: Table,
  schedule: (run: () => void) => void = afterNextFrame,
  now: () => number = () => performance.now(),
): () => void {
  let stopped = false;
  let column = 0;
  const columns = table[0]?.length ?? 0;
  const slice = () => {
    if (stopped) return;
    const end = now() + SLICE_MS;
    while (column < columns) {
      if (step(entry(table, column))) column++;
      else if (now() >= end) break;
    }
    if (column < columns) schedule(slice);
  };
  schedule(slice);
  return () => {
    stopped = true;
  };
}

/**
 * Positions in `column.values` of the values that contain the search text, ignoring case.
 * `within` narrows the scan to an earlier answer, which is valid when the earlier search
 * text is contained in this one (typing more only ever removes values).
 */
export function matchingValues(
  column: ColumnValues,
  search: string,
  within?: ArrayLike<number>,
): Int32Array {
  const needle = search.toLowerCase();
  const from = within ?? column.all;
  if (needle === "") return from instanceof Int32Array ? from : Int32Array.from(from);
  const found = new Int32Array(from.length);
  let count = 0;
  const lowered = column.lowered;
  for (let i = 0; i < from.length; i++) {
    const at = from[i]!;
    if (lowered[at]!.includes(needle)) found[count++] = at;
  }
  return found.slice(0, count);
}

/**
 * `matchingValues` that remembers its last answer per column list, so each key typed into
 * a search field scans only the values that matched before it.
 */
export function narrowingSearch(): (column: ColumnValues, search: string) => Int32Array {
  let last: { column: ColumnValues; needle: string; found: Int32Array } | null = null;
  return (column, search) => {
    const needle = search.toLowerCase();
    const within =
      last !== null && last.column === column && needle.includes(last.needle)
        ? last.found
        : undefined;
    const found = matchingValues(column, search, within);
    last = { column, needle, found };
    return found;
  };
}
