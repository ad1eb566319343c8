// Reads the Code view's text back into actions. Every line that render.ts writes for a step
// reads back as that step; the view's own scaffolding is skipped; indentation rebuilds the
// loops; any other line becomes a "custom" step, so reading never fails and loses no code.
import type { Action, JsonValue } from "../catalog";
import { createAction, getOperation, operations } from "../catalog";
import { parseColumns } from "../editor/fields";
import {
  CLIPBOARD_NOTE,
  EMPTY_BODY,
  PASTE_KEY,
  SCAFFOLD,
  UNKNOWN_PREFIX,
  readsAsNumber,
} from "./render";

interface Line {
  /** Leading white space, counted in characters. */
  indent: number;
  /** The line without its trailing white space. */
  raw: string;
  /** The line without the white space at either end. */
  text: string;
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
const READ_CSV = new RegExp(
  String.raw`^(.+?) = pd\.read_csv\('(${SQ})'(?:, sep='([^']*)')?(?:, encoding='([^']*)')?\)$`,
);
const READ_EXCEL = new RegExp(
  String.raw`^(.+?) = pd\.read_excel\('(${SQ})'(?:, sheet_name='(${SQ})')?\)$`,
);
const FILTER_CONTAINS = new RegExp(
  String.raw`^(.+?) = \1\[\1\['(${SQ})'\]\.str\.contains\('(${SQ})', na=False\)\]$`,
);
const FILTER_COMPARE = new RegExp(
  String.raw`^(.+?) = \1\[\1\['(${SQ})'\] (==|!=|>=|<=|>|<) (.*)\]$`,
);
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

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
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

interface TemplateReader {
  type: string;
  pattern: RegExp;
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
    let source = "";
    let last = 0;
    for (const match of operation.codeTemplate.matchAll(/\{(\w+)\}/g)) {
      const name = match[1] as string;
      source += escapeRegExp(operation.codeTemplate.slice(last, match.index));
      last = match.index + match[0].length;
      const kind = kinds.get(name);
      if (kind === undefined) {
        source += escapeRegExp(match[0]);
        continue;
      }
      const escaped = ESCAPED_KINDS.has(kind);
      const value = escaped ? SQ : ".*?";
      if (seen.has(name)) {
        source += `\\k<${name}>`;
      } else if (name === "delimiter" || name === "sheet_name") {
        source += `(?:, ${name}='(?<${name}>${escaped ? SQ : "[^']*"})')?`;
      } else {
        source += `(?<${name}>${value})`;
      }
      seen.add(name);
    }
    source += escapeRegExp(operation.codeTemplate.slice(last));
    readers.push({
      type: operation.id,
      pattern: new RegExp(`^${source}$`),
      fields: [...seen].map((name) => ({ name, escaped: ESCAPED_KINDS.has(kinds.get(name)!) })),
    });
  }
  return readers;
}

