// Text that Python accepts reads back into steps that each compile on their own. Playback
// puts a step report between top-level steps, so a statement split across two steps (an
// "if" without its "else", half a bracket, half a string) would fail there with a
// SyntaxError. The texts are built from statements of every kind Python has; python3 judges
// them, and then each step read back, in two runs of its own.
import { execFileSync } from "node:child_process";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Action } from "../catalog";
import { readCode } from "./read";
import { renderAction, renderScript } from "./render";
import { initialScript } from "../store/operations";

const RUNS = 2000;

const COMPILE = `
import json, sys
failed = []
for index, text in enumerate(json.load(sys.stdin)):
    try:
        compile(text, '<code>', 'exec', dont_inherit=True)
    except (SyntaxError, ValueError):
        failed.append(index)
print(json.dumps(failed))
`;

/** The indices of the texts Python does not compile. */
function notCompiling(texts: string[]): number[] {
  const out = execFileSync("python3", ["-c", COMPILE], {
    input: JSON.stringify(texts),
    maxBuffer: 1 << 28,
  });
  return JSON.parse(out.toString()) as number[];
}

const SIMPLE = [
  "mouse.click(10, 20, button='left')",
  "time.sleep(0)",
  "keyboard.press('tab')",
  "keyboard.type('a\\'b', interval=0)",
  "x = 1",
  "# a note",
  "df = df[df['a'] >= 3]",
  "print('#', \"'\")",
];

/** One statement at `indent`, possibly with a block of more statements under it. */
function statement(depth: number): fc.Arbitrary<string[]> {
  const simple = fc.constantFrom(...SIMPLE).map((line) => [line]);
  if (depth >= 3) return simple;
  const block = fc
    .array(statement(depth + 1), { minLength: 1, maxLength: 3 })
    .map((items) => items.flat().map((line) => "    " + line));
  const tabBlock = block.map((lines) => lines.map((line) => line.replace(/^ {4}/, "\t")));
  return fc.oneof(
    { weight: 4, arbitrary: simple },
    fc.constantFrom<string[]>(
      ['s = """a', "", "    b", '"""'],
      ["values = [", "    1,", "", "2]"],
      ["total = 1 + \\", "    2"],
      ["@decorate", "def helper():", "    return {", "}"],
      ["text = ('a'", "        'b')"],
    ),
    fc.tuple(block, block).map(([a, b]) => ["if ready:", ...a, "# between", "else:", ...b]),
    fc
      .tuple(block, block, block)
      .map(([a, b, c]) => ["try:", ...a, "except ValueError:", ...b, "finally:", ...c]),
    block.map((body) => ["for i in range(2):", ...body]),
    tabBlock.map((body) => ["for i in range(3):", ...body]),
    fc.tuple(block, block).map(([a, b]) => ["for col in df.columns:", ...a, "else:", ...b]),
    block.map((body) => ["while False:", ...body]),
    block.map((body) => ["with open('f') as f:", ...body]),
  );
}

const texts = fc.array(statement(1), { minLength: 1, maxLength: 6 }).map((statements) => {
  const body = statements.flat().map((line) => (line === "" ? "" : "    " + line));
  const scaffold = renderScript(initialScript("2025-01-31T09:15:02.123Z")).split("\n");
  const main = scaffold.indexOf('    """Main automation script"""');
  return [...scaffold.slice(0, main + 1), ...body, ...scaffold.slice(main + 1)].join("\n");
});

/** A step as playback holds it: its lines alone in main's body, a report before it. */
function stepProgram(step: Action): string {
  return ["def main():", "    report()", ...renderAction(step, 1), "    report()", ""].join("\n");
}

describe("text that Python accepts", () => {
  it("reads back into steps that each compile on their own", () => {
    const samples = fc.sample(texts, { numRuns: RUNS, seed: 25 });
    const refused = new Set(notCompiling(samples));
    const accepted = samples.filter((_, index) => !refused.has(index));
    expect(accepted.length).toBeGreaterThan(RUNS / 2);
    const programs: string[] = [];
    const origins: string[] = [];
    for (const text of accepted) {
      for (const step of readCode(text, 0)) {
        programs.push(stepProgram(step));
        origins.push(text);
      }
    }
    const broken = notCompiling(programs).map(
      (index) => `${origins[index]}\n--- step ---\n${programs[index]}`,
    );
    expect(broken.slice(0, 3)).toEqual([]);
  }, 300_000);
});
