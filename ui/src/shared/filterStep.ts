// A column's chosen values turned into a script step that filters the data frame the same way.
import type { Action } from "../catalog";
import { createAction } from "../catalog";
import { escapeText } from "../values";

/**
 * A single-quoted Python literal holding exactly `text`, escaped as the Code view escapes
 * text; a NUL character, which Python refuses in source text, is written as \x00.
 */
export function pythonStringLiteral(text: string): string {
  return "'" + escapeText(text).replace(/\0/g, "\\x00") + "'";
}

export interface FilterStep {
  action: Action;
  /** What the page tells the user once the step is added. */
  message: string;
}

/** How many chosen values the message names before "and N more". */
export const MESSAGE_VALUES = 10;
/** How much of each value the message shows. */
export const MESSAGE_VALUE_LENGTH = 60;

function shortened(text: string): string {
  return text.length <= MESSAGE_VALUE_LENGTH ? text : text.slice(0, MESSAGE_VALUE_LENGTH) + "…";
}

/** The first few values, each cut short, and how many more there are: a message box of
 *  50,000 values would run off the screen and take seconds to lay out. */
export function valuesText(values: readonly string[]): string {
  const named = values.slice(0, MESSAGE_VALUES).map(shortened).join(", ");
  const more = values.length - MESSAGE_VALUES;
  return more > 0 ? `[${named}] and ${more} more` : `[${named}]`;
}

/**
 * One value gives the catalog's Filter Data step ("contains"); several give a Custom step
 * with the same call over the list of values. The package's "contains" looks for each value
 * in the cell's text as the preview shows it, ignoring case, as the preview's filter does,
 * so the step keeps exactly the rows the preview showed.
 */
export function filterStep(
  frame: string,
  column: string,
  values: readonly string[],
): FilterStep | null {
  if (values.length === 0) return null;
  if (values.length === 1) {
    const value = values[0]!;
    const action = {
      ...createAction("filter"),
      var_name: frame,
      column,
      filter_operator: "contains",
      filter_value: value,
    };
    return { action, message: `Added filter step: ${column} contains "${shortened(value)}"` };
  }
  const list = values.map(pythonStringLiteral).join(", ");
  const code = `${frame} = data.filter_data(${frame}, ${pythonStringLiteral(column)}, 'contains', [${list}])`;
  return {
    action: { ...createAction("custom"), code },
    message: `Added filter step: ${column} in ${valuesText(values)}`,
  };
}

const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
// A run of single-quoted literals as pythonStringLiteral writes them, comma-separated.
const LITERAL = "'(?:[^'\\\\\\n]|\\\\.)*'";
const FILTER_CALL = new RegExp(`^${LITERAL}, 'contains', \\[${LITERAL}(?:, ${LITERAL})*\\]\\)$`);

/**
 * Whether custom code is the filter statement `filterStep` writes for several values, and
 * so only prepares data: it may run before a step that is played on its own.
 */
export function isFilterCode(code: string): boolean {
  const text = code.trim();
  const assign = text.indexOf(" = data.filter_data(");
  if (assign < 0) return false;
  const target = text.slice(0, assign);
  const rest = text.slice(assign + " = data.filter_data(".length);
  if (!NAME.test(target) || !rest.startsWith(target + ", ")) return false;
  return FILTER_CALL.test(rest.slice(target.length + 2));
}
