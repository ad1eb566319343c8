// Reads the Code view's text back into actions. Lines that still read exactly as the document
// the text was rendered from gave them come back as the very actions they were; every other
// line that render.ts writes for a step reads back as that step; the view's own scaffolding
// is skipped; indentation, counted as Python counts it, rebuilds the loops; any other
// statement, compound statements and multi-line expressions whole, becomes a "custom" step.
// Reading looks at each character a bounded number of times and keeps no recursion on the
// stack, so any text reads in time proportional to its length.
import type { Action, AutomationScript, JsonValue } from "../catalog";
import { createAction, getOperation, operations } from "../catalog";
import { parseColumns } from "../shared/fields";
import {
  CLIPBOARD_NOTE,
  EMPTY_BODY,
  PASTE_KEY,
  SCAFFOLD,
  UNKNOWN_PREFIX,
  headerLines,
  readsAsNumber,
  renderSteps,
  type Span,
} from "./render";
import { deepCopy } from "../store/operations";
import { type PyLine, dedent, scanLineList } from "./pylines";
import { LineRuns, SpanList, firstFrom, nearer } from "./spans";

/**
 * The deepest nesting of steps a document can hold: the backend reads a document only up to
 * a fixed depth of JSON, and each loop level takes two (its object and its action list).
 */
export const MAX_NESTING = 60;

/** Text that cannot become a document; `line` counts the code area's lines from 1. */
export class CodeReadError extends Error {
  constructor(
    message: string,
    readonly line: number,
  ) {
    super(message);
    this.name = "CodeReadError";
  }
}

/** A number as the view writes one: decimal, possibly signed, possibly with an exponent. */
const NUM = String.raw`-?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?`;
/** The inside of a single-quoted string whose quotes and backslashes are escaped. */
const SQ = String.raw`(?:[^'\\]|\\.)*`;
/** The inside of a double-quoted string. */
const DQ = String.raw`(?:[^"\\]|\\.)*`;

const CLICK = new RegExp(
  String.raw`^mouse\.click\((${NUM}),\s*(${NUM})(?:,\s*button=(['"])(\w+)\3)?(?:,\s*duration=(${NUM}))?\)$`,
);
const KEYPRESS = new RegExp(String.raw`^keyboard\.press\((?:'(${SQ})'|"(${DQ})")\)$`);
const TYPE = new RegExp(
  String.raw`^keyboard\.type\((?:'(${SQ})'|"(${DQ})")(?:,\s*interval=(${NUM}))?\)$`,
);
const SLEEP = new RegExp(String.raw`^time\.sleep\((${NUM})\)$`);
const CLIPBOARD_COPY = new RegExp(String.raw`^pyperclip\.copy\(f"(${DQ})"\)$`);
const RANGE_LOOP = new RegExp(String.raw`^for i in range\((${NUM})\):$`);
const ROWS_LOOP = /^for index, row in (.+)\.iterrows\(\):$/;
const COLUMNS_LOOP = /^for col in (.+)\.columns:$/;
// The readers and filters are matched after their variable name, which is everything before
// the first " = ": no pattern has to guess where a name ends, so none can backtrack.
const READ_CSV = new RegExp(
  String.raw`^pd\.read_csv\('(${SQ})'(?:, sep='([^']*)')?(?:, encoding='([^']*)')?\)$`,
);
const READ_EXCEL = new RegExp(String.raw`^pd\.read_excel\('(${SQ})'(?:, sheet_name='(${SQ})')?\)$`);
const FILTER_CONTAINS = new RegExp(
  String.raw`^(${SQ})'\]\.str\.contains\('(${SQ})', na=False\)\]$`,
);
const FILTER_COMPARE = new RegExp(String.raw`^(${SQ})'\] (==|!=|>=|<=|>|<) (.*)\]$`);
const QUOTED = new RegExp(String.raw`^'(${SQ})'$`);
const ROW_REFERENCE = /\{row\['([^}]*)'\]\}/g;

