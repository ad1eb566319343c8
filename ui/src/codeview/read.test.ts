import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import { createAction } from "../catalog";
import { initialScript } from "../store/operations";
import { readCode, unescapeText } from "./read";
import { escapeText } from "../values";
import { renderScript } from "./render";

const NOW = Date.UTC(2025, 0, 31, 9, 15, 2, 123);
const MODIFIERS = { ctrl: false, shift: false, alt: false, win: false };

function action(type: string, values: Record<string, unknown> = {}): Action {
  return { ...createAction(type), timestamp: NOW / 1000, ...values } as Action;
}

/** Reads main's body: the lines are indented as the view writes steps at the top level. */
function readBody(...lines: string[]): Action[] {
  return readCode(lines.map((line) => "    " + line).join("\n"), NOW);
}

describe("readCode, one line at a time", () => {
  // prettier-ignore
  const cases: [string, string, Action[]][] = [
    ["a click without button", "mouse.click(10, 20)", [action("click", { x: 10, y: 20, modifiers: MODIFIERS })]],
    [
      "a click with every part",
      'mouse.click(7,8, button="middle", duration=0.25)',
      [action("click", { x: 7, y: 8, button: "middle", duration: 0.25, modifiers: MODIFIERS })],
    ],
    [
      "a click at negative coordinates",
      "mouse.click(-5, 20, button='left')",
      [action("click", { x: -5, y: 20, modifiers: MODIFIERS })],
    ],
    ["a key", "keyboard.press('ctrl+v')", [action("keypress", { key: "ctrl+v", modifiers: MODIFIERS })]],
    ["an escaped key", "keyboard.press('\\'')", [action("keypress", { key: "'", modifiers: MODIFIERS })]],
    ["typed text with its escapes undone", "keyboard.type('it\\'s\\n\\\\', interval=0.05)", [action("typetext", { text: "it's\n\\" })]],
    ["typed text without interval", 'keyboard.type("hi")', [action("typetext", { text: "hi", interval: 0.05 })]],
    ["an escape the view never writes stays", "keyboard.type('a\\x', interval=1)", [action("typetext", { text: "a\\x", interval: 1 })]],
    ["a wait", "time.sleep(2.5)", [action("wait", { duration: 2.5 })]],
    ["a comment", "#   spaced", [action("comment", { text: "  spaced" })]],
    ["a comment without a blank", "#tight", [action("comment", { text: "tight" })]],
    ["an empty comment", "#", [action("comment", { text: "" })]],
    ["lines of one comment", "# one\n    # two", [action("comment", { text: "one\ntwo" })]],
    ["an unknown operation", "# Unknown operation: Click", [{ type: "Click", timestamp: NOW / 1000 }]],
    [
      "the clipboard form",
      '# Copy to clipboard and paste (instant)\n    pyperclip.copy(f"Hi {name} \\"x\\"\\n")\n    keyboard.press(\'ctrl+v\')',
      [action("typetext", { text: 'Hi {name} "x"\n' })],
    ],
    [
      "a lone copy line is custom code, the paste a key",
      'pyperclip.copy(f"a")\n    keyboard.press(\'ctrl+v\')',
      [action("custom", { code: 'pyperclip.copy(f"a")' }), action("keypress", { key: "ctrl+v", modifiers: MODIFIERS })],
    ],
    [
      "a CSV reader",
      "sales = pd.read_csv('C:\\\\in.csv', sep=';', encoding='utf-8')",
      [action("read_csv", { var_name: "sales", file_path: "C:\\in.csv", delimiter: ";", encoding: "utf-8" })],
    ],
    ["a CSV reader with automatic settings", "df = pd.read_csv('a.csv')", [action("read_csv", { file_path: "a.csv" })]],
    ["an Excel reader", "df = pd.read_excel('x.xlsx', sheet_name='Q\\'1')", [action("read_excel", { file_path: "x.xlsx", sheet_name: "Q'1" })]],
    ["a numeric filter", "df = df[df['age'] >= 30]", [action("filter", { column: "age", filter_operator: ">=", filter_value: "30" })]],
    ["a quoted filter", "df = df[df['city'] == 'Ber\\'lin']", [action("filter", { column: "city", filter_value: "Ber'lin" })]],
    [
      "a contains filter",
      "d = d[d['name'].str.contains('x', na=False)]",
      [action("filter", { var_name: "d", column: "name", filter_operator: "contains", filter_value: "x" })],
    ],
    ["a filter on a bare name is custom code", "df = df[df['a'] == b]", [action("custom", { code: "df = df[df['a'] == b]" })]],
    ["a filter on two frames is custom code", "df = other[df['a'] == 1]", [action("custom", { code: "df = other[df['a'] == 1]" })]],
    ["a join", "df = data.join_data(df, df2, on='id', how='left')", [action("join", { join_on: "id", join_how: "left" })]],
    ["a join on different names is custom code", "df = data.join_data(dx, df2, on='id', how='left')", [action("custom", { code: "df = data.join_data(dx, df2, on='id', how='left')" })]],
    ["selected columns", "df = data.select_columns(df, [name, age])", [action("select_columns", { columns: ["name", "age"] })]],
    ["a CSV save", "data.save_csv(df, 'o.csv', delimiter=';')", [action("save_csv", { file_path: "o.csv", delimiter: ";" })]],
    ["an Excel save without sheet", "data.save_excel(df, 'o.xlsx')", [action("save_excel", { file_path: "o.xlsx", sheet_name: "" })]],
    ["a file copy", "data.copy_file('C:\\\\a', 'D:\\\\b')", [action("copy_file", { file_path: "C:\\a", var_name2: "D:\\b" })]],
    ["an unknown line", "print('hi')", [action("custom", { code: "print('hi')" })]],
    ["an import of the user's", "import os", [action("custom", { code: "import os" })]],
    ["text after a step's call", "time.sleep(1)  # short", [action("custom", { code: "time.sleep(1)  # short" })]],
  ];

  it.each(cases)("%s", (_name, text, expected) => {
    expect(readBody(text)).toEqual(expected);
  });
});

