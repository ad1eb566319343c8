import { describe, expect, it } from "vitest";
import type { JsonValue, OperationField } from "../catalog";
import { getOperation, operations } from "../catalog";
import {
  acceptFilters,
  columnsInputText,
  fileDialogFor,
  parseColumns,
  toggleColumn,
} from "./fields";

describe("typing into the columns field", () => {
  // typed text, stored list
  // prettier-ignore
  const cases: [string, string[]][] = [
    ["name, age,", ["name", "age"]],
    [" name ,  age ", ["name", "age"]],
    ["name,,age", ["name", "age"]],
    ["", []],
    [" , ,", []],
    ["first name,last name", ["first name", "last name"]],
  ];
  it.each(cases)("%j stores %j", (typed, stored) => {
    expect(parseColumns(typed)).toEqual(stored);
  });

  // what was typed (null: nothing yet), stored value, what the input shows
  // prettier-ignore
  const shown: [string | null, JsonValue | undefined, string][] = [
    [null, ["name", "age"], "name, age"],
    ["name, age,", ["name", "age"], "name, age,"],      // a trailing comma stays while typing
    ["name,age", ["name", "age"], "name,age"],
    ["name", ["name", "city"], "name, city"],           // a tick in the box changed the list
    [null, "name,age", "name,age"],                      // a text from a file shows as it is
    [null, undefined, ""],
  ];
  it.each(shown)("typed %j over %j shows %j", (draft, stored, text) => {
    expect(columnsInputText(draft, stored)).toBe(text);
  });
});

describe("toggling a column in the box", () => {
  // stored value, toggled name, resulting list
  // prettier-ignore
  const cases: [string, JsonValue | undefined, string, string[]][] = [
    ["adds to an empty field", "", "name", ["name"]],
    ["appends at the end", ["name"], "age", ["name", "age"]],
    ["removes a ticked name", ["name", "age"], "name", ["age"]],
    ["removes every occurrence", ["a", "name", "b", "name"], "name", ["a", "b"]],
    ["reads a stored text as its list", "name , age", "city", ["name", "age", "city"]],
    ["unticks from a stored text", "name,age", "age", ["name"]],
    ["starts from nothing when absent", undefined, "x", ["x"]],
  ];
  it.each(cases)("%s", (_, stored, name, expected) => {
    expect(toggleColumn(stored, name)).toEqual(expected);
  });

  it("ticking name then age, then unticking name, leaves age", () => {
    let value: JsonValue = "";
    for (const name of ["name", "age", "name"]) value = toggleColumn(value, name);
    expect(value).toEqual(["age"]);
  });
});

describe("Browse", () => {
  const fileField = (id: string): OperationField => {
    const field = getOperation(id)?.fields.find((f) => f.type === "file");
    if (!field) throw new Error("no file field in " + id);
    return field;
  };

  // operation, dialog, filters
  // prettier-ignore
  const cases: [string, "open" | "save", { name: string; extensions: string[] }[]][] = [
    ["read_csv", "open", [{ name: "CSV", extensions: ["csv"] }]],
    ["read_excel", "open", [{ name: "XLSX,.XLS", extensions: ["xlsx", "xls"] }]],
    ["save_csv", "save", [{ name: "CSV", extensions: ["csv"] }]],
    ["save_excel", "save", [{ name: "XLSX", extensions: ["xlsx"] }]],
    ["copy_file", "open", []],
  ];
  it.each(cases)("on %s opens the %s dialog", (id, kind, filters) => {
    expect(fileDialogFor(id, fileField(id))).toEqual({ kind, filters });
  });

  it("covers every operation of the catalog that has a file field", () => {
    const withFile = operations.filter((op) => op.fields.some((f) => f.type === "file"));
    expect(withFile.map((op) => op.id).sort()).toEqual(cases.map(([id]) => id).sort());
  });

  it("asks where to write for any type that speaks of output", () => {
    expect(fileDialogFor("write_output", { name: "f", label: "F", type: "file" }).kind).toBe(
      "save",
    );
  });

  // prettier-ignore
  const accepts: [string | undefined, { name: string; extensions: string[] }[]][] = [
    [undefined, []],
    ["", []],
    [".json", [{ name: "JSON", extensions: ["json"] }]],
    [".csv, .tsv", [{ name: "CSV, .TSV", extensions: ["csv", "tsv"] }]],
    ["txt", [{ name: "TXT", extensions: ["txt"] }]],
  ];
  it.each(accepts)("accept %j gives %j", (accept, filters) => {
    expect(acceptFilters(accept)).toEqual(filters);
  });
});
