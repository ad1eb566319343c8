// The Code view's own Python text for a document. It is a view for reading and editing, not
// the program that Play and Export run (the backend writes that one with other rules), and
// read.ts turns it back into actions line by line.
import type { Action, AutomationScript, JsonValue } from "../catalog";
import { getOperation } from "../catalog";
import { escapeText, valueText } from "../values";
import { scanLines } from "./pylines";

export const INDENT = "    ";

/** The operations whose presence at the top level brings in the pandas import. */
const PANDAS_TYPES = new Set(["read_csv", "read_excel", "loop_rows", "loop_columns"]);

/** Field kinds whose values are written inside quotes and therefore escaped. */
const ESCAPED_KINDS = new Set(["text", "textarea", "file"]);

export const SCAFFOLD = {
  shebang: "#!/usr/bin/env python3",
  docQuotes: '"""',
  imports: [
    "import time",
    "import pyperclip",
    "from pevrin_windows import inputs, mouse, keyboard",
  ],
  pandasImport: "import pandas as pd",
  main: "def main():",
  mainDoc: '"""Main automation script"""',
  guard: 'if __name__ == "__main__":',
  callMain: "main()",
} as const;

export const CLIPBOARD_NOTE = "# Copy to clipboard and paste (instant)";
export const PASTE_KEY = "keyboard.press('ctrl+v')";
export const UNKNOWN_PREFIX = "# Unknown operation: ";
export const EMPTY_BODY = "pass  # Add actions here";

/** The line an empty loop body holds, per loop operation. */
export const EMPTY_BODIES: Record<string, string> = {
  loop: EMPTY_BODY,
  loop_rows: EMPTY_BODY + " - use {column_name} to reference columns",
  loop_columns: EMPTY_BODY + " - use {col} for column name",
};

/** Escapes text for the double-quoted f-string of the clipboard form. */
export function escapeFString(text: string): string {
  return text.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n");
}

// Only a missing value takes the default: a 0 or false the user set is written as it is, so
// that a wait of 0 reads back as 0 and a loop of 0 iterations stays a loop that never runs.
function isUnset(value: JsonValue | undefined): boolean {
  return value === undefined || value === null || value === "";
}

/** The value as text, or the fallback when the value is absent or empty. */
function or(value: JsonValue | undefined, fallback: string): string {
  return isUnset(value) ? fallback : valueText(value);
}

/** True when Python-side the text would read as a number literal (the filter's unquoted form). */
export function readsAsNumber(text: string): boolean {
  return text.trim() !== "" && !Number.isNaN(Number(text));
}

const TEMPLATE_PLACEHOLDER = /\{(\w+)\}/g;

/**
 * The optional keyword arguments that stand right after a path in the save templates, written
 * as the backend writes them so the line stays valid Python.
 */
const KEYWORD_PLACEHOLDERS: Record<string, string> = {
  delimiter: "delimiter",
  sheet_name: "sheet_name",
};

/**
 * Fills a template in one pass, so a value that itself holds "{name}" is never substituted a
 * second time.
 */
function fillTemplate(action: Action, template: string, fieldKinds: Map<string, string>): string {
  return template.replace(TEMPLATE_PLACEHOLDER, (whole, name: string) => {
    const kind = fieldKinds.get(name);
    if (kind === undefined) return whole;
    const raw = isUnset(action[name]) ? "" : valueText(action[name]);
    const text = ESCAPED_KINDS.has(kind) ? escapeText(raw) : raw;
    const keyword = KEYWORD_PLACEHOLDERS[name];
    if (keyword !== undefined) {
      return raw === "" || (name === "delimiter" && raw === "auto") ? "" : `, ${keyword}='${text}'`;
    }
    return text;
  });
}

