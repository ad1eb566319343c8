// Which data frames the script makes, which of its steps touch one, and how the preview
// loads one: all worked out from the document's top-level actions.
import type { Action } from "../catalog";
import { backendClient } from "../client";

/** Rows of cell texts; the first row holds the column names. */
export type Table = readonly (readonly string[])[];

export interface StepOption {
  /** The action's top-level index. */
  index: number;
  label: string;
}

const READERS: Readonly<Record<string, string>> = { read_csv: "CSV", read_excel: "Excel" };

export function isReader(action: Action): boolean {
  return Object.hasOwn(READERS, action.type);
}

function varName(action: Action): string {
  return typeof action.var_name === "string" ? action.var_name : "";
}

/** One entry per top-level reader, in order, named by its variable ("df" when that is empty). */
export function dataFrameEntries(actions: readonly Action[]): string[] {
  return actions.filter(isReader).map((action) => varName(action) || "df");
}

/** "save_csv" reads "Save Csv": underscores become blanks, each word starts with a capital. */
export function typeTitle(type: string): string {
  return type
    .split("_")
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

/**
 * The top-level steps after which the data frame `name` exists: every step from its first
 * reader on, whatever it does, Custom steps included (a filter added from the preview is
 * one). None while no data frame is chosen.
 */
export function stepOptions(actions: readonly Action[], name: string): StepOption[] {
  if (name === "") return [];
  const first = actions.findIndex((action) => isReader(action) && varName(action) === name);
  if (first < 0) return [];
  const steps: StepOption[] = [];
  for (let index = first; index < actions.length; index++) {
    const action = actions[index]!;
    const what = isReader(action) ? "Load " + READERS[action.type] : typeTitle(action.type);
    steps.push({ index, label: `Step ${index + 1}: ${what}` });
  }
  return steps;
}

/** The encoding and delimiter a reader names, "auto" when it names none. */
export function readOptions(reader: Action | undefined): { encoding: string; delimiter: string } {
  const pick = (value: unknown) => (typeof value === "string" && value !== "" ? value : "auto");
  return { encoding: pick(reader?.encoding), delimiter: pick(reader?.delimiter) };
}

export const SOURCE_NOT_FOUND = "Dataframe source not found";

/**
 * The table to show: the data frame as it stands after `step` (run by the backend), or,
 * without a step, the file of the first reader into `name` read as it is.
 */
export async function loadPreviewTable(
  actions: readonly Action[],
  step: number,
  name: string,
): Promise<Table> {
  if (step >= 0) {
    return backendClient.executeUntilStep({ actions, stepIndex: step, varName: name });
  }
  const reader = actions.find((action) => isReader(action) && varName(action) === name);
  const path = reader && typeof reader.file_path === "string" ? reader.file_path : "";
  if (path === "") throw SOURCE_NOT_FOUND;
  return backendClient.loadCsvData(path, readOptions(reader));
}