const SINGLE_QUOTE_ESCAPES: Record<string, string> = {
  "\\": "\\",
  "'": "'",
  '"': '"',
  n: "\n",
  r: "\r",
  t: "\t",
};
const FSTRING_ESCAPES: Record<string, string> = { "\\": "\\", '"': '"', n: "\n" };

function unescapeWith(text: string, table: Record<string, string>): string {
  return text.replace(/\\([\s\S])/g, (whole, char: string) => table[char] ?? whole);
}

/** Undoes the view's text escape; an escape the view never writes stays as it is. */
export function unescapeText(text: string): string {
  return unescapeWith(text, SINGLE_QUOTE_ESCAPES);
}

/** Inside a loop the view writes "{name}" as the row's cell; this gives the name back. */
export function undoRowReferences(text: string): string {
  return text.replace(ROW_REFERENCE, "{$1}");
}

const ESCAPED_KINDS = new Set(["text", "textarea", "file"]);
const SPECIAL_TYPES = new Set([
  "click",
  "keypress",
  "typetext",
  "wait",
  "comment",
  "custom",
  "loop",
  "loop_rows",
  "loop_columns",
  "read_csv",
  "read_excel",
  "filter",
]);

type TemplatePart =
  { literal: string } | { field: string; escaped: boolean; keyword: boolean; repeat: boolean };

interface TemplateReader {
  type: string;
  parts: TemplatePart[];
  fields: { name: string; escaped: boolean }[];
}

/**
 * A reader for each operation that the view writes through its template: the template's
 * literal text must match exactly, each placeholder captures its value, and a placeholder that
 * occurs twice must hold the same value both times.
 */
function templateReaders(): TemplateReader[] {
  const readers: TemplateReader[] = [];
  for (const operation of operations) {
    if (SPECIAL_TYPES.has(operation.id) || !operation.codeTemplate) continue;
    if (operation.codeTemplate.includes("\n")) continue;
    const kinds = new Map(operation.fields.map((field) => [field.name, field.type]));
    const seen = new Set<string>();
    const parts: TemplatePart[] = [];
    const literal = (text: string) => {
      if (text === "") return;
      const last = parts[parts.length - 1];
      if (last && "literal" in last) last.literal += text;
      else parts.push({ literal: text });
    };
    let last = 0;
    for (const match of operation.codeTemplate.matchAll(/\{(\w+)\}/g)) {
      const name = match[1] as string;
      literal(operation.codeTemplate.slice(last, match.index));
      last = match.index + match[0].length;
      const kind = kinds.get(name);
      if (kind === undefined) {
        literal(match[0]);
        continue;
      }
      parts.push({
        field: name,
        escaped: ESCAPED_KINDS.has(kind),
        keyword: name === "delimiter" || name === "sheet_name",
        repeat: seen.has(name),
      });
      seen.add(name);
    }
    literal(operation.codeTemplate.slice(last));
    readers.push({
      type: operation.id,
      parts,
      fields: [...seen].map((name) => ({ name, escaped: ESCAPED_KINDS.has(kinds.get(name)!) })),
    });
  }
  return readers;
}

/** Where the single-quoted string body starting at `from` ends (its closing quote), or -1. */
function quotedEnd(text: string, from: number): number {
  for (let i = from; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === "'") return i;
  }
  return -1;
}

/**
 * Matches a line against a template from left to right without going back: a placeholder
 * ends where the next literal text first occurs (an escaped one at its closing quote), so
 * each character is looked at a bounded number of times.
 */