describe("readCode, structure", () => {
  it("skips the view's scaffolding: a one-click script named Demo reads back as the click", () => {
    const text = renderScript({
      ...initialScript("2025-01-31T09:15:02.123Z"),
      name: "Demo",
      description: "What it does\nimport os",
      actions: [createAction("read_csv"), { ...createAction("click"), x: 3, y: 4 }],
    });
    expect(readCode(text, NOW)).toEqual([
      action("read_csv"),
      action("click", { x: 3, y: 4, modifiers: MODIFIERS }),
    ]);
  });

  it("rebuilds loops from indentation, empty bodies included", () => {
    const text = [
      "def main():",
      "    for i in range(3):",
      "        for col in sales.columns:",
      "            pass  # Add actions here - use {col} for column name",
      "        for index, row in df.iterrows():",
      "            # Copy to clipboard and paste (instant)",
      '            pyperclip.copy(f"{row[\'name\']}, {row[\\"x\\"]}")',
      "            keyboard.press('ctrl+v')",
      "        time.sleep(1)",
      "    time.sleep(2)",
    ].join("\n");
    expect(readCode(text, NOW)).toEqual([
      action("loop", {
        iterations: 3,
        actions: [
          action("loop_columns", { var_name: "sales" }),
          action("loop_rows", { actions: [action("typetext", { text: '{name}, {row["x"]}' })] }),
          action("wait", { duration: 1 }),
        ],
      }),
      action("wait", { duration: 2 }),
    ]);
  });

  it("keeps lines indented under custom code as that code", () => {
    expect(readBody("if ready:", "    go()", "        again()", "x = 1")).toEqual([
      action("custom", { code: "if ready:\n    go()\n        again()" }),
      action("custom", { code: "x = 1" }),
    ]);
  });

  it("keeps a stray indented line after another step as custom code with its indentation", () => {
    expect(readBody("time.sleep(1)", "  go()")).toEqual([
      action("wait", { duration: 1 }),
      action("custom", { code: "  go()" }),
    ]);
  });

  it("reads text without scaffolding, and lines written after main at the top level", () => {
    expect(readCode("time.sleep(3)\nmouse.click(1, 2)", NOW)).toHaveLength(2);
    const text =
      'def main():\n    time.sleep(1)\nx = 2\n\nif __name__ == "__main__":\n    main()\n';
    expect(readCode(text, NOW)).toEqual([
      action("wait", { duration: 1 }),
      action("custom", { code: "x = 2" }),
    ]);
  });

  it("does not let a header that never closes swallow the steps", () => {
    const text = '"""\nName\n\ndef main():\n    time.sleep(4)\n';
    expect(readCode(text, NOW)).toEqual([
      action("custom", { code: "Name" }),
      action("wait", { duration: 4 }),
    ]);
  });

  it("reads any text without failing, trailing white space and carriage returns dropped", () => {
    expect(readCode("", NOW)).toEqual([]);
    expect(readCode("   \n\t\n", NOW)).toEqual([]);
    expect(readBody("time.sleep(1)\r", "x = 1   ")).toEqual([
      action("wait", { duration: 1 }),
      action("custom", { code: "x = 1" }),
    ]);
  });

  it("stamps every action with the time in seconds, to the millisecond", () => {
    const [click] = readBody("mouse.click(1, 2)");
    expect(click?.timestamp).toBe(1738314902.123);
  });
});

