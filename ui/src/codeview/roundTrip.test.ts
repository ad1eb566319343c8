// Rendering a script and reading the text back must give the same steps. The scripts come from
// a small seeded generator: every catalog operation, loops nested three deep, and text full of
// quotes, backslashes, braces and line breaks.
import { describe, expect, it } from "vitest";
import type { Action, AutomationScript, JsonValue } from "../catalog";
import { createAction, getOperation, operations } from "../catalog";
import { initialScript } from "../store/operations";
import { readCode } from "./read";
import { scanLines } from "./pylines";
import { renderScript } from "./render";

/** A small deterministic random source (mulberry32), so a failure names its seed. */
function randomSource(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (below: number) => Math.floor(next() * below);
  const pick = <T>(items: readonly T[]): T => items[int(items.length)] as T;
  return { next, int, pick };
}
type Random = ReturnType<typeof randomSource>;

const HOSTILE = [
  "a",
  "Z",
  "n",
  "t",
  " ",
  "'",
  '"',
  "\\",
  "{",
  "}",
  "\n",
  "\r",
  "\t",
  "é",
  "😀",
  "(",
  ")",
  ",",
  "=",
  "#",
  ":",
  "[",
  "]",
  "%",
  "f",
];
const NAMES = ["df", "df2", "sales", "_t", "rows9"];
const WORDS = ["name", "age", "first name", "e-mail", "x"];

function hostile(random: Random, max = 12, without: readonly string[] = []): string {
  const pool = HOSTILE.filter((char) => !without.includes(char));
  let text = "";
  for (let n = random.int(max + 1); n > 0; n--) text += random.pick(pool);
  return text;
}

/** Text of a comment: any characters, no white space at the end of a line (it is not kept). */
function commentText(random: Random): string {
  const pieces: string[] = [];
  for (let n = 1 + random.int(3); n > 0; n--) {
    pieces.push(hostile(random, 8, ["\n"]).replace(/\s+$/, ""));
  }
  return pieces.join("\n");
}

/** Custom code that no other step's line looks like; continuation lines are indented. */
function customCode(random: Random): string {
  return random.pick([
    () => "value = compute(3)",
    () => `print('${hostile(random, 6, ["\n", "\r", "'", "\\"])}')`.trimEnd(),
    () => "if ready:\n    go()\n    if again:\n        go()",
    () => "total += 1",
  ])();
}

const LOOPS = ["loop", "loop_rows", "loop_columns"];

function generateAction(random: Random, depth: number): Action {
  const types = depth >= 4 ? operations.filter((op) => !op.hasNestedActions) : operations;
  const type = random.pick(types).id;
  const action = createAction(type);
  const set = (values: Record<string, JsonValue>) => Object.assign(action, values);
  switch (type) {
    case "click":
      set({
        x: random.int(3000) - 100,
        y: random.int(2000),
        button: random.pick(["left", "right", "middle"]),
        duration: random.next(),
      });
      break;
    case "keypress":
      set({ key: hostile(random, 6) });
      break;
    case "typetext":
      set({ text: hostile(random, 16), interval: random.pick([0.01, 0.05, 0.1, 1.5]) });
      break;
    case "wait":
      set({ duration: random.pick([0.5, 1, 2.25, 10, 1e-7]) });
      break;
    case "comment":
      set({ text: commentText(random) });
      break;
    case "custom":
      set({ code: customCode(random) });
      break;
    case "loop":
    case "loop_rows":
    case "loop_columns":
      if (type === "loop") set({ iterations: 1 + random.int(50) });
      else set({ var_name: random.pick(NAMES) });
      set({ actions: generateBlock(random, depth + 1, random.int(4)) });
      break;
    case "filter":
      set({
        var_name: random.pick(NAMES),
        column: hostile(random),
        filter_operator: random.pick(getOperation("filter")!.fields[2]!.options!),
        filter_value: random.pick([
          () => hostile(random),
          () => String(random.int(100)),
          () => " 2.5e3 ",
          () => "0x1F",
        ])(),
      });
      break;
    case "select_columns":
      set({
        var_name: random.pick(NAMES),
        columns: random.pick([() => "", () => WORDS.slice(random.int(3), 3 + random.int(3))])(),
      });
      break;
    default:
      // Every other operation: names where the line has names, hostile text in its strings.
      for (const field of getOperation(type)!.fields) {
        if (field.type === "select") action[field.name] = random.pick(field.options!);
        else if (field.name.startsWith("var_name")) action[field.name] = random.pick(NAMES);
        else action[field.name] = hostile(random);
      }
  }
  return action;
}

/** Two comments side by side read back as one; the generator keeps them apart. */
function generateBlock(random: Random, depth: number, count: number): Action[] {
  const block: Action[] = [];
  while (block.length < count) {
    const next = generateAction(random, depth);
    if (next.type === "comment" && block.at(-1)?.type === "comment") continue;
    block.push(next);
  }
  return block;
}