function matchTemplate(reader: TemplateReader, text: string): Record<string, string> | null {
  const values: Record<string, string> = {};
  let pos = 0;
  const { parts } = reader;
  for (let k = 0; k < parts.length; k++) {
    const part = parts[k]!;
    if ("literal" in part) {
      if (!text.startsWith(part.literal, pos)) return null;
      pos += part.literal.length;
      continue;
    }
    if (part.repeat) {
      const value = values[part.field]!;
      if (!text.startsWith(value, pos)) return null;
      pos += value.length;
      continue;
    }
    if (part.keyword) {
      const prefix = `, ${part.field}='`;
      values[part.field] = "";
      if (!text.startsWith(prefix, pos)) continue;
      const end = quotedEnd(text, pos + prefix.length);
      if (end === -1) return null;
      values[part.field] = text.slice(pos + prefix.length, end);
      pos = end + 1;
      continue;
    }
    const next = parts[k + 1];
    let end: number;
    if (part.escaped && next && "literal" in next && next.literal.startsWith("'")) {
      end = quotedEnd(text, pos);
    } else if (next && "literal" in next) {
      end = text.indexOf(next.literal, pos);
    } else {
      end = text.length;
    }
    if (end === -1) return null;
    values[part.field] = text.slice(pos, end);
    pos = end;
  }
  return pos === text.length ? values : null;
}

const TEMPLATE_READERS = templateReaders();

/** A click's or key press's modifiers: the view writes none. */
function noModifiers(): JsonValue {
  return { ctrl: false, shift: false, alt: false, win: false };
}

class Reader {
  private readonly timestamp: number;

  constructor(now: number) {
    // Seconds since 1970 with millisecond precision, as recorded actions carry it.
    this.timestamp = Math.round(now) / 1000;
  }

  /** A new action of the operation with its defaults, then the values the line showed. */
  make(type: string, values: Record<string, JsonValue> = {}): Action {
    const action: Action = getOperation(type) ? createAction(type) : { type };
    Object.assign(action, values);
    action.timestamp = this.timestamp;
    return action;
  }

  /** The step a single line shows, or null when the line is not one of the view's step lines. */
  lineAction(text: string): Action | null {
    let m: RegExpMatchArray | null;
    if ((m = text.match(CLICK))) {
      return this.make("click", {
        x: Number(m[1]),
        y: Number(m[2]),
        button: m[4] ?? "left",
        duration: m[5] !== undefined ? Number(m[5]) : 0,
        modifiers: noModifiers(),
      });
    }
    if ((m = text.match(KEYPRESS))) {
      return this.make("keypress", {
        key: unescapeText(m[1] ?? m[2] ?? ""),
        duration: 0,
        modifiers: noModifiers(),
      });
    }
    if ((m = text.match(TYPE))) {
      return this.make("typetext", {
        text: unescapeText(m[1] ?? m[2] ?? ""),
        interval: m[3] !== undefined ? Number(m[3]) : 0.05,
      });
    }
    if ((m = text.match(SLEEP))) return this.make("wait", { duration: Number(m[1]) });
    const equals = text.indexOf(" = ");
    const name = equals > 0 ? text.slice(0, equals) : "";
    const value = text.slice(equals + 3);
    if (equals > 0 && (m = value.match(READ_CSV))) {
      return this.make("read_csv", {
        var_name: name,
        file_path: unescapeText(m[1]!),
        delimiter: m[2] ?? "auto",
        encoding: m[3] ?? "auto",
      });
    }
    if (equals > 0 && (m = value.match(READ_EXCEL))) {
      return this.make("read_excel", {
        var_name: name,
        file_path: unescapeText(m[1]!),
        sheet_name: unescapeText(m[2] ?? ""),
      });
    }
    const filterStart = `${name}[${name}['`;
    if (equals > 0 && value.startsWith(filterStart)) {
      const rest = value.slice(filterStart.length);
      if ((m = rest.match(FILTER_CONTAINS))) {
        return this.make("filter", {
          var_name: name,
          column: unescapeText(m[1]!),
          filter_operator: "contains",
          filter_value: unescapeText(m[2]!),
        });
      }
      if ((m = rest.match(FILTER_COMPARE))) {
        const operand = m[3]!;
        const quoted = operand.match(QUOTED);
        if (quoted || readsAsNumber(operand)) {
          return this.make("filter", {
            var_name: name,
            column: unescapeText(m[1]!),
            filter_operator: m[2]!,
            filter_value: quoted ? unescapeText(quoted[1]!) : operand,
          });
        }
      }
    }
    for (const reader of TEMPLATE_READERS) {
      const match = matchTemplate(reader, text);
      if (!match) continue;
      const values: Record<string, JsonValue> = {};
      for (const { name, escaped } of reader.fields) {
        const raw = match[name] ?? "";
        const value = escaped ? unescapeText(raw) : raw;
        values[name] = name === "columns" && value !== "" ? parseColumns(value) : value;
      }
      return this.make(reader.type, values);
    }
    return null;
  }
}