describe("readCode, with the document the text was rendered from", () => {
  // Steps that look alike, told apart by a member the text does not show.
  const clicks = Array.from({ length: 30 }, (_, n) => ({ ...createAction("click"), n }));
  const loops = Array.from({ length: 30 }, (_, n) => ({
    ...createAction("loop"),
    n,
    actions: [{ ...createAction("wait"), duration: n }],
  }));
  const script = (actions: Action[]) => ({ ...initialScript("2025-01-31T09:15:02.123Z"), actions });
  const stepLines = (text: string) =>
    text.slice(text.indexOf("def main():"), text.indexOf("\n\nif "));

  it("gives back each step once, in its place, and reads lines pasted again as new steps", () => {
    const document = script(clicks);
    const text = renderScript(document);
    const lines = stepLines(text).split("\n").slice(2);
    const steps = lines.join("\n");
    const cases = [
      // all the steps pasted again after them
      { edit: steps + "\n" + steps, kept: clicks, added: 30, at: 30 },
      // all but the first pasted again
      { edit: steps + "\n" + lines.slice(1).join("\n"), kept: clicks, added: 29, at: 30 },
      // ten pasted before them: the first lines stand where the document had its first steps
      { edit: lines.slice(0, 10).join("\n") + "\n" + steps, kept: clicks, added: 10, at: 30 },
      // the first five deleted, all pasted twice more: alike lines are told apart by place
      { edit: [lines.slice(5), lines, lines].flat().join("\n"), kept: clicks, added: 55, at: 30 },
    ];
    for (const { edit, kept, added, at } of cases) {
      const read = readCode(text.replace(steps, edit), NOW, document);
      expect(read).toHaveLength(kept.length + added);
      const fresh = { ...action("click"), duration: 0, modifiers: MODIFIERS };
      const expected: Action[] = [...kept];
      expected.splice(at, 0, ...Array.from({ length: added }, () => fresh));
      expect(read).toEqual(expected);
    }
  });

  it("keeps each edited loop's own members, however many loops share its header", () => {
    const document = script(loops);
    const text = renderScript(document).replace(/time\.sleep\((\d+)\)/g, "time.sleep($1.5)");
    expect(readCode(text, NOW, document)).toEqual(
      loops.map((loop, n) => ({
        ...loop,
        actions: [action("wait", { duration: n + 0.5 })],
      })),
    );
  });
});

describe("unescapeText", () => {
  it.each(["", "it's", "C:\\new\\table.csv", "a\nb\rc\td", "\\'\\n", "'''", "\\"])(
    "gives back %j after escaping",
    (text) => {
      expect(unescapeText(escapeText(text))).toBe(text);
    },
  );
});