const TEMPLATE_READERS = templateReaders();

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

  private inputAction(type: "click" | "keypress", values: Record<string, JsonValue>): Action {
    return this.make(type, {
      ...values,
      duration: type === "click" ? (values.duration ?? 0) : 0,
      modifiers: { ctrl: false, shift: false, alt: false, win: false },
    });
  }

  /** The step a single line shows, or null when the line is not one of the view's step lines. */
  lineAction(text: string): Action | null {
    let m: RegExpMatchArray | null;
    if ((m = text.match(CLICK))) {
      return this.inputAction("click", {
        x: Number(m[1]),
        y: Number(m[2]),
        button: m[4] ?? "left",
        ...(m[5] !== undefined ? { duration: Number(m[5]) } : {}),
      });
    }
    if ((m = text.match(KEYPRESS))) {
      return this.inputAction("keypress", { key: unescapeText(m[1] ?? m[2] ?? "") });
    }
    if ((m = text.match(TYPE))) {
      return this.make("typetext", {
        text: unescapeText(m[1] ?? m[2] ?? ""),
        interval: m[3] !== undefined ? Number(m[3]) : 0.05,
      });
    }
    if ((m = text.match(SLEEP))) return this.make("wait", { duration: Number(m[1]) });
    if ((m = text.match(READ_CSV))) {
      return this.make("read_csv", {
        var_name: m[1]!,
        file_path: unescapeText(m[2]!),
        delimiter: m[3] ?? "auto",
        encoding: m[4] ?? "auto",
      });
    }
    if ((m = text.match(READ_EXCEL))) {
      return this.make("read_excel", {
        var_name: m[1]!,
        file_path: unescapeText(m[2]!),
        sheet_name: unescapeText(m[3] ?? ""),
      });
    }
    if ((m = text.match(FILTER_CONTAINS))) {
      return this.make("filter", {
        var_name: m[1]!,
        column: unescapeText(m[2]!),
        filter_operator: "contains",
        filter_value: unescapeText(m[3]!),
      });
    }
    if ((m = text.match(FILTER_COMPARE))) {
      const operand = m[4]!;
      const quoted = operand.match(QUOTED);
      if (quoted || readsAsNumber(operand)) {
        return this.make("filter", {
          var_name: m[1]!,
          column: unescapeText(m[2]!),
          filter_operator: m[3]!,
          filter_value: quoted ? unescapeText(quoted[1]!) : operand,
        });
      }
    }
    for (const reader of TEMPLATE_READERS) {
      const match = text.match(reader.pattern);
      if (!match) continue;
      const values: Record<string, JsonValue> = {};
      for (const { name, escaped } of reader.fields) {
        const raw = match.groups?.[name] ?? "";
        const value = escaped ? unescapeText(raw) : raw;
        values[name] = name === "columns" && value !== "" ? parseColumns(value) : value;
      }
      return this.make(reader.type, values);
    }
    return null;
  }
}

function toLines(code: string): Line[] {
  const lines: Line[] = [];
  for (const line of code.split("\n")) {
    const raw = line.trimEnd();
    const text = raw.trimStart();
    if (text === "") continue;
    lines.push({ indent: raw.length - text.length, raw, text });
  }
  return lines;
}

const IMPORT_LINES = new Set<string>([...SCAFFOLD.imports, SCAFFOLD.pandasImport]);

/**
 * Drops the lines the view writes around the steps: the shebang, the name and description
 * block, the imports, `def main():` with its docstring, and the entry guard with its call.
 * Gives back the remaining lines and the indentation of the steps: the least indentation of
 * the indented lines after main (code more indented than that is part of a step), or of all
 * the lines when none is indented after main.
 */
function withoutScaffolding(lines: Line[]): { body: Line[]; stepIndent: number } {
  const body: Line[] = [];
  let inHeader = true;
  let stepIndent: number | null = null;
  const deepen = (indent: number) => {
    if (indent > 0 && (stepIndent === null || indent < stepIndent)) stepIndent = indent;
  };
  let afterMain = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    const top = line.indent === 0;
    if (top && line.text === SCAFFOLD.main) {
      inHeader = false;
      afterMain = true;
      const next = lines[i + 1];
      if (next && next.indent > 0 && next.text === SCAFFOLD.mainDoc) i++;
      continue;
    }
    if (top && line.text === SCAFFOLD.guard) {
      const next = lines[i + 1];
      if (next && next.indent > 0 && next.text === SCAFFOLD.callMain) i++;
      continue;
    }
    if (top && (line.text.startsWith("#!") || IMPORT_LINES.has(line.text))) continue;
    if (inHeader && top && line.text === SCAFFOLD.docQuotes) {
      // The name and description block; a block that never closes before main skips only
      // its opening line, so a broken header cannot swallow the steps.
      const close = lines.findIndex(
        (other, j) => j > i && (other.text === SCAFFOLD.docQuotes || other.text === SCAFFOLD.main),
      );
      if (close !== -1 && lines[close]!.text === SCAFFOLD.docQuotes) i = close;
      continue;
    }
    if (afterMain) deepen(line.indent);
    body.push(line);
  }
  if (stepIndent === null) {
    const least = body.reduce((min, line) => Math.min(min, line.indent), Infinity);
    return { body, stepIndent: body.length > 0 ? least : 0 };
  }
  return { body, stepIndent };
}