function generateScript(seed: number): AutomationScript {
  const random = randomSource(seed);
  return {
    ...initialScript("2025-01-31T09:15:02.123Z"),
    name: "Script " + hostile(random, 10, ["\n"]),
    description: random.int(2) ? "" : hostile(random, 20).replace(/"""/g, ""),
    actions: generateBlock(random, 1, 1 + random.int(12)),
  };
}

/**
 * The steps as far as the text shows them: the members the rendering leaves out (timestamps,
 * a click's or key's duration and modifiers, the interval of text pasted through the
 * clipboard) take the values a freshly read step has.
 */
function shown(actions: Action[]): Action[] {
  return actions.map((action) => {
    const { timestamp: _t, modifiers: _m, ...rest } = action;
    const copy: Action = { ...rest };
    if (copy.type === "click" || copy.type === "keypress") copy.duration = 0;
    if (copy.type === "typetext" && /\{/.test(String(copy.text)) && /\}/.test(String(copy.text))) {
      copy.interval = 0.05;
    }
    if (Array.isArray(copy.actions) && LOOPS.includes(copy.type))
      copy.actions = shown(copy.actions as Action[]);
    return copy;
  });
}

const SEEDS = Array.from({ length: 400 }, (_, i) => i + 1);

describe("the Code view's text reads back as the script it shows", () => {
  it("gives back the same steps for generated scripts", () => {
    for (const seed of SEEDS) {
      const script = generateScript(seed);
      const text = renderScript(script);
      expect(shown(readCode(text)), `seed ${seed}:\n${text}`).toEqual(shown(script.actions));
    }
  });

  it("covers every catalog operation and loops three deep", () => {
    const seen = new Set<string>();
    let deepest = 0;
    const walk = (actions: Action[], depth: number) => {
      for (const action of actions) {
        seen.add(action.type);
        deepest = Math.max(deepest, depth);
        if (Array.isArray(action.actions)) walk(action.actions as Action[], depth + 1);
      }
    };
    for (const seed of SEEDS) walk(generateScript(seed).actions, 1);
    expect([...seen].sort()).toEqual(operations.map((op) => op.id).sort());
    expect(deepest).toBeGreaterThanOrEqual(4);
  });

  it("renders the same text again from what it read, whatever the script holds", () => {
    // Zero values, empty text, side-by-side comments and multi-line code come back as other
    // but equivalent steps: the text they show does not change.
    const awkward: Action[] = [
      { ...createAction("wait"), duration: 0 },
      {
        ...createAction("loop"),
        iterations: 0,
        actions: [{ ...createAction("custom"), code: "" }],
      },
      { ...createAction("comment"), text: "one" },
      { ...createAction("comment"), text: "two\n" },
      { ...createAction("custom"), code: "a = 1\nb = 2" },
      { ...createAction("typetext"), text: "", interval: 0 },
      { ...createAction("read_csv"), var_name: "", delimiter: "" },
      { ...createAction("select_columns"), columns: [] },
      { type: "Mystery", value: 1 },
    ];
    for (const seed of SEEDS.slice(0, 100)) {
      const script = generateScript(seed);
      const random = randomSource(seed);
      const actions = [...script.actions];
      actions.splice(random.int(actions.length + 1), 0, random.pick(awkward), random.pick(awkward));
      const text = renderScript({ ...script, actions });
      expect(renderScript({ ...script, actions: readCode(text) }), `seed ${seed}`).toBe(text);
    }
  });
});

/** Lines of every kind the reader meets, to build arbitrary texts from. */
const FRAGMENTS = [
  "mouse.click(10, 20, button='left')",
  "mouse.click(-5, 2.5)",
  "keyboard.press('ctrl+v')",
  "keyboard.type('it\\'s', interval=0.1)",
  "time.sleep(2)",
  "for i in range(3):",
  "for index, row in df.iterrows():",
  "for col in df.columns:",
  "pass  # Add actions here",
  "# a note",
  "#",
  "# Copy to clipboard and paste (instant)",
  "pyperclip.copy(f\"Hi {row['name']}\")",
  "# Unknown operation: Mystery",
  "df = pd.read_csv('a.csv', sep=';')",
  "df = df[df['a'] >= 3]",
  "df = data.join_data(df, df2, on='id', how='left')",
  "data.save_excel(df, 'o.xlsx', sheet_name='S')",
  "def main():",
  '    """Main automation script"""',
  '"""',
  "import time",
  'if __name__ == "__main__":',
  "main()",
  "print('x')",
  "if ready:",
  "",
  "}",
  "'''",
];

function arbitraryText(seed: number): string {
  const random = randomSource(seed);
  const lines: string[] = [];
  for (let n = random.int(30); n > 0; n--) {
    lines.push(" ".repeat(random.pick([0, 0, 2, 4, 4, 8, 12])) + random.pick(FRAGMENTS));
  }
  return lines.join(random.pick(["\n", "\n", "\r\n"]));
}

/** Whether a code line stands deeper than the code before it without a block opening there. */
function unexpectedIndent(code: string): boolean {
  const lines = code
    .split("\n")
    .filter((line) => line.trim() !== "" && !line.trim().startsWith("#"));
  return lines.some((line, i) => {
    const indent = line.length - line.trimStart().length;
    if (i === 0) return indent > 0;
    const before = lines[i - 1]!;
    return indent > before.length - before.trimStart().length && !before.trimEnd().endsWith(":");
  });
}

describe("reading any text", () => {
  it("never fails, and what it reads renders to a text that reads back the same", () => {
    for (const seed of SEEDS) {
      const text = arbitraryText(seed);
      const actions = readCode(text);
      // A string left open takes the rest of the text, scaffolding included, into one step:
      // that text is not Python, and Update refuses it before reading.
      if (scanLines(text + "\n").at(-1)!.continues) continue;
      // So does a line indented where no block opens (Python's "unexpected indent"): it is kept
      // as code with its indentation, and the steps around it are placed by the code after it.
      if (actions.some((a) => a.type === "custom" && unexpectedIndent(String(a.code)))) continue;
      const again = readCode(renderScript({ ...generateScript(seed), actions }));
      expect(shown(again), `seed ${seed}:\n${text}`).toEqual(shown(actions));
    }
  });
});
