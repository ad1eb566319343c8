import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import { action } from "../actions/testing";
import { installFakeBridge } from "../test/fakeBridge";
import type { ColumnSource } from "./detection";
import { detectColumns, detectionSource, excelPreviewArgs, isExcelSource } from "./detection";

const csv = (var_name: string, file_path: string) => action("read_csv", { var_name, file_path });
const excel = (var_name: string, file_path: string, sheet_name = "") =>
  action("read_excel", { var_name, file_path, sheet_name });
const filter = (var_name: string) => action("filter", { var_name });

describe("the file to detect columns from", () => {
  // name, top-level actions, edited index, working copy, expected path (null: no source)
  // prettier-ignore
  const cases: [string, Action[], number, Action, string | null][] = [
    ["the nearest earlier reader of the variable",
      [csv("sales", "/a.csv"), excel("sales", "/b.xlsx"), filter("sales"), csv("sales", "/later.csv")], 2, filter("sales"), "/b.xlsx"],
    ["not a later reader",
      [filter("sales"), csv("sales", "/later.csv")], 0, filter("sales"), null],
    ["not a reader of another variable",
      [csv("other", "/o.csv"), filter("sales")], 1, filter("sales"), null],
    ["skips steps that are not readers",
      [csv("sales", "/a.csv"), action("save_csv", { var_name: "sales", file_path: "/out.csv" }), filter("sales")], 2, filter("sales"), "/a.csv"],
    ["the step's own path when no earlier reader exists",
      [csv("sales", "/own.csv")], 0, csv("sales", "/own.csv"), "/own.csv"],
    ["the own path when the nearest reader has none",
      [csv("df", "/far.csv"), csv("df", ""), csv("df", "/own.csv")], 2, csv("df", "/own.csv"), "/own.csv"],
    ["no path at all when the nearest reader has none and the step neither",
      [csv("df", "/far.csv"), csv("df", ""), filter("df")], 2, filter("df"), null],
    ["the working copy's variable, not the stored one",
      [csv("a", "/a.csv"), csv("b", "/b.csv"), filter("a")], 2, filter("b"), "/b.csv"],
    ["no variable: only the own path",
      [csv("", "/a.csv")], 1, action("filter", { var_name: "" }), null],
    ["an index past the end searches the whole list",
      [csv("df", "/a.csv")], 5, filter("df"), "/a.csv"],
  ];

  it.each(cases)("%s", (_, actions, index, working, path) => {
    expect(detectionSource(actions, index, working)?.path ?? null).toBe(path);
  });
});

describe("how columns are read", () => {
  // prettier-ignore
  const kinds: [string, ColumnSource, boolean][] = [
    ["a CSV reader", { path: "/a.csv", reader: csv("df", "/a.csv") }, false],
    ["an Excel reader", { path: "/a.xlsx", reader: excel("df", "/a.xlsx") }, true],
    ["an Excel reader whatever the name", { path: "/data", reader: excel("df", "/data") }, true],
    ["a CSV reader of a file named .xlsx", { path: "/a.xlsx", reader: csv("df", "/a.xlsx") }, false],
    ["a plain .XLS path", { path: "/A.XLS", reader: null }, true],
    ["a plain .csv path", { path: "/a.csv", reader: null }, false],
  ];
  it.each(kinds)("%s", (_, source, excelRoute) => {
    expect(isExcelSource(source)).toBe(excelRoute);
  });

  it("reads a CSV file's first line through the backend", async () => {
    const bridge = installFakeBridge(() => ["city", "zip"]);
    await expect(detectColumns({ path: "/p.csv", reader: null })).resolves.toEqual(["city", "zip"]);
    expect(bridge.invoke).toHaveBeenCalledWith("detect_csv_columns", { path: "/p.csv" });
  });

  it("reads a CSV reader's file with the reader's encoding and delimiter", async () => {
    const bridge = installFakeBridge(() => ["caf\u00e9"]);
    const reader = action("read_csv", {
      var_name: "df",
      file_path: "/l.csv",
      encoding: "latin-1",
      delimiter: ";",
    });
    await detectColumns({ path: "/l.csv", reader });
    expect(bridge.invoke).toHaveBeenCalledWith("detect_csv_columns", {
      path: "/l.csv",
      encoding: "latin-1",
      delimiter: ";",
    });
  });

  it("previews a workbook's reader alone and takes the header row", async () => {
    const bridge = installFakeBridge(() => [
      ["region", "total"],
      ["north", "3"],
    ]);
    const source = { path: "/s.xlsx", reader: excel("sales", "/s.xlsx", "Q1") };
    await expect(detectColumns(source)).resolves.toEqual(["region", "total"]);
    expect(bridge.invoke).toHaveBeenCalledWith("execute_until_step", {
      actions: [{ type: "read_excel", var_name: "df", file_path: "/s.xlsx", sheet_name: "Q1" }],
      stepIndex: 0,
      varName: "df",
    });
  });

  it("gives the preview a variable name that is always a plain identifier", () => {
    const args = excelPreviewArgs({ path: "/s.xlsx", reader: excel("my frame'", "/s.xlsx") });
    expect(args.varName).toBe("df");
    expect(args.actions[0]?.var_name).toBe("df");
  });

  it("passes the backend's error on", async () => {
    installFakeBridge(() => {
      throw "Failed to read CSV: No such file or directory";
    });
    await expect(detectColumns({ path: "/gone.csv", reader: null })).rejects.toBe(
      "Failed to read CSV: No such file or directory",
    );
  });
});