/** Inside a loop, "{name}" in typed text stands for the current row's cell. */
export function rowReferences(text: string): string {
  return text.replace(/\{([^}]+)\}/g, (whole, name: string) =>
    /^row\[['"]/.test(name) ? whole : `{row['${name}']}`,
  );
}

function typeTextLines(action: Action, depth: number): string[] {
  const raw = valueText(action.text);
  const text = depth > 1 ? rowReferences(raw) : raw;
  if (text.includes("{") && text.includes("}")) {
    return [CLIPBOARD_NOTE, `pyperclip.copy(f"${escapeFString(text)}")`, PASTE_KEY];
  }
  return [`keyboard.type('${escapeText(text)}', interval=${or(action.interval, "0.05")})`];
}

function filterLine(action: Action): string {
  const v = or(action.var_name, "df");
  const column = escapeText(valueText(action.column));
  const op = or(action.filter_operator, "==");
  const value = valueText(action.filter_value);
  if (op === "contains") {
    return `${v} = ${v}[${v}['${column}'].str.contains('${escapeText(value)}', na=False)]`;
  }
  const operand = readsAsNumber(value) ? value : `'${escapeText(value)}'`;
  return `${v} = ${v}[${v}['${column}'] ${op} ${operand}]`;
}

function readCsvLine(action: Action): string {
  let line = `${or(action.var_name, "df")} = pd.read_csv('${escapeText(valueText(action.file_path))}'`;
  const delimiter = action.delimiter;
  if (delimiter !== undefined && delimiter !== "auto") line += `, sep='${valueText(delimiter)}'`;
  const encoding = action.encoding;
  if (encoding !== undefined && encoding !== "auto") line += `, encoding='${valueText(encoding)}'`;
  return line + ")";
}

function readExcelLine(action: Action): string {
  let line = `${or(action.var_name, "df")} = pd.read_excel('${escapeText(valueText(action.file_path))}'`;
  const sheet = valueText(action.sheet_name);
  if (sheet !== "") line += `, sheet_name='${escapeText(sheet)}'`;
  return line + ")";
}

function loopHeader(action: Action): string {
  switch (action.type) {
    case "loop_rows":
      return `for index, row in ${or(action.var_name, "df")}.iterrows():`;
    case "loop_columns":
      return `for col in ${or(action.var_name, "df")}.columns:`;
    default:
      return `for i in range(${or(action.iterations, "1")}):`;
  }
}

function nestedActions(action: Action): Action[] {
  const nested = action.actions;
  return Array.isArray(nested) ? (nested as Action[]) : [];
}

function actionType(action: Action): string {
  return typeof action?.type === "string" ? action.type : valueText(action?.type);
}

/**
 * Custom code after the indent. Lines that continue a string literal are the string's own
 * text and stay as they are, blank ones too; other blank lines are dropped.
 */
function customLines(code: string, indent: string): string[] {
  const lines: string[] = [];
  for (const line of scanLines(code)) {
    if (line.inString) lines.push(line.raw);
    else if (!line.blank) lines.push(indent + line.raw);
  }
  return lines;
}

/** Where one action's lines are in a rendering: lines `start` up to `end`, at `depth`. */
export interface Span {
  action: Action;
  depth: number;
  start: number;
  end: number;
}

/** Appends one action's lines at a depth to `out`, and, given `spans`, where each action went. */
function emitAction(action: Action, depth: number, out: string[], spans?: Span[]): void {
  const start = out.length;
  const indent = INDENT.repeat(depth);
  const type = actionType(action);
  const operation = getOperation(type);
  const at = (lines: string[]) => {
    for (const line of lines) out.push(indent + line);
  };
  if (!operation) at([UNKNOWN_PREFIX + type]);
  else {
    switch (type) {
      case "click":
        at([
          `mouse.click(${or(action.x, "0")}, ${or(action.y, "0")}, button='${or(action.button, "left")}')`,
        ]);
        break;
      case "keypress":
        at([`keyboard.press('${escapeText(valueText(action.key))}')`]);
        break;
      case "typetext":
        at(typeTextLines(action, depth));
        break;
      case "wait":
        at([`time.sleep(${or(action.duration, "1")})`]);
        break;
      case "comment":
        at(
          valueText(action.text)
            .split("\n")
            .map((piece) => "# " + piece),
        );
        break;
      case "loop":
      case "loop_rows":
      case "loop_columns": {
        // A body whose steps write nothing (empty custom code) also gets the pass line: a
        // loop header alone is not Python.
        out.push(indent + loopHeader(action));
        const bodyStart = out.length;
        for (const nested of nestedActions(action)) emitAction(nested, depth + 1, out, spans);
        if (out.length === bodyStart) out.push(indent + INDENT + EMPTY_BODIES[type]);
        break;
      }
      case "read_csv":
        at([readCsvLine(action)]);
        break;
      case "read_excel":
        at([readExcelLine(action)]);
        break;
      case "filter":
        at([filterLine(action)]);
        break;
      case "custom":
        out.push(...customLines(valueText(action.code), indent));
        break;
      default:
        if (operation.codeTemplate) {
          const kinds = new Map(operation.fields.map((field) => [field.name, field.type]));
          at(fillTemplate(action, operation.codeTemplate, kinds).split("\n"));
        }
    }
  }
  spans?.push({ action, depth, start, end: out.length });
}

/** The lines of one action at a nesting depth (1 inside main), each with its indentation. */
export function renderAction(action: Action, depth: number): string[] {
  const out: string[] = [];
  emitAction(action, depth, out);
  return out;
}

/** The scaffolding lines before the steps: shebang, name block, imports, main's first lines. */
export function headerLines(script: AutomationScript): string[] {
  const actions = script.actions;
  if (!Array.isArray(actions)) throw new TypeError("the document's actions are not a list");
  const lines: string[] = [SCAFFOLD.shebang, SCAFFOLD.docQuotes, script.name];
  if (script.description) lines.push(script.description);
  lines.push(SCAFFOLD.docQuotes, "", ...SCAFFOLD.imports, "");
  if (actions.some((action) => PANDAS_TYPES.has(actionType(action)))) {
    lines.push(SCAFFOLD.pandasImport, "");
  }
  lines.push(SCAFFOLD.main, INDENT + SCAFFOLD.mainDoc);
  return lines;
}

/**
 * The steps' lines at depth 1 with, for every action at every depth, the lines it owns
 * (counted from the first step line).
 */
export function renderSteps(actions: Action[]): { lines: string[]; spans: Span[] } {
  const lines: string[] = [];
  const spans: Span[] = [];
  for (const action of actions) emitAction(action, 1, lines, spans);
  return { lines, spans };
}

/** The whole document as the view's Python text, ending with a line feed. */
export function renderScript(script: AutomationScript): string {
  const lines = headerLines(script);
  for (const action of script.actions) emitAction(action, 1, lines);
  lines.push("", SCAFFOLD.guard, INDENT + SCAFFOLD.callMain, "");
  return lines.join("\n");
}
