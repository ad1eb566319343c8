// A column's chosen values turned into a script step that filters the data frame the same way.
import type { Action } from "../catalog";
import { createAction } from "../catalog";
import { escapeText } from "../codeview/render";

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

/**
 * One value gives a "filter" step (the column contains the value); several give a "custom"
 * step keeping the rows whose value is one of them. The column is compared as text, since
 * the chosen values are the texts the preview shows: a column pandas reads as numbers
 * would otherwise match none of them.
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
    return { action, message: `Added filter step: ${column} contains "${value}"` };
  }
  const list = values.map(pythonStringLiteral).join(", ");
  const code = `${frame} = ${frame}[${frame}[${pythonStringLiteral(column)}].astype(str).isin([${list}])]`;
  return {
    action: { ...createAction("custom"), code },
    message: `Added filter step: ${column} in [${values.join(", ")}]`,
  };
}
