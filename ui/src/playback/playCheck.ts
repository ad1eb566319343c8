// Steps that cannot work as they stand, found before a playback starts: a program that would
// fail half-way through (or click the screen's corner) is better stopped before its first step.
import type { Action, JsonValue } from "../catalog";
import { getOperation } from "../catalog";
import { nestedActions, numberValue, textValue } from "../actions/nested";
import { unknownKeyName } from "../keyNames";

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
const DATA_LOOPS = new Set(["loop_rows", "loop_columns"]);

const blank = (value: JsonValue | undefined) => textValue(value).trim() === "";

function problemOf(
  action: Action,
  defined: ReadonlySet<string>,
  customCode: string,
): string | null {
  switch (action.type) {
    case "keypress": {
      if (blank(action.key)) return "no key is set";
      const unknown = unknownKeyName(textValue(action.key));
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
  if (DATA_LOOPS.has(action.type)) {
    const name = textValue(action.var_name).trim();
    if (name === "") return "no data frame is set";
    // Custom code may make the frame itself; a name it mentions gets the benefit of the doubt.
    if (!defined.has(name) && !customCode.includes(name))
      return `no earlier step reads the data frame ${name}`;
  }
  return null;
}

/** The steps of `actions`, nested ones included, that cannot work, in document order. */
export function unplayableSteps(actions: readonly Action[]): StepProblem[] {
  const problems: StepProblem[] = [];
  const defined = new Set<string>();
  let customCode = "";
  const visit = (action: Action, step: string, index: number) => {
    const reason = problemOf(action, defined, customCode);
    if (reason !== null) {
      const operation = getOperation(action.type)?.name ?? action.type;
      problems.push({ step, index, operation, reason });
    }
    if (READS.has(action.type)) defined.add(textValue(action.var_name).trim());
    if (action.type === "custom") customCode += textValue(action.code) + "\n";
    nestedActions(action).forEach((inner, n) => visit(inner, `${step}.${n + 1}`, index));
  };
  actions.forEach((action, index) => visit(action, String(index + 1), index));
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
 *  given; a run that started at top-level position `from` is renumbered to the list's. */
export function stepFailure(error: string, from = 0): StepFailure | null {
  const match = STEP_FAILURE.exec(error);
  if (!match) return null;
  return { headline: `Step ${Number(match[1]) + from} ${match[2]!}`, details: match[3]! };
}
