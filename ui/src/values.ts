// Stored values and the text they show as. An action's members come from a file the user may
// have edited by hand, so every helper here takes any JSON value, not just the kind the
// catalog gives the field.

export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/**
 * A stored value as text: numbers and booleans as JavaScript writes them, a list as its items
 * joined by `separator`, nothing (a missing value or null) as "". An object is written as
 * JSON, or left out as "" when `objects` is false.
 */
export function valueText(value: JsonValue | undefined, separator = ",", objects = true): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (Array.isArray(value)) {
    return value.map((item) => valueText(item, separator, objects)).join(separator);
  }
  if (value === null || value === undefined || !objects) return "";
  return JSON.stringify(value);
}

/**
 * How a stored value shows in a one-line or multi-line text editor: a list's items joined by
 * ", ", and an object, which no text field edits, as nothing.
 */
export function fieldText(value: JsonValue | undefined): string {
  return valueText(value, ", ", false);
}

/** How a stored value shows in a number input: the number, or 0 when there is none. */
export function numberValue(value: JsonValue | undefined): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** A number input's text read as a decimal number; null when it is not one (yet). */
export function readNumber(text: string): number | null {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : null;
}

/** What a number input stores: its text read as a decimal number, or 0 when it is not one. */
export function storedNumber(text: string): number {
  return readNumber(text) ?? 0;
}

/** The option a drop-down shows: the stored one, or the first when the value is empty. */
export function selectValue(value: JsonValue | undefined, options: readonly string[]): string {
  const text = fieldText(value);
  return text === "" ? (options[0] ?? "") : text;
}

/** Escapes text for a single-quoted Python string. */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, "\\\\")
    .replace(/'/g, "\\'")
    .replace(/\n/g, "\\n")
    .replace(/\r/g, "\\r")
    .replace(/\t/g, "\\t");
}