/**
 * Reads the lines of one block. A line no deeper than `blockIndent` starts a step; deeper
 * lines belong to the step above them: a loop's body, or more lines of custom code.
 */
function readBlock(reader: Reader, lines: Line[], blockIndent: number, depth: number): Action[] {
  const actions: Action[] = [];
  const startsStep = (line: Line | undefined) => line !== undefined && line.indent <= blockIndent;
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    const text = line.text;

    // Lines deeper than the block that follow this one.
    let end = i + 1;
    while (end < lines.length && !startsStep(lines[end])) end++;
    const deeper = lines.slice(i + 1, end);

    if (!startsStep(line)) {
      // Indented lines that no step above can take: custom code, indentation kept.
      const code = [line, ...deeper].map((more) => more.raw.slice(blockIndent)).join("\n");
      actions.push(reader.make("custom", { code }));
      i = end;
      continue;
    }

    const loop = loopAction(reader, text);
    if (loop) {
      const onlyPass = deeper.length === 1 && deeper[0]!.text.startsWith(EMPTY_BODY);
      loop.actions =
        deeper.length === 0 || onlyPass
          ? []
          : readBlock(reader, deeper, deeper[0]!.indent, depth + 1);
      actions.push(loop);
      i = end;
      continue;
    }

    const copy = lines[i + 1]?.text.match(CLIPBOARD_COPY);
    if (
      text === CLIPBOARD_NOTE &&
      copy &&
      startsStep(lines[i + 1]) &&
      lines[i + 2]?.text === PASTE_KEY &&
      startsStep(lines[i + 2])
    ) {
      const typed = unescapeWith(copy[1]!, FSTRING_ESCAPES);
      actions.push(reader.make("typetext", { text: depth > 1 ? undoRowReferences(typed) : typed }));
      i += 3;
      continue;
    }

    if (text.startsWith(UNKNOWN_PREFIX)) {
      const type = text.slice(UNKNOWN_PREFIX.length);
      if (type !== "" && !getOperation(type)) {
        actions.push(reader.make(type));
        i++;
        continue;
      }
    }

    if (text.startsWith("#")) {
      // Consecutive comment lines are the lines of one comment.
      const pieces = [commentText(line.raw.slice(line.indent))];
      let next = i + 1;
      while (next < lines.length && startsStep(lines[next]) && isPlainComment(lines, next)) {
        pieces.push(commentText(lines[next]!.raw.slice(lines[next]!.indent)));
        next++;
      }
      actions.push(reader.make("comment", { text: pieces.join("\n") }));
      i = next;
      continue;
    }

    const step = reader.lineAction(text);
    if (step) {
      actions.push(step);
      i++;
      continue;
    }

    // Custom code keeps the lines indented under it, with their indentation.
    const code = [text, ...deeper.map((more) => more.raw.slice(blockIndent))].join("\n");
    actions.push(reader.make("custom", { code }));
    i = end;
  }
  return actions;
}

function commentText(line: string): string {
  return line.startsWith("# ") ? line.slice(2) : line.slice(1);
}

/** A comment line that is not the start of the clipboard form nor an unknown-operation line. */
function isPlainComment(lines: Line[], index: number): boolean {
  const text = lines[index]!.text;
  if (!text.startsWith("#")) return false;
  if (text === CLIPBOARD_NOTE && CLIPBOARD_COPY.test(lines[index + 1]?.text ?? "")) return false;
  if (text.startsWith(UNKNOWN_PREFIX)) {
    const type = text.slice(UNKNOWN_PREFIX.length);
    if (type !== "" && !getOperation(type)) return false;
  }
  return true;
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
 * action's timestamp.
 */
export function readCode(code: string, now: number = Date.now()): Action[] {
  const { body, stepIndent } = withoutScaffolding(toLines(code));
  return readBlock(new Reader(now), body, stepIndent, 1);
}
