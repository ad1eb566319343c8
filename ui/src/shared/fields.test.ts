import { describe, expect, it } from "vitest";
import type { JsonValue, OperationField } from "../catalog";
import { getOperation, operations } from "../catalog";
import {
  acceptFilters,
  columnsInputText,
  fileDialogFor,
  FRAME_NAME_MESSAGE,
  frameNameProblem,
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

describe("data frame names", () => {
  const field = (type: string, name: string): [string, OperationField] => {
    const operation = getOperation(type)!;
    return [operation.codeTemplate, operation.fields.find((f) => f.name === name)!];
  };
  const cases: [string, string, JsonValue, string | null][] = [
    ["read_csv", "var_name", "df", null],
    ["read_csv", "var_name", "_frame2", null],
    ["read_csv", "var_name", "", null], // not typed yet: nothing to say
    ["read_csv", "var_name", "2df", FRAME_NAME_MESSAGE],
    ["read_csv", "var_name", "df; import os", FRAME_NAME_MESSAGE],
    ["loop_rows", "var_name", "class", FRAME_NAME_MESSAGE],
    ["join", "var_name2", "df 2", FRAME_NAME_MESSAGE],
    ["append", "var_name2", ["df"], FRAME_NAME_MESSAGE],
    // The copy's destination is a path written as a text, and a column is a text too.
    ["copy_file", "var_name2", "out dir/x.csv", null],
    ["filter", "column", "a b", null],
  ];
  it.each(cases)("%s %s %j", (type, name, value, problem) => {
    const [template, f] = field(type, name);
    expect(frameNameProblem(template, f, value)).toBe(problem);
  });
  it("every operation with a name field is found", () => {
    const named = operations
      .filter((operation) =>
        operation.fields.some((f) => frameNameProblem(operation.codeTemplate, f, "1") !== null),
      )
      .map((operation) => operation.id);
    expect(named).toEqual([
      "read_csv", "read_excel", "save_csv", "save_excel", "join", "append", "filter",
      "select_columns", "loop_columns", "loop_rows",
    ]); // prettier-ignore
  });
});
