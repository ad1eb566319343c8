// Finding the document's own steps again in an edited text, in time that does not grow with
// how many steps look alike: runs of lines compare by a hash of the lines, and steps already
// found drop out of the search for good instead of being stepped over again and again.
import type { Span } from "./render";

// Two polynomial hashes modulo primes below 2^26: every product stays below 2^53, so plain
// numbers hold them exactly. A match of the hashes is still checked line by line.
const P1 = 67108859;
const P2 = 67108837;
const BASE1 = 1000003;
const BASE2 = 999983;

/** Hashes of runs of lines, the lines of every text given to one instance numbered alike. */
export class LineRuns {
  private readonly ids = new Map<string, number>();
  private readonly powers1: number[] = [1];
  private readonly powers2: number[] = [1];

  /** The prefix hashes of the lines, for `hash`. */
  prefixes(lines: readonly string[]): [Float64Array, Float64Array] {
    const h1 = new Float64Array(lines.length + 1);
    const h2 = new Float64Array(lines.length + 1);
    for (let i = 0; i < lines.length; i++) {
      const line = lines[i]!;
      let id = this.ids.get(line);
      if (id === undefined) {
        id = this.ids.size + 1;
        this.ids.set(line, id);
      }
      h1[i + 1] = (h1[i]! * BASE1 + id) % P1;
      h2[i + 1] = (h2[i]! * BASE2 + id) % P2;
    }
    while (this.powers1.length <= lines.length) {
      this.powers1.push((this.powers1[this.powers1.length - 1]! * BASE1) % P1);
      this.powers2.push((this.powers2[this.powers2.length - 1]! * BASE2) % P2);
    }
    return [h1, h2];
  }

  /** The hash of lines `from` up to `to` of the lines the prefixes were made from. */
  hash([h1, h2]: [Float64Array, Float64Array], from: number, to: number): number {
    const a = (((h1[to]! - ((h1[from]! * this.powers1[to - from]!) % P1)) % P1) + P1) % P1;
    const b = (((h2[to]! - ((h2[from]! * this.powers2[to - from]!) % P2)) % P2) + P2) % P2;
    return a * P2 + b;
  }
}

/**
 * Spans in the order of their lines, from which the used ones drop out: each index remembers
 * how far the used ones next to it reach, so a used span is stepped over a bounded number of
 * times however often the list is searched.
 */
export class SpanList {
  readonly spans: Span[] = [];
  // Most lists hold one span; only longer ones get the reach of the used ones.
  private right: number[] | undefined;
  private left: number[] | undefined;

  /** Sorts the spans by their first line; call once, after the last push. */
  seal(): void {
    if (this.spans.length < 2) return;
    this.spans.sort((a, b) => a.start - b.start);
    this.right = this.spans.map((_, i) => i);
    this.left = this.spans.map((_, i) => i);
  }

  /**
   * Of the spans not in `used`, the first that starts at line `line` or after it, and the
   * last that starts before it.
   */
  around(line: number, used: ReadonlySet<Span>): [Span | undefined, Span | undefined] {
    const spans = this.spans;
    if (spans.length < 2) {
      const only = spans[0];
      if (!only || used.has(only)) return [undefined, undefined];
      return only.start < line ? [undefined, only] : [only, undefined];
    }
    const low = firstFrom(spans, line);
    return [spans[this.freeFrom(low, used)], spans[this.freeBefore(low - 1, used)]];
  }

  private freeFrom(j: number, used: ReadonlySet<Span>): number {
    const spans = this.spans;
    const right = this.right!;
    let free = j;
    while (free < spans.length && used.has(spans[free]!)) free = Math.max(right[free]!, free + 1);
    for (let k = j; k < free;) {
      const next = Math.max(right[k]!, k + 1);
      right[k] = free;
      k = next;
    }
    return free;
  }

  private freeBefore(j: number, used: ReadonlySet<Span>): number {
    const spans = this.spans;
    const left = this.left!;
    let free = j;
    while (free >= 0 && used.has(spans[free]!)) free = Math.min(left[free]!, free - 1);
    for (let k = j; k > free;) {
      const next = Math.min(left[k]!, k - 1);
      left[k] = free;
      k = next;
    }
    return free;
  }
}

/** The index of the first of the spans (in the order of their lines) at line `line` or after. */
export function firstFrom(spans: readonly Span[], line: number): number {
  let low = 0;
  let high = spans.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (spans[middle]!.start < line) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Of a span at or after `line` and one before it, the nearer; the later one when as near. */
export function nearer(
  line: number,
  after: Span | undefined,
  before: Span | undefined,
): Span | undefined {
  if (before && (!after || line - before.start < after.start - line)) return before;
  return after;
}
