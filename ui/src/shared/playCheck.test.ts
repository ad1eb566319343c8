import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import { action, loop } from "../actions/testing";
import { playCheckQuestion, stepFailure, unplayableSteps } from "./playCheck";

const csv = (var_name: string, file_path = "in.csv") => action("read_csv", { var_name, file_path });
const click = (x: number, y: number) => action("click", { x, y });

describe("steps that cannot work", () => {
  // prettier-ignore
  const cases: [string, Action[], string[]][] = [
    ["a new key press", [action("keypress")], ["1 Key Press: no key is set"]],
    ["a key press of blanks", [action("keypress", { key: "  " })], ["1 Key Press: no key is set"]],
    ["a key press with a key", [action("keypress", { key: "enter" })], []],
    ["key presses the package knows", [action("keypress", { key: "Page Down" }),
      action("keypress", { key: "ctrl+shift+s" }), action("keypress", { key: "x" })], []],
    ["a misspelt key", [action("wait"), action("wait"), action("wait"), action("keypress", { key: "Ente" })],
      ["4 Key Press: unknown key 'Ente'"]],
    ["a misspelt key in a combination", [loop("loop", [action("keypress", { key: "ctrl+entr" })])],
      ["1.1 Key Press: unknown key 'entr'"]],
    ["a click as created", [action("wait"), action("click")], ["2 Click: the position is still 0, 0"]],
    ["a click on one axis", [click(0, 40), click(12, 0)], []],
    ["a reader without a path", [action("read_csv", { var_name: "df" })], ["1 Read CSV: no file path is set"]],
    ["an Excel reader without a path", [action("read_excel")], ["1 Read Excel: no file path is set"]],
    ["writers without a path", [csv("df"), action("save_csv"), action("save_excel")],
      ["2 Save CSV: no file path is set", "3 Save Excel: no file path is set"]],
    ["a copy without source or destination",
      [action("copy_file", { var_name2: "b.txt" }), action("copy_file", { file_path: "a.txt" })],
      ["1 Copy File: no source file is set", "2 Copy File: no destination is set"]],
    ["a row loop over a frame read before", [csv("df"), loop("loop_rows", [], { var_name: "df" })], []],
    ["a row loop before its frame is read", [loop("loop_rows", [], { var_name: "df" }), csv("df")],
      ["1 Loop Rows: no earlier step reads the data frame df"]],
    ["a column loop over another frame", [csv("df"), action("loop_columns", { var_name: "other" })],
      ["2 Loop Columns: no earlier step reads the data frame other"]],
    ["a loop without a frame", [action("loop_rows", { var_name: "" })], ["1 Loop Rows: no data frame is set"]],
    ["data steps on frames nothing reads", [csv("df"), action("filter", { var_name: "people" }),
      action("select_columns", { var_name: "df" }), action("save_csv", { var_name: "out", file_path: "o.csv" }),
      action("join", { var_name: "df", var_name2: "other" }), action("append", { var_name: "" })],
      ["2 Filter Data: no earlier step reads the data frame people",
        "4 Save CSV: no earlier step reads the data frame out",
        "5 Join Data: no earlier step reads the data frame other", "6 Append Data: no data frame is set"]],
    ["a join of two frames read before", [csv("a"), csv("b"), action("join", { var_name: "a", var_name2: "b" })], []],
    ["a frame read inside an earlier loop",
      [loop("loop", [csv("df")]), loop("loop_rows", [], { var_name: "df" })], []],
    ["a frame made by custom code", [action("custom", { code: "df = make()" }),
      loop("loop_rows", [], { var_name: "df" })], []],
    ["nested steps by loop and place",
      [action("wait"), loop("loop", [action("wait"), action("keypress"), click(0, 0)])],
      ["2.2 Key Press: no key is set", "2.3 Click: the position is still 0, 0"]],
    ["a click nested in a row loop", [csv("df"), loop("loop_rows", [click(5, 5), action("click")], { var_name: "df" })],
      ["2.2 Click: the position is still 0, 0"]],
  ];

  it.each(cases)("%s", (_, actions, expected) => {
    const found = unplayableSteps(actions).map((p) => `${p.step} ${p.operation}: ${p.reason}`);
    expect(found).toEqual(expected);
  });

  // Playing from a later step runs only the top-level data steps before it.
  // prettier-ignore
  const partial: [string, Action[], number, number, string[]][] = [
    ["a row loop played alone after its reader", [csv("df"), action("click", { x: 1, y: 1 }), loop("loop_rows", [], { var_name: "df" })], 2, 3, []],
    ["a row loop played alone without a reader before it", [action("wait"), loop("loop_rows", [], { var_name: "df" }), csv("df")], 1, 2,
      ["2 Loop Rows: no earlier step reads the data frame df"]],
    ["a frame read inside an earlier loop, which does not run", [loop("loop", [csv("df")]), loop("loop_rows", [], { var_name: "df" })], 1, 2,
      ["2 Loop Rows: no earlier step reads the data frame df"]],
    ["a step before the played part is not checked", [action("keypress"), loop("loop_rows", [], { var_name: "df" }), csv("df")], 2, 3, []],
  ];

  it.each(partial)("%s", (_, actions, from, end, expected) => {
    const found = unplayableSteps(actions, from, end).map(
      (p) => `${p.step} ${p.operation}: ${p.reason}`,
    );
    expect(found).toEqual(expected);
  });

  it("names the card that holds a nested step, so the user can go to it", () => {
    const problems = unplayableSteps([
      action("wait"),
      action("wait"),
      loop("loop", [action("keypress")]),
    ]);
    expect(problems).toEqual([
      { step: "3.1", index: 2, operation: "Key Press", reason: "no key is set" },
    ]);
  });

  it("asks to play anyway and names the step Cancel goes to", () => {
    const question = playCheckQuestion(
      unplayableSteps([action("keypress"), action("wait"), action("click")]),
    );
    expect(question).toEqual({
      text: [
        "These steps cannot work:",
        "Step 1 (Key Press): no key is set",
        "Step 3 (Click): the position is still 0, 0",
      ].join("\n"),
      choices: ["Play Anyway", "Go to Step 1"],
    });
  });
});

describe("a failed playback's step", () => {
  it.each([
    [
      "named by the backend",
      "Playback failed: Step 12 (Key Press): KeyError: 'x'\n\nTraceback\n  line\nKeyError: 'x'\n",
      {
        headline: "Step 12 (Key Press): KeyError: 'x'",
        details: "Traceback\n  line\nKeyError: 'x'\n",
      },
    ],
    [
      "renumbered for a run that started at the fourth card",
      "Playback failed: Step 2 (Wait): E\n\nT\n",
      { headline: "Step 5 (Wait): E", details: "T\n" },
      3,
    ],
    ["not named", "Playback failed: Traceback\n\nValueError: bad", null],
    ["another failure", "Failed to execute script: no py", null],
  ])("%s", (_, text, expected, from = 0) => {
    expect(stepFailure(text, from)).toEqual(expected);
  });
});
