// Column detection for the "column" and "columns" fields: which file holds the data frame the
// edited step works on, and how its column names are read.
import type { Action } from "../catalog";
import { backendClient } from "../client";
import { readOptions } from "./dataFrames";

export const NO_SOURCE_MESSAGE =
  'No dataframe found. Please add a "Read CSV" or "Read Excel" action with the same variable name first.';
export const CSV_FAILURE_MESSAGE = "Failed to detect columns. Make sure the file is a valid CSV.";
export const EXCEL_FAILURE_MESSAGE =
  "Failed to detect columns. Make sure the file is a valid Excel workbook.";

export interface ColumnSource {
  path: string;
  /** The reading step the path comes from, or null when it is a plain path. */
  reader: Action | null;
}

const isReader = (action: Action) => action.type === "read_csv" || action.type === "read_excel";

const nonEmptyText = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;

/**
 * The file to detect columns from. The nearest reader of the same variable before the edited
 * position comes first, a later one would not have run yet when the step does; without one
 * (or with an empty path there) the edited step's own file path is used.
 */
export function detectionSource(
  actions: readonly Action[],
  editedIndex: number,
  working: Action,
): ColumnSource | null {
  const varName = nonEmptyText(working.var_name);
  if (varName !== null) {
    for (let i = Math.min(editedIndex, actions.length) - 1; i >= 0; i--) {
      const action = actions[i] as Action;
      if (!isReader(action) || action.var_name !== varName) continue;
      const path = nonEmptyText(action.file_path);
      if (path !== null) return { path, reader: action };
      break;
    }
  }
  const own = nonEmptyText(working.file_path);
  return own === null ? null : { path: own, reader: isReader(working) ? working : null };
}

const EXCEL_PATH = /\.(xlsx|xlsm|xls)$/i;

/** Workbooks are read by their reader's own code; a plain path by its extension. */
export function isExcelSource(source: ColumnSource): boolean {
  return source.reader !== null
    ? source.reader.type === "read_excel"
    : EXCEL_PATH.test(source.path);
}

/**
 * A preview of the workbook reader alone. The variable is always "df", whatever the script
 * calls it: the name goes into the program as it is, and only this one step runs.
 */
export function excelPreviewArgs(source: ColumnSource) {
  const sheet = source.reader?.sheet_name;
  const reader: Action = {
    type: "read_excel",
    var_name: "df",
    file_path: source.path,
    sheet_name: typeof sheet === "string" ? sheet : "",
  };
  return { actions: [reader], stepIndex: 0, varName: "df" };
}

/** The column names of the source; rejects with the backend's error text. */
export async function detectColumns(source: ColumnSource): Promise<string[]> {
  if (!isExcelSource(source)) {
    // A reader's file is read as the reader reads it (a latin-1 file, a semicolon).
    const options = source.reader ? readOptions(source.reader) : undefined;
    const names = await backendClient.detectCsvColumns(source.path, options);
    return names.map((name) => String(name));
  }
  const rows = await backendClient.executeUntilStep(excelPreviewArgs(source));
  const header = rows[0] ?? [];
  return header.map((cell) => String(cell)).filter((name) => name !== "");
}
