// Each column's distinct values, for the filter menus, and the search through them.
//
// A loaded table can hold 200,000 rows: collecting and sorting a column of as many distinct
// texts takes far longer than a menu may take to open. So the work is written as steps that
// can stop at any point: after a load, every column is worked out in short slices while the
// page is idle, and a menu opened before its column is done opens at once and has that
// column worked out first, in longer slices, listing the values when they are there.
import type { Table } from "../shared/dataFrames";

/** A column's distinct non-empty texts, their lower-case forms, and every position in order. */
export interface ColumnValues {
  readonly values: readonly string[];
  readonly lowered: readonly string[];
  readonly all: Int32Array;
  /**
   * The lower-case forms in one text, each followed by a line feed, and where each begins
   * (one more entry than values: the end). One native search through this text finds the
   * matches far quicker than a test of every value, the first key over 200,000 values most.
   */
  readonly joined: string;
  readonly starts: Int32Array;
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
  const starts = new Int32Array(values.length + 1);
  const pieces: string[] = [];
  let at = 0;
  for (let i = 0; i < values.length; i++) {
    const low = values[i]!.toLowerCase();
    lowered[i] = low;
    all[i] = i;
    starts[i] = at;
    at += low.length + 1;
    if ((i + 1) % UNIT === 0) {
      pieces.push(lowered.slice(i + 1 - UNIT, i + 1).join("\n") + "\n");
      yield;
    }
  }
  starts[values.length] = at;
  const rest = values.length % UNIT;
  if (rest > 0) pieces.push(lowered.slice(values.length - rest).join("\n") + "\n");
  // Joined here, while idle, into one flat text, rather than at the first search.
  const joined = pieces.join("");
  return { values, lowered, all, joined, starts };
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

/**
 * The column's values when they are worked out, or when the table is small enough to work
 * them out at once (a few milliseconds); else null, and `hurryColumnValues` brings them.
 */
export function readyColumnValues(table: Table, column: number): ColumnValues | null {
  const found = entry(table, column);
  if (found.result) return found.result;
  return table.length <= AT_ONCE_ROWS ? columnValues(table, column) : null;
}

/** Rows up to which a column is worked out at once when its menu opens. */
const AT_ONCE_ROWS = 20_000;

/** How long one idle slice may run, in milliseconds: half a frame. */
const SLICE_MS = 8;

/**
 * How long one slice may run for a column whose open menu waits for it: most of the time
 * goes to it, yet a key typed meanwhile waits no more than a few frames.
 */
const HURRY_MS = 40;

/** Columns that open menus wait for; while there are any, idle slices leave them the time. */
let hurried = 0;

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
    if (hurried > 0) {
      schedule(slice);
      return;
    }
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
 * Works out one column, which a menu shows as soon as it is done, in long slices after each
 * frame, before any other column. `done` runs once it is; the returned function gives up
 * (the menu closed).
 */
export function hurryColumnValues(
  table: Table,
  column: number,
  done: () => void,
  schedule: (run: () => void) => void = afterNextFrame,
  now: () => number = () => performance.now(),
): () => void {
  const found = entry(table, column);
  let active = true;
  hurried++;
  const end = () => {
    if (active) hurried--;
    active = false;
  };
  const slice = () => {
    if (!active) return;
    const until = now() + HURRY_MS;
    while (!step(found)) {
      if (now() >= until) {
        schedule(slice);
        return;
      }
    }
    end();
    done();
  };
  schedule(slice);
  return end;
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
  // A few values left: testing each is quicker than searching the whole text. Either way
  // gives the same answer, as every value that contains the longer text is in `within`.
  if (from.length * FEW_VALUES < column.all.length) {
    const found = new Int32Array(from.length);
    let count = 0;
    const lowered = column.lowered;
    for (let i = 0; i < from.length; i++) {
      const at = from[i]!;
      if (lowered[at]!.includes(needle)) found[count++] = at;
    }
    return found.slice(0, count);
  }
  return searchJoined(column, needle);
}

/** Values left under which each is tested alone: a fraction of the column (1/n). */
const FEW_VALUES = 8;

/**
 * Every value whose lower-case form contains `needle`, by searching the joined text. A hit
 * that runs past its value's end spans the line feed into the next value (or a line feed
 * of the value itself, which may hold one) and is no match; the search goes on from the
 * next value, since any later hit inside the same value would end later still.
 */
function searchJoined(column: ColumnValues, needle: string): Int32Array {
  const { joined, starts } = column;
  const found = new Int32Array(column.all.length);
  let count = 0;
  let value = 0;
  let hit = joined.indexOf(needle);
  while (hit !== -1) {
    while (starts[value + 1]! <= hit) value++;
    const next = starts[value + 1]!;
    if (hit + needle.length < next) found[count++] = value;
    hit = joined.indexOf(needle, next);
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
