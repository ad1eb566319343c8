import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import type { Action, OperationField } from "./catalog";
import {
  actionSummary,
  createAction,
  fieldStartValue,
  formatDuration,
  fieldPlaceholder,
  getOperation,
  isoNow,
  operations,
} from "./catalog";
import { actionIcon, iconComponent } from "./icons";
import { CircleHelp } from "lucide-react";

describe("catalog copy", () => {
  it("holds the 18 operations in catalog order", () => {
    // prettier-ignore
    expect(operations.map((op) => op.id)).toEqual([
      "click", "keypress", "typetext", "wait", "loop", "comment", "custom", "read_csv",
      "read_excel", "save_csv", "save_excel", "join", "append", "filter", "select_columns",
      "loop_columns", "loop_rows", "copy_file",
    ]);
  });

  it("looks ids up exactly", () => {
    expect(getOperation("read_csv")?.name).toBe("Read CSV");
    expect(getOperation("Click")).toBeUndefined();
    expect(getOperation(" click")).toBeUndefined();
  });

  it("has a picture for every icon name it uses", () => {
    for (const op of operations) expect(iconComponent(op.icon), op.icon).not.toBe(CircleHelp);
    expect(iconComponent("NoSuchIcon")).toBe(CircleHelp);
    expect(iconComponent("toString")).toBe(CircleHelp);
  });
});

describe("createAction", () => {
  // prettier-ignore
  const expected: Record<string, Omit<Action, "type">> = {
    click: { x: 0, y: 0, button: "left", duration: 0 },
    keypress: { key: "", duration: 0 },
    typetext: { text: "", interval: 0.05 },
    wait: { duration: 1 },
    loop: { iterations: 1, data_source: "", actions: [] },
    comment: { text: "" },
    custom: { code: "" },
    read_csv: { var_name: "df", file_path: "", delimiter: "auto", encoding: "auto" },
    read_excel: { var_name: "df", file_path: "", sheet_name: "" },
    save_csv: { var_name: "df", file_path: "", delimiter: "," },
    save_excel: { var_name: "df", file_path: "", sheet_name: "Sheet1" },
    join: { var_name: "df", var_name2: "df2", join_on: "", join_how: "inner" },
    append: { var_name: "df", var_name2: "df2" },
    filter: { var_name: "df", column: "", filter_operator: "==", filter_value: "" },
    select_columns: { var_name: "df", columns: "" },
    loop_columns: { var_name: "df", actions: [] },
    loop_rows: { var_name: "df", actions: [] },
    copy_file: { file_path: "", var_name2: "" },
  };

  it.each(Object.entries(expected))("%s gets its starting values", (id, members) => {
    const action = createAction(id);
    expect(action).toStrictEqual({ type: id, ...members });
    // type first, then the fields in catalog order, then the nested list
    expect(Object.keys(action)).toEqual(["type", ...Object.keys(members)]);
  });

  it("covers every operation of the catalog", () => {
    expect(Object.keys(expected).sort()).toEqual(operations.map((op) => op.id).sort());
  });

  it("gives new loops lists of their own", () => {
    const a = createAction("loop");
    const b = createAction("loop");
    expect(a.actions).not.toBe(b.actions);
  });

  it("fails on an unknown id", () => {
    expect(() => createAction("Click")).toThrow("Operation not found: Click");
  });

  // prettier-ignore
  it.each<[string, OperationField, unknown]>([
    ["a default of any kind wins", { name: "f", label: "F", type: "select", default: "b", options: ["a", "b"] }, "b"],
    ["number without default", { name: "f", label: "F", type: "number" }, 0],
    ["text without default", { name: "f", label: "F", type: "text" }, ""],
    ["file without default", { name: "f", label: "F", type: "file" }, ""],
    ["select takes its first option", { name: "f", label: "F", type: "select", options: ["x", "y"] }, "x"],
    ["select without options", { name: "f", label: "F", type: "select", options: [] }, ""],
    ["code", { name: "f", label: "F", type: "code" }, ""],
    ["a kind nobody knows", { name: "f", label: "F", type: "colour" }, ""],
  ])("field start value: %s", (_, field, value) => {
    expect(fieldStartValue(field)).toStrictEqual(value);
  });
});

