// Steps that cannot work as they stand, found before a playback starts: a program that would
// fail half-way through (or click the screen's corner) is better stopped before its first step.
import type { Action, JsonValue } from "../catalog";
import { getOperation } from "../catalog";
import { fieldText, numberValue } from "../values";
import { nestedActions } from "./nested";
import { unknownKeyName } from "../keyNames";
import { isFilterCode } from "./filterStep";

export interface StepProblem {
  /** The step's number as the list shows it: "3" for a card, "3.2" for a card in its loop. */
  step: string;
  /** The top-level position that holds the step. */
  index: number;
  operation: string;
  reason: string;
}

const READS = new Set(["read_csv", "read_excel"]);
const FILE_STEPS = new Set(["read_csv", "read_excel", "save_csv", "save_excel"]);
// The fields of each step that name a data frame it reads, so an earlier step must make it.
const FRAMES_READ: Record<string, readonly string[]> = {
  loop_rows: ["var_name"],
  loop_columns: ["var_name"],
  filter: ["var_name"],
  select_columns: ["var_name"],
  save_csv: ["var_name"],
  save_excel: ["var_name"],
  join: ["var_name", "var_name2"],
  append: ["var_name", "var_name2"],
};

const blank = (value: JsonValue | undefined) => fieldText(value).trim() === "";

function problemOf(
  action: Action,
  defined: ReadonlySet<string>,
  customCode: string,
): string | null {
  switch (action.type) {
    case "keypress": {
      if (blank(action.key)) return "no key is set";
      const unknown = unknownKeyName(fieldText(action.key));
      return unknown === null ? null : `unknown key '${unknown}'`;
    }
    case "click":
      return numberValue(action.x) === 0 && numberValue(action.y) === 0
        ? "the position is still 0, 0"
        : null;
    case "copy_file":
      if (blank(action.file_path)) return "no source file is set";
      return blank(action.var_name2) ? "no destination is set" : null;
  }
  if (FILE_STEPS.has(action.type) && blank(action.file_path)) return "no file path is set";
  for (const field of FRAMES_READ[action.type] ?? []) {
    const name = fieldText(action[field]).trim();
    if (name === "") return "no data frame is set";
    // Custom code may make the frame itself; a name it mentions gets the benefit of the doubt.
    if (!defined.has(name) && !customCode.includes(name))
      return `no earlier step reads the data frame ${name}`;
  }
  return null;
}

// Steps that only prepare data: they touch no desktop input, so playing from a later step
// runs them first, to make the data frames that step uses.
const DATA_STEPS = new Set([
  "read_csv",
  "read_excel",
  "filter",
  "select_columns",
  "join",
  "append",
]);

export function isDataStep(action: Action): boolean {
  return (
    DATA_STEPS.has(action.type) ||
    (action.type === "custom" && isFilterCode(fieldText(action.code)))
  );
}

/** The top-level positions before `from` of the steps that only prepare data, in order. */
export function dataStepsBefore(actions: readonly Action[], from: number): number[] {
  const found: number[] = [];
  for (let index = 0; index < Math.min(from, actions.length); index++)
    if (isDataStep(actions[index]!)) found.push(index);
  return found;
}

/**
 * The steps, nested ones included, that cannot work when the top-level steps from `from` up
 * to `end` are played, in document order. Before `from` only the data steps run (see
 * `dataStepsBefore`), so only the frames they read count as made.
 */
export function unplayableSteps(
  actions: readonly Action[],
  from = 0,
  end = actions.length,
): StepProblem[] {
  const problems: StepProblem[] = [];
  const defined = new Set<string>();
  let customCode = "";
  for (const index of dataStepsBefore(actions, from)) {
    const action = actions[index]!;
    if (READS.has(action.type)) defined.add(fieldText(action.var_name).trim());
    if (action.type === "custom") customCode += fieldText(action.code) + "\n";
  }
  const visit = (action: Action, step: string, index: number) => {
    const reason = problemOf(action, defined, customCode);
    if (reason !== null) {
      const operation = getOperation(action.type)?.name ?? action.type;
      problems.push({ step, index, operation, reason });
    }
    if (READS.has(action.type)) defined.add(fieldText(action.var_name).trim());
    if (action.type === "custom") customCode += fieldText(action.code) + "\n";
    nestedActions(action).forEach((inner, n) => visit(inner, `${step}.${n + 1}`, index));
  };
  for (let index = Math.max(from, 0); index < Math.min(end, actions.length); index++)
    visit(actions[index]!, String(index + 1), index);
  return problems;
}

/** The question asked before such a playback, and its two choices beside Cancel. */
export function playCheckQuestion(problems: readonly StepProblem[]): {
  text: string;
  choices: [playAnyway: string, goToStep: string];
} {
  const lines = problems.map((p) => `Step ${p.step} (${p.operation}): ${p.reason}`);
  return {
    text: [
      problems.length === 1 ? "This step cannot work:" : "These steps cannot work:",
      ...lines,
    ].join("\n"),
    choices: ["Play Anyway", `Go to Step ${problems[0]!.step}`],
  };
}

export interface StepFailure {
  /** "Step 3 (Key Press): " and Python's last error line. */
  headline: string;
  /** Python's whole error text. */
  details: string;
}

const STEP_FAILURE = /^Playback failed: Step (\d+) (\([^\n]*\): [^\n]*)\n\n([\s\S]*)$/;

/** A failed playback's error text split into the failed step's line and the traceback, or
 *  null when the backend could not tell the step. The backend counts the steps it was
 *  given: first the data steps `lead` (their top-level positions) run ahead of the part
 *  played, then that part from top-level position `from`; both are renumbered to the list's. */
export function stepFailure(
  error: string,
  from = 0,
  lead: readonly number[] = [],
): StepFailure | null {
  const match = STEP_FAILURE.exec(error);
  if (!match) return null;
  const played = Number(match[1]);
  const step = played <= lead.length ? lead[played - 1]! + 1 : played - lead.length + from;
  return { headline: `Step ${step} ${match[2]!}`, details: match[3]! };
}
