// Pure rules of the field editors: how the "columns" field reads and toggles its list, which
// file dialog a file field opens with which filters, and which fields get which side buttons.
import type { Action, JsonValue, OperationField } from "../catalog";
import { getOperation } from "../catalog";
import type { FileFilter } from "../client";
import { fieldText } from "../values";

/** The fields that offer column detection. */
export function canDetect(field: OperationField): boolean {
  return field.name === "column" || field.name === "columns";
}

/** Typed text as a column list: split at commas, blanks trimmed, empty pieces dropped. */
export function parseColumns(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** The list a stored "columns" value stands for: a list as it is, a text as typed. */
export function currentColumns(value: JsonValue | undefined): string[] {
  if (Array.isArray(value)) return value.map((item) => fieldText(item));
  if (typeof value === "string") return parseColumns(value);
  return [];
}

/** A ticked name leaves the list (every occurrence); an unticked one joins it at the end. */
export function toggleColumn(value: JsonValue | undefined, name: string): string[] {
  const list = currentColumns(value);
  return list.includes(name) ? list.filter((item) => item !== name) : [...list, name];
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/**
 * What the "columns" input shows: the text as the user is typing it (a trailing comma
 * included) while it still means the stored list, otherwise the stored value (a list joined
 * by ", "), as after a tick in the column box or before anything was typed.
 */
export function columnsInputText(draft: string | null, stored: JsonValue | undefined): string {
  if (draft !== null && sameList(parseColumns(draft), currentColumns(stored))) return draft;
  return fieldText(stored);
}

/** Filters for a field's `accept` text: one filter named after it, or none without one. */
export function acceptFilters(accept: string | undefined): FileFilter[] {
  if (accept === undefined || accept === "") return [];
  return [
    {
      name: accept.toUpperCase().replace(".", ""),
      extensions: accept
        .split(",")
        .map((entry) => entry.trim().replace(/^\./, ""))
        .filter((entry) => entry !== ""),
    },
  ];
}

export interface FileDialogChoice {
  kind: "open" | "save";
  filters: FileFilter[];
}

/** Steps that write a file ask for its path with the save dialog, all others with the open one. */
export function fileDialogFor(actionType: string, field: OperationField): FileDialogChoice {
  const save = actionType.includes("save") || actionType.includes("output");
  return { kind: save ? "save" : "open", filters: acceptFilters(field.accept) };
}

const PYTHON_KEYWORDS = new Set([
  "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue",
  "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
  "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
]); // prettier-ignore

/** What a data frame may be called: an ASCII Python identifier that is not a keyword. */
export function isPythonName(text: string): boolean {
  return /^[A-Za-z_][A-Za-z0-9_]*$/.test(text) && !PYTHON_KEYWORDS.has(text);
}

export const FRAME_NAME_MESSAGE =
  "A data frame name must be a Python identifier that is not a keyword";

/**
 * Whether the field names a data frame: its placeholder stands in the template as code, not
 * between quotes or brackets, as the backend reads it ("{var_name} = ...", but the copy
 * destination "'{var_name2}'" is a text).
 */
export function namesDataFrame(codeTemplate: string, field: OperationField): boolean {
  if (field.type !== "text") return false;
  const placeholder = `{${field.name}}`;
  for (
    let at = codeTemplate.indexOf(placeholder);
    at >= 0;
    at = codeTemplate.indexOf(placeholder, at + 1)
  ) {
    const before = codeTemplate[at - 1];
    const after = codeTemplate[at + placeholder.length];
    if (!(before === "'" && after === "'") && !(before === "[" && after === "]")) return true;
  }
  return false;
}

/** The message to show under a data frame name field, or null when the name will do. */
export function frameNameProblem(
  codeTemplate: string,
  field: OperationField,
  value: JsonValue | undefined,
): string | null {
  if (!namesDataFrame(codeTemplate, field) || value === undefined || value === null || value === "")
    return null;
  return typeof value === "string" && isPythonName(value) ? null : FRAME_NAME_MESSAGE;
}

/** The field "x" of a click, or of any action whose type speaks of the mouse, can be picked. */
export function canPick(action: Action, field: OperationField): boolean {
  return field.name === "x" && (action.type === "click" || action.type.includes("mouse"));
}

/** Whether an operation has a field that takes column placeholders. */
export function hasTextField(action: Action): boolean {
  const fields = getOperation(action.type)?.fields ?? [];
  return fields.some((field) => field.type === "text" || field.type === "textarea");
}