describe("fieldPlaceholder", () => {
  const field = (placeholder?: string) => ({ name: "p", label: "P", type: "file", placeholder });
  it.each<[string | undefined, boolean, string | undefined]>([
    ["C:/path/to/file.csv", false, "/path/to/file.csv"],
    ["C:/path/to/file.csv", true, "C:/path/to/file.csv"],
    ["d:/out.xlsx", false, "/out.xlsx"],
    ["CSV/JSON file path", false, "CSV/JSON file path"],
    ["enter", false, "enter"],
    [undefined, false, undefined],
  ])("%s on Windows %s reads %s", (placeholder, windows, shown) => {
    expect(fieldPlaceholder(field(placeholder), windows)).toBe(shown);
  });

  it("shows no Windows path on this system for any catalog field", () => {
    const hints = operations.flatMap((o) => o.fields.map((f) => fieldPlaceholder(f) ?? ""));
    expect(hints.filter((hint) => /^[A-Za-z]:/.test(hint))).toEqual([]);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0 ms"],
    [0.05, "50 ms"],
    [0.5, "500 ms"],
    [0.0005, "1 ms"],
    [0.9994, "999 ms"],
    // Rounds up to a whole second: written in seconds, never "1000 ms".
    [0.9996, "1 s"],
    [1, "1 s"],
    [1.5, "1.5 s"],
    [12.3456, "12.35 s"],
    [60, "60 s"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("actionSummary", () => {
  const x = (n: number) => "x".repeat(n);

  // prettier-ignore
  it.each<[string, Action, string]>([
    ["a new click", createAction("click"), "0 • 0 • left • 0 ms"],
    ["a new wait", createAction("wait"), "1 s"],
    ["a new typetext: its interval is a time too", createAction("typetext"), "50 ms"],
    ["a count is no time", { type: "loop", iterations: 3 }, "3"],
    ["nothing to show gives the name", createAction("comment"), "Comment"],
    ["an unknown type", { type: "Click", x: 1 }, "Unknown action"],
    ["null and empty values are skipped, 0 is not", { type: "click", x: null, y: 0, button: "" }, "0"],
    ["a list of columns joins without spaces", { type: "select_columns", var_name: "df", columns: ["name", "age", 3] }, "df • name,age,3"],
    ["typed text of 30 stays whole", { type: "typetext", text: x(30), interval: 0.05 }, `${x(30)} • 50 ms`],
    ["typed text of 31 is cut to 30", { type: "typetext", text: x(31), interval: 0.05 }, `${x(30)}... • 50 ms`],
    ["code is cut at 30 too", { type: "custom", code: x(31) }, `${x(30)}...`],
    ["a path of 40 stays whole", { type: "copy_file", file_path: x(40) }, x(40)],
    ["a path of 41 is cut to 40", { type: "copy_file", file_path: x(41) }, `${x(40)}...`],
    ["a duration under a second", { type: "keypress", key: "enter", duration: 0.25 }, "enter • 250 ms"],
    ["a duration that is not a number is plain text", { type: "wait", duration: "2" }, "2"],
    ["30 units of surrogate pairs stay whole", { type: "comment", text: "😀".repeat(15) }, "😀".repeat(15)],
    ["32 units are cut after 30 units", { type: "comment", text: "😀".repeat(16) }, "😀".repeat(15) + "..."],
  ])("%s", (_, action, summary) => {
    expect(actionSummary(action)).toBe(summary);
  });

  it("keeps a summary of exactly 80 and cuts one of 81 to 77 and ...", () => {
    // two parts of 40 and n joined by " • ": 43 + n characters
    const exact = actionSummary({ type: "append", var_name: x(40), var_name2: "y".repeat(37) });
    expect(exact).toBe(`${x(40)} • ${"y".repeat(37)}`);
    expect(exact).toHaveLength(80);
    const over = actionSummary({ type: "append", var_name: x(40), var_name2: "y".repeat(38) });
    expect(over).toBe(`${x(40)} • ${"y".repeat(34)}...`);
    expect(over).toHaveLength(80);
  });
});

describe("actionIcon", () => {
  it.each([
    ["click", "lucide-mouse-pointer-2"],
    ["read_csv", "lucide-file-spreadsheet"],
    ["made_up", "lucide-circle-help"],
  ])("%s shows %s, white, 20 px, stroke 2.5", (type, iconClass) => {
    const { container } = render(actionIcon({ type }));
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("class")).toContain(iconClass);
    expect(svg.getAttribute("stroke")).toBe("white");
    expect(svg.getAttribute("width")).toBe("20");
    expect(svg.getAttribute("stroke-width")).toBe("2.5");
  });
});

it("stamps time as 24-character UTC text with milliseconds", () => {
  expect(isoNow()).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
});