/** A statement's lines, or a comment line: lines `first` to `last` of the kept lines. */
interface Logical {
  first: number;
  last: number;
  /** Indentation as Python counts it; a comment shallower than the code after it takes that code's. */
  indent: number;
  text: string;
  comment: boolean;
}

interface Kept {
  raw: string;
  inString: boolean;
  /** The line's number in the code area, from 1. */
  number: number;
}

const IMPORT_LINES = new Set<string>([...SCAFFOLD.imports, SCAFFOLD.pandasImport]);
const OPENS_BLOCK = /:[ \t]*(?:#.*)?\r?$/;
const CLAUSE = /^(?:else|elif|except|finally)(?![\w])/;

/**
 * How many lines at the top are the name block: the lines the document writes there when the
 * text still starts with them, otherwise the first line of three double quotes up to the next
 * such line (the name and description are not read back, and may hold anything).
 */
function headerLength(lines: string[], original: AutomationScript | undefined): number {
  if (original && Array.isArray(original.actions)) {
    const header = headerLines(original).join("\n").split("\n");
    if (header.every((line, i) => lines[i] === line)) return header.length;
  }
  let i = 0;
  while (i < lines.length && lines[i]!.trim() === "") i++;
  if (lines[i]?.startsWith("#!")) i++;
  while (i < lines.length && lines[i]!.trim() === "") i++;
  if (lines[i] !== SCAFFOLD.docQuotes) return 0;
  for (let j = i + 1; j < lines.length; j++) {
    if (lines[j] === SCAFFOLD.docQuotes) return j + 1;
    if (lines[j] === SCAFFOLD.main) break;
  }
  return i + 1;
}

/** The statements of the text below the name block, the kept lines they are made of. */
function statements(scanned: PyLine[], offset: number): { kept: Kept[]; logicals: Logical[] } {
  const kept: Kept[] = [];
  const logicals: Logical[] = [];
  scanned.forEach((line, index) => {
    if (line.blank && !line.continues) return;
    const current = logicals[logicals.length - 1];
    kept.push({ raw: line.raw, inString: line.inString, number: offset + index + 1 });
    if (line.continues && current) {
      current.last = kept.length - 1;
      return;
    }
    logicals.push({
      first: kept.length - 1,
      last: kept.length - 1,
      indent: line.indent,
      text: line.text,
      comment: line.comment,
    });
  });
  return { kept, logicals };
}

/**
 * Drops the lines the view writes around the steps: the shebang, the imports, `def main():`
 * with its docstring, and the entry guard with its call. Gives back the remaining statements
 * and the indentation of the steps: the least indentation of the indented statements after
 * main (code more indented than that is part of a step), or of all when none is indented.
 */
function withoutScaffolding(
  kept: Kept[],
  logicals: Logical[],
  afterMain: boolean,
): { body: Logical[]; stepIndent: number } {
  const body: Logical[] = [];
  let stepIndent: number | null = null;
  const single = (line: Logical | undefined) => line !== undefined && line.first === line.last;
  for (let i = 0; i < logicals.length; i++) {
    const line = logicals[i]!;
    const top = line.indent === 0 && single(line);
    if (top && line.text === SCAFFOLD.main && kept[line.first]!.raw === SCAFFOLD.main) {
      afterMain = true;
      const next = logicals[i + 1];
      if (next && single(next) && next.indent > 0 && next.text === SCAFFOLD.mainDoc) i++;
      continue;
    }
    if (top && line.text === SCAFFOLD.guard) {
      const next = logicals[i + 1];
      if (next && single(next) && next.indent > 0 && next.text === SCAFFOLD.callMain) {
        i++;
        continue;
      }
    }
    if (top && (line.text.startsWith("#!") || IMPORT_LINES.has(line.text))) continue;
    if (afterMain && !line.comment && line.indent > 0) {
      if (stepIndent === null || line.indent < stepIndent) stepIndent = line.indent;
    }
    body.push(line);
  }
  if (stepIndent === null) {
    const least = body.reduce((min, line) => Math.min(min, line.indent), Infinity);
    stepIndent = body.length > 0 ? least : 0;
  }
  // A comment is placed by the code after it when it stands shallower than that code:
  // Python ignores a comment's indentation, so it cannot end a block.
  let nextCode = -1;
  for (let i = body.length - 1; i >= 0; i--) {
    const line = body[i]!;
    if (!line.comment) nextCode = line.indent;
    else if (line.indent < nextCode) line.indent = nextCode;
  }
  return { body, stepIndent };
}

interface Frame {
  /** The statements of the block: body[i] up to body[end]. */
  i: number;
  end: number;
  indent: number;
  depth: number;
  out: Action[];
}

/** Reads the statements of the code into actions, one block at a time, without recursion. */
class BlockReader {
  private readonly used = new Set<Span>();
  private readonly candidates = new Map<string, Span[]>();
  private readonly rendered: string[] = [];
  /** The numbers of lines the document's steps have, by their first line. */
  private readonly lengths = new Map<string, number[]>();
  /** The document's steps by the hash of their lines. */
  private readonly groups = new Map<number, SpanList>();
  /** The document's loops by their header line. */
  private readonly loops = new Map<string, SpanList>();
  private readonly runs = new LineRuns();
  private keptHashes: [Float64Array, Float64Array] = [new Float64Array(1), new Float64Array(1)];
  /** Kept line index minus rendered line index at the last step that came back unchanged. */
  private offset = 0;

  constructor(
    private readonly reader: Reader,
    private readonly kept: Kept[],
    private readonly body: Logical[],
    original: Action[] | undefined,
  ) {
    if (!original) return;
    const { lines, spans } = renderSteps(original);
    this.rendered = lines;
    for (const span of spans) {
      if (span.end === span.start) continue;
      const key = lines[span.start]!;
      const list = this.candidates.get(key);
      if (list) list.push(span);
      else this.candidates.set(key, [span]);
    }
    for (const list of this.candidates.values()) list.sort((a, b) => a.start - b.start);
    const renderedHashes = this.runs.prefixes(lines);
    this.keptHashes = this.runs.prefixes(kept.map((line) => line.raw));
    const lists: SpanList[] = [];
    const listOf = <K>(map: Map<K, SpanList>, key: K): SpanList => {
      let list = map.get(key);
      if (!list) {
        list = new SpanList();
        map.set(key, list);
        lists.push(list);
      }
      return list;
    };
    for (const span of spans) {
      if (span.end === span.start) continue;
      const key = lines[span.start]!;
      const count = span.end - span.start;
      const lengths = this.lengths.get(key);
      if (!lengths) this.lengths.set(key, [count]);
      else if (!lengths.includes(count)) lengths.push(count);
      listOf(this.groups, this.runs.hash(renderedHashes, span.start, span.end)).spans.push(span);
      if (Array.isArray(span.action.actions)) listOf(this.loops, key).spans.push(span);
    }
    for (const list of lists) list.seal();
  }

  /** The end of the step that starts with statement i: clauses, decorated lines, deeper lines. */
  private unitEnd(i: number, end: number, indent: number): number {
    const body = this.body;
    if (body[i]!.comment) return i + 1;
    let decorated = body[i]!.text.startsWith("@");
    // Deeper lines belong to a statement that opens a block; after any other they stand alone.
    let opens = this.opensBlock(body[i]!);
    let u = i + 1;
    while (u < end) {
      const line = body[u]!;
      if (line.indent > indent) {
        if (!opens) break;
        u++;
        continue;
      }
      if (line.indent < indent) break;
      if (line.comment) {
        let k = u;
        while (k < end && (body[k]!.comment || body[k]!.indent > indent)) k++;
        const next = body[k];
        if (k < end && next!.indent === indent && (decorated || CLAUSE.test(next!.text))) {
          u = k;
          continue;
        }
        break;
      }
      if (!decorated && !CLAUSE.test(line.text)) break;
      decorated = line.text.startsWith("@");
      opens = this.opensBlock(line);
      u++;
    }
    return u;
  }

  /** Whether the statement ends with a colon, as a compound statement's header does. */
  private opensBlock(line: Logical): boolean {
    return OPENS_BLOCK.test(this.kept[line.last]!.raw);
  }

  /** The block's kept-line index where statement k starts (the end of the block past the last). */
  private lineAt(k: number, end: number): number {
    return k < end ? this.body[k]!.first : this.body[end - 1]!.last + 1;
  }

  /**
   * Of the candidates the test accepts, the one nearest to where the document had the lines
   * now at kept line `start`: of steps that look alike, the one in the same place.
   */
  private nearest(
    list: Span[],
    start: number,
    test: (span: Span) => number,
  ): [Span, number] | null {
    const expected = start - this.offset;
    const low = firstFrom(list, expected);
    let best: [Span, number] | null = null;
    let distance = Infinity;
    for (let j = low; j < list.length && list[j]!.start - expected < distance; j++) {
      const result = this.used.has(list[j]!) ? -1 : test(list[j]!);
      if (result === -1) continue;
      best = [list[j]!, result];
      distance = list[j]!.start - expected;
      break;
    }
    for (let j = low - 1; j >= 0 && expected - list[j]!.start < distance; j--) {
      const result = this.used.has(list[j]!) ? -1 : test(list[j]!);
      if (result === -1) continue;
      best = [list[j]!, result];
      break;
    }
    if (best) this.take(best[0], start);
    return best;
  }

  /**
   * An action of the document the text came from whose lines stand unchanged at statement i
   * and cover whole steps; it comes back as it was. Gives the statement after it, or -1.
   */
  private unchanged(frame: Frame): number {
    const { i, end, indent } = frame;
    const start = this.body[i]!.first;
    const lengths = this.lengths.get(this.kept[start]!.raw);
    if (!lengths) return -1;
    const stop = this.lineAt(end, end);
    const expected = start - this.offset;
    // Steps with the same lines read the same, so each length is tried once, and of its
    // unused steps with these very lines the nearest on either side is the candidate.
    let after: Span | undefined;
    let before: Span | undefined;
    let afterNext = -1;
    let beforeNext = -1;
    let afterCount = 0;
    let beforeCount = 0;
    for (const count of lengths) {
      if (start + count > stop) continue;
      const list = this.groups.get(this.runs.hash(this.keptHashes, start, start + count));
      if (!list) continue;
      const [first, last] = list.around(expected, this.used);
      if (!first && !last) continue;
      const next = this.stepsEnd(i, end, indent, start + count);
      if (next === -1) continue;
      if (first && (!after || first.start < after.start)) {
        after = first;
        afterNext = next;
        afterCount = count;
      }
      if (last && (!before || last.start > before.start)) {
        before = last;
        beforeNext = next;
        beforeCount = count;
      }
    }
    const found = nearer(expected, after, before);
    if (!found) return -1;
    const [next, count] = found === after ? [afterNext, afterCount] : [beforeNext, beforeCount];
    // Lines that only share their hash with a step's lines are left to the search that
    // compares the lines themselves.
    if (found.end - found.start !== count || !this.sameLines(start, found)) {
      return this.unchangedByScan(frame);
    }
    this.take(found, start);
    frame.out.push(deepCopy(found.action));
    return next;
  }

  /**
   * The statement after the steps that lines `start` up to `stop` of the block hold, when
   * those lines end where a step ends; otherwise -1.
   */
  private stepsEnd(i: number, end: number, indent: number, stop: number): number {
    let k = i;
    while (k < end && this.body[k]!.first < stop) k = this.unitEnd(k, end, indent);
    return this.lineAt(k, end) === stop ? k : -1;
  }

  private sameLines(start: number, span: Span): boolean {
    for (let n = 0; n < span.end - span.start; n++) {
      if (this.kept[start + n]!.raw !== this.rendered[span.start + n]) return false;
    }
    return true;
  }

  private take(span: Span, start: number): void {
    this.used.add(span);
    this.offset = start - span.start;
  }

  /**
   * The same search one candidate after another, for the rare text whose lines share a hash
   * with a step they are not.
   */
  private unchangedByScan(frame: Frame): number {
    const { i, end, indent } = frame;
    const start = this.body[i]!.first;
    const list = this.candidates.get(this.kept[start]!.raw)!;
    const stop = this.lineAt(end, end);
    const found = this.nearest(list, start, (span) => {
      const count = span.end - span.start;
      if (start + count > stop || !this.sameLines(start, span)) return -1;
      return this.stepsEnd(i, end, indent, start + count);
    });
    if (!found) return -1;
    frame.out.push(deepCopy(found[0].action));
    return found[1];
  }

  /** The loop of the document whose header line this is, without its steps, or a new one. */
  private loopBase(i: number, text: string): Action | null {
    const loop = loopAction(this.reader, text);
    if (!loop) return null;
    const start = this.body[i]!.first;
    const list = this.loops.get(this.kept[start]!.raw);
    if (!list) return loop;
    const expected = start - this.offset;
    const found = nearer(expected, ...list.around(expected, this.used));
    if (!found) return loop;
    this.take(found, start);
    return deepCopy({ ...found.action, actions: [] });
  }

  /** Custom code of statements i up to u, the block's indentation taken off. */
  private custom(i: number, u: number, indent: number): Action {
    const lines: string[] = [];
    for (let k = i; k < u; k++) {
      for (let n = this.body[k]!.first; n <= this.body[k]!.last; n++) {
        const line = this.kept[n]!;
        lines.push(line.inString ? line.raw : dedent(line.raw, indent).trimEnd());
      }
    }
    return this.reader.make("custom", { code: lines.join("\n") });
  }

  private isStepComment(k: number, end: number, indent: number): boolean {
    const line = this.body[k];
    if (k >= end || !line || !line.comment || line.indent !== indent) return false;
    if (line.text === CLIPBOARD_NOTE) return false;
    if (line.text.startsWith(UNKNOWN_PREFIX)) return false;
    return !this.candidates.has(this.kept[line.first]!.raw);
  }

  read(stepIndent: number): Action[] {
    const body = this.body;
    const result: Action[] = [];
    const stack: Frame[] = [{ i: 0, end: body.length, indent: stepIndent, depth: 1, out: result }];
    while (stack.length > 0) {
      const frame = stack[stack.length - 1]!;
      const { i, end, indent, depth, out } = frame;
      if (i >= end) {
        stack.pop();
        continue;
      }
      const line = body[i]!;

      const next = this.unchanged(frame);
      if (next !== -1) {
        frame.i = next;
        continue;
      }

      if (line.indent > indent) {
        // Indented lines that no step above can take: custom code, indentation kept.
        let j = i + 1;
        while (j < end && body[j]!.indent > indent) j++;
        out.push(this.custom(i, j, indent));
        frame.i = j;
        continue;
      }

      if (line.comment) {
        frame.i = this.comment(frame);
        continue;
      }

      const u = this.unitEnd(i, end, indent);
      const simple = line.first === line.last;
      let onlyDeeper = true;
      for (let k = i + 1; k < u && onlyDeeper; k++) onlyDeeper = body[k]!.indent > indent;
      const loop = simple && onlyDeeper ? this.loopBase(i, line.text) : null;
      if (loop) {
        frame.i = u;
        loop.actions = [];
        out.push(loop);
        const first = body[i + 1];
        const onlyPass =
          u === i + 2 && first!.first === first!.last && first!.text.startsWith(EMPTY_BODY);
        if (u === i + 1 || onlyPass) continue;
        if (depth + 1 > MAX_NESTING) {
          throw new CodeReadError(
            `Steps nest more than ${MAX_NESTING} levels deep at line ${this.kept[first!.first]!.number}`,
            this.kept[first!.first]!.number,
          );
        }
        const code = body.slice(i + 1, u).find((inner) => !inner.comment) ?? first!;
        stack.push({
          i: i + 1,
          end: u,
          indent: code.indent,
          depth: depth + 1,
          out: loop.actions as Action[],
        });
        continue;
      }

      const step = simple && u === i + 1 ? this.reader.lineAction(line.text) : null;
      out.push(step ?? this.custom(i, u, indent));
      frame.i = u;
    }
    return result;
  }

  /** A comment statement: the clipboard form, an unknown operation, or comment lines. */
  private comment(frame: Frame): number {
    const { i, end, indent, depth, out } = frame;
    const body = this.body;
    const text = body[i]!.text;
    const copyLine = body[i + 1];
    const pasteLine = body[i + 2];
    const copy = copyLine && i + 1 < end ? copyLine.text.match(CLIPBOARD_COPY) : null;
    if (
      text === CLIPBOARD_NOTE &&
      copy &&
      copyLine!.indent === indent &&
      copyLine!.first === copyLine!.last &&
      i + 2 < end &&
      pasteLine!.text === PASTE_KEY &&
      pasteLine!.indent === indent
    ) {
      const typed = unescapeWith(copy[1]!, FSTRING_ESCAPES);
      out.push(
        this.reader.make("typetext", { text: depth > 1 ? undoRowReferences(typed) : typed }),
      );
      return i + 3;
    }
    if (text.startsWith(UNKNOWN_PREFIX)) {
      const type = text.slice(UNKNOWN_PREFIX.length);
      if (type !== "" && !getOperation(type)) {
        out.push(this.reader.make(type));
        return i + 1;
      }
    }
    // Consecutive comment lines are the lines of one comment.
    const pieces = [commentText(this.kept[body[i]!.first]!.raw)];
    let k = i + 1;
    while (this.isStepComment(k, end, indent)) {
      pieces.push(commentText(this.kept[body[k]!.first]!.raw));
      k++;
    }
    out.push(this.reader.make("comment", { text: pieces.join("\n") }));
    return k;
  }
}

/** A comment line's text: after the "#" and one blank. */
function commentText(raw: string): string {
  const line = raw.trimStart();
  return line.startsWith("# ") ? line.slice(2) : line.slice(1);
}

function loopAction(reader: Reader, text: string): Action | null {
  let m: RegExpMatchArray | null;
  if ((m = text.match(RANGE_LOOP))) return reader.make("loop", { iterations: Number(m[1]) });
  if ((m = text.match(ROWS_LOOP))) return reader.make("loop_rows", { var_name: m[1]! });
  if ((m = text.match(COLUMNS_LOOP))) return reader.make("loop_columns", { var_name: m[1]! });
  return null;
}

/**
 * The actions that a Code view text describes. `now` (milliseconds since 1970) stamps every
 * action that is read anew. Given the document the text was rendered from, the steps whose
 * lines the user left as they were come back as exactly those actions. Throws CodeReadError
 * for text whose steps nest deeper than a document can hold.
 */
export function readCode(
  code: string,
  now: number = Date.now(),
  original?: AutomationScript,
): Action[] {
  const lines = code.split("\n");
  const header = headerLength(lines, original);
  const matchedHeader = original !== undefined && header > 0 && lines[header - 1] === INDENT_DOC;
  const { kept, logicals } = statements(scanLineList(lines.slice(header)), header);
  const { body, stepIndent } = withoutScaffolding(kept, logicals, matchedHeader);
  const actions = Array.isArray(original?.actions) ? original.actions : undefined;
  return new BlockReader(new Reader(now), kept, body, actions).read(stepIndent);
}

const INDENT_DOC = "    " + SCAFFOLD.mainDoc;
