import { describe, expect, it } from "vitest";
import { action, loop } from "../actions/testing";
import { installFakeBridge } from "../test/fakeBridge";
import {
  SOURCE_NOT_FOUND,
  dataFrameEntries,
  loadPreviewTable,
  stepOptions,
  typeTitle,
} from "./dataFrames";

const readCsv = (name: string, path = "in.csv") =>
  action("read_csv", { var_name: name, file_path: path });

describe("data frame entries", () => {
  // prettier-ignore
  it.each([
    ["one per reader, in order", [readCsv("df"), action("read_excel", { var_name: "sales" })], ["df", "sales"]],
    ["two readers of one name give two entries", [readCsv("df"), readCsv("df")], ["df", "df"]],
    ["a reader without a name is df", [readCsv("")], ["df"]],
    ["other steps naming a frame give none", [action("filter", { var_name: "x" }), action("save_csv")], []],
    ["nested readers are not listed", [loop("loop", [readCsv("inner")])], []],
  ])("%s", (_, actions, entries) => {
    expect(dataFrameEntries(actions)).toEqual(entries);
  });
});

describe("step labels", () => {
  it("lists every step from the frame's first reader on, Custom steps included", () => {
    const actions = [
      action("wait"),
      readCsv("df"),
      action("custom", { code: "df = df.head(2)" }),
      action("filter", { var_name: "df" }),
      action("save_csv", { var_name: "df" }),
      action("read_excel", { var_name: "df" }),
      action("filter", { var_name: "other" }),
      loop("loop_rows", [action("filter", { var_name: "df" })], { var_name: "df" }),
    ];
    expect(stepOptions(actions, "df")).toEqual([
      { index: 1, label: "Step 2: Load CSV" },
      { index: 2, label: "Step 3: Custom" },
      { index: 3, label: "Step 4: Filter" },
      { index: 4, label: "Step 5: Save Csv" },
      { index: 5, label: "Step 6: Load Excel" },
      { index: 6, label: "Step 7: Filter" },
      { index: 7, label: "Step 8: Loop Rows" },
    ]);
    expect(stepOptions(actions, "")).toEqual([]);
    // A frame that only a later step names has no step after which it exists.
    expect(stepOptions(actions, "other")).toEqual([]);
  });

  // prettier-ignore
  it.each([
    ["filter", "Filter"],
    ["select_columns", "Select Columns"],
    ["save_csv", "Save Csv"],
    ["loop_rows", "Loop Rows"],
    ["copy_file", "Copy File"],
  ])("%s reads %s", (type, title) => {
    expect(typeTitle(type)).toBe(title);
  });
});

describe("loading a preview table", () => {
  const table = [["a"], ["1"]];

  it("runs the steps up to the chosen one with the chosen variable", async () => {
    const bridge = installFakeBridge(() => table);
    const actions = [readCsv("df"), action("filter", { var_name: "df" })];
    await expect(loadPreviewTable(actions, 1, "df")).resolves.toBe(table);
    expect(bridge.invoke).toHaveBeenCalledWith("execute_until_step", {
      actions,
      stepIndex: 1,
      varName: "df",
    });
  });

  it("without a step reads the file of the first reader into the name", async () => {
    const bridge = installFakeBridge(() => table);
    const actions = [
      readCsv("other", "other.csv"),
      readCsv("df", "first.csv"),
      readCsv("df", "second.csv"),
    ];
    await expect(loadPreviewTable(actions, -1, "df")).resolves.toBe(table);
    expect(bridge.invoke).toHaveBeenCalledWith("load_csv_data", {
      path: "first.csv",
      encoding: "auto",
      delimiter: "auto",
    });
  });

  it("reads the file with the reader's encoding and delimiter", async () => {
    const bridge = installFakeBridge(() => table);
    const reader = action("read_csv", {
      var_name: "df",
      file_path: "latin.csv",
      encoding: "latin-1",
      delimiter: ";",
    });
    await loadPreviewTable([reader], -1, "df");
    expect(bridge.invoke).toHaveBeenCalledWith("load_csv_data", {
      path: "latin.csv",
      encoding: "latin-1",
      delimiter: ";",
    });
  });

  it.each([
    ["no reader of that name", [readCsv("other")]],
    ["a reader without a path", [readCsv("df", ""), readCsv("df", "later.csv")]],
  ])("fails without asking the backend: %s", async (_, actions) => {
    const bridge = installFakeBridge(() => table);
    await expect(loadPreviewTable(actions, -1, "df")).rejects.toBe(SOURCE_NOT_FOUND);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
