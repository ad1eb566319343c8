import { describe, expect, it } from "vitest";
import type { Action, AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import { initialScript } from "../store/operations";
import { renderAction, renderScript } from "./render";

function action(type: string, values: Record<string, unknown> = {}): Action {
  return { ...createAction(type), ...values } as Action;
}

function script(actions: Action[], extra: Partial<AutomationScript> = {}): AutomationScript {
  return { ...initialScript("2025-01-31T09:15:02.123Z"), actions, ...extra };
}

describe("renderScript", () => {
  it("renders a new empty script exactly, with no pass line in main", () => {
    expect(renderScript(script([]))).toBe(
      [
        "#!/usr/bin/env python3",
        '"""',
        "Untitled Script",
        '"""',
        "",
        "import time",
        "import pyperclip",
        "from pevrin_windows import inputs, mouse, keyboard",
        "",
        "def main():",
        '    """Main automation script"""',
        "",
        'if __name__ == "__main__":',
        "    main()",
        "",
      ].join("\n"),
    );
  });

  it("writes the description under the name, the steps inside main", () => {
    const text = renderScript(
      script([action("click", { x: 1, y: 2 })], {
        name: "Demo",
        description: "Line one\nLine two",
      }),
    );
    expect(text).toContain('"""\nDemo\nLine one\nLine two\n"""\n');
    expect(text).toContain(
      'def main():\n    """Main automation script"""\n    mouse.click(1, 2, button=\'left\')\n\nif',
    );
  });

  it.each([
    ["read_csv", true],
    ["read_excel", true],
    ["loop_rows", true],
    ["loop_columns", true],
    ["filter", false],
    ["save_csv", false],
  ])("imports pandas for a top-level %s: %s", (type, imported) => {
    expect(renderScript(script([action(type)])).includes("import pandas as pd\n\n")).toBe(imported);
  });

  it("does not import pandas for a reader nested in a loop", () => {
    const loop = action("loop", { actions: [action("read_csv", { file_path: "a.csv" })] });
    expect(renderScript(script([loop]))).not.toContain("import pandas");
  });

  it("refuses a document whose actions are not a list", () => {
    const broken = { ...script([]), actions: "nope" } as unknown as AutomationScript;
    expect(() => renderScript(broken)).toThrow();
  });
});

describe("renderAction at depth 1", () => {
  // prettier-ignore
  const cases: [string, Action, string[]][] = [
    ["a click", action("click", { x: 100, y: 200 }), ["mouse.click(100, 200, button='left')"]],
    ["a click without values", { type: "click" }, ["mouse.click(0, 0, button='left')"]],
    ["a right click", action("click", { x: 5, y: 6, button: "right" }), ["mouse.click(5, 6, button='right')"]],
    ["a key with a quote", action("keypress", { key: "'" }), ["keyboard.press('\\'')"]],
    ["a wait of 0 seconds", action("wait", { duration: 0 }), ["time.sleep(0)"]],
    ["a wait without duration", action("wait", { duration: undefined }), ["time.sleep(1)"]],
    ["a wait of 0.5 seconds", action("wait", { duration: 0.5 }), ["time.sleep(0.5)"]],
    [
      "a loop whose steps write nothing",
      action("loop", { iterations: 2, actions: [action("custom", { code: " " })] }),
      ["for i in range(2):", "    pass  # Add actions here"],
    ],
    ["a loop of 0 iterations", action("loop", { iterations: 0 }), ["for i in range(0):", "    pass  # Add actions here"]],
    [
      "an empty row loop",
      action("loop_rows", { var_name: "" }),
      ["for index, row in df.iterrows():", "    pass  # Add actions here - use {column_name} to reference columns"],
    ],
    [
      "an empty column loop",
      action("loop_columns", { var_name: "sales" }),
      ["for col in sales.columns:", "    pass  # Add actions here - use {col} for column name"],
    ],
    ["typed text with interval 0", action("typetext", { text: "Hello name", interval: 0 }), ["keyboard.type('Hello name', interval=0)"]],
    ["typed text without interval", action("typetext", { text: "Hello name", interval: "" }), ["keyboard.type('Hello name', interval=0.05)"]],
    ["typed text with a quote", action("typetext", { text: "it's" }), ["keyboard.type('it\\'s', interval=0.05)"]],
    [
      "typed text with every escape",
      action("typetext", { text: "a\\b\nc\rd\te", interval: 0.1 }),
      ["keyboard.type('a\\\\b\\nc\\rd\\te', interval=0.1)"],
    ],
    [
      "typed text with braces",
      action("typetext", { text: 'Hello {name} "x" \\ \n' }),
      ["# Copy to clipboard and paste (instant)", 'pyperclip.copy(f"Hello {name} \\"x\\" \\\\ \\n")', "keyboard.press('ctrl+v')"],
    ],
    ["braces apart count too", action("typetext", { text: "} then {" }), ["# Copy to clipboard and paste (instant)", 'pyperclip.copy(f"} then {")', "keyboard.press('ctrl+v')"]],
    ["a comment of two lines", action("comment", { text: "first\nsecond" }), ["# first", "# second"]],
    ["an empty comment", action("comment", { text: "" }), ["# "]],
    ["custom code drops blank lines", action("custom", { code: "a = 1\n   \nif a:\n    b()" }), ["a = 1", "if a:", "    b()"]],
    ["empty custom code", action("custom", { code: "" }), []],
    [
      "a CSV reader with delimiter and encoding",
      action("read_csv", { file_path: "C:\\data\\in.csv", delimiter: ";", encoding: "utf-8" }),
      ["df = pd.read_csv('C:\\\\data\\\\in.csv', sep=';', encoding='utf-8')"],
    ],
    ["a CSV reader with automatic settings", action("read_csv", { file_path: "in.csv" }), ["df = pd.read_csv('in.csv')"]],
    ["a tab delimiter stays a real tab", action("read_csv", { file_path: "a", delimiter: "\t" }), ["df = pd.read_csv('a', sep='\t')"]],
    ["an Excel reader with a sheet", action("read_excel", { file_path: "x.xlsx", sheet_name: "Q'1" }), ["df = pd.read_excel('x.xlsx', sheet_name='Q\\'1')"]],
    ["an Excel reader without a sheet", action("read_excel", { file_path: "x.xlsx" }), ["df = pd.read_excel('x.xlsx')"]],
    ["a numeric filter", action("filter", { column: "age", filter_operator: ">=", filter_value: "30" }), ["df = df[df['age'] >= 30]"]],
    ["a text filter", action("filter", { column: "city", filter_value: "Berlin" }), ["df = df[df['city'] == 'Berlin']"]],
    ["a filter on 25a", action("filter", { column: "n", filter_value: "25a" }), ["df = df[df['n'] == '25a']"]],
    ["a filter on an empty value", action("filter", { column: "n", filter_value: "" }), ["df = df[df['n'] == '']"]],
    ["a filter on a hex number", action("filter", { column: "n", filter_operator: "!=", filter_value: "0x1F" }), ["df = df[df['n'] != 0x1F]"]],
    [
      "a contains filter",
      action("filter", { column: "name", filter_operator: "contains", filter_value: "O'Neil" }),
      ["df = df[df['name'].str.contains('O\\'Neil', na=False)]"],
    ],
    ["a join", action("join", { join_on: "id" }), ["df = data.join_data(df, df2, on='id', how='inner')"]],
    ["an append", action("append"), ["df = data.append_data(df, df2)"]],
    ["selected columns as a list", action("select_columns", { columns: ["name", "age"] }), ["df = data.select_columns(df, [name,age])"]],
    [
      "a file copy with backslashes",
      action("copy_file", { file_path: "C:\\in\\a.csv", var_name2: "D:\\out\\b.csv" }),
      ["data.copy_file('C:\\\\in\\\\a.csv', 'D:\\\\out\\\\b.csv')"],
    ],
    ["a CSV save with a comma", action("save_csv", { file_path: "out.csv" }), ["data.save_csv(df, 'out.csv', delimiter=',')"]],
    ["an Excel save on Sheet1", action("save_excel", { file_path: "out.xlsx" }), ["data.save_excel(df, 'out.xlsx', sheet_name='Sheet1')"]],
    ["an Excel save without a sheet", action("save_excel", { file_path: "out.xlsx", sheet_name: "" }), ["data.save_excel(df, 'out.xlsx')"]],
    [
      "a value holding another placeholder is not filled again",
      action("save_csv", { file_path: "a{delimiter}{var_name}.csv" }),
      ["data.save_csv(df, 'a{delimiter}{var_name}.csv', delimiter=',')"],
    ],
    ["an unknown operation", { type: "Click", x: 1 }, ["# Unknown operation: Click"]],
  ];

  it.each(cases)("%s", (_name, input, lines) => {
    expect(renderAction(input, 1)).toEqual(lines.map((line) => "    " + line));
  });
});

describe("renderAction inside loops", () => {
  it("indents nested steps one level per loop", () => {
    const inner = action("loop", { iterations: 2, actions: [action("wait", { duration: 2 })] });
    const outer = action("loop", {
      iterations: 3,
      actions: [inner, action("custom", { code: "a\n  b" })],
    });
    expect(renderAction(outer, 1)).toEqual([
      "    for i in range(3):",
      "        for i in range(2):",
      "            time.sleep(2)",
      "        a",
      "          b",
    ]);
  });

  it.each([
    ["Dear {name}", "Dear {row['name']}"],
    ["{row['name']} and {row[\"x\"]} stay", "{row['name']} and {row[\"x\"]} stay"],
    ["{a}{b c}", "{row['a']}{row['b c']}"],
  ])("turns typed %s into row cells", (text, fstring) => {
    const loop = action("loop_rows", { actions: [action("typetext", { text })] });
    expect(renderAction(loop, 1)[2]).toBe(
      `        pyperclip.copy(f"${fstring.replace(/"/g, '\\"')}")`,
    );
  });

  it("leaves braces at the top level alone", () => {
    expect(renderAction(action("typetext", { text: "Hello {name}" }), 1)[1]).toBe(
      '    pyperclip.copy(f"Hello {name}")',
    );
  });
});
