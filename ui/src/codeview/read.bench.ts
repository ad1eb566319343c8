// Reading 1 MB of code back into steps: a long single line that once made the filter and
// template patterns backtrack, many short step lines, a deep staircase of loops (refused past
// the nesting a document can hold), the rendering of a large document read back with that
// document at hand, and documents of steps that look alike, edited. Each should take well
// under 0.2 s.
import { bench, describe } from "vitest";
import type { AutomationScript } from "../catalog";
import { createAction, operations } from "../catalog";
import { initialScript } from "../store/operations";
import { CodeReadError, readCode } from "./read";
import { renderScript } from "./render";

const MB = 1 << 20;

const oneLine = "    " + "a = ".repeat(MB / 4);
const filterLike = "    " + "df = df[df['".repeat(MB / 12);
const stepLines = "    mouse.click(10, 20, button='left')\n".repeat(MB / 38);
const brackets = "    x = (" + "[".repeat(MB / 2) + "]".repeat(MB / 2) + ")\n";
let staircase = "";
for (let depth = 1; staircase.length < MB; depth++) {
  staircase += " ".repeat(4 * depth) + "for i in range(2):\n";
}

const script: AutomationScript = {
  ...initialScript("2025-01-31T09:15:02.123Z"),
  actions: Array.from({ length: 20000 }, (_, i) =>
    createAction(operations[i % operations.length]!.id),
  ),
};
const rendered = renderScript(script);

// Steps that look alike: a document of clicks whose lines were all pasted again, and one of
// loops that share a header and whose bodies were all edited.
const clicks: AutomationScript = {
  ...initialScript("2025-01-31T09:15:02.123Z"),
  actions: Array.from({ length: 14000 }, () => createAction("click")),
};
const clickLines = renderScript(clicks).split("\n\nif ")[0]!.split("def main():")[1]!;
const pastedAgain = renderScript(clicks).replace(clickLines, clickLines + clickLines);
const loops: AutomationScript = {
  ...initialScript("2025-01-31T09:15:02.123Z"),
  actions: Array.from({ length: 20000 }, (_, n) => ({
    ...createAction("loop"),
    actions: [{ ...createAction("wait"), duration: n }],
  })),
};
const editedLoops = renderScript(loops).replace(/time\.sleep\((\d+)\)/g, "time.sleep($1.5)");

describe(`reading 1 MB of code (the rendered document: ${(rendered.length / MB).toFixed(1)} MB)`, () => {
  bench("one line of 'a = ' repeated", () => {
    readCode(oneLine);
  });
  bench("one line of a filter's start repeated", () => {
    readCode(filterLike);
  });
  bench("short step lines", () => {
    readCode(stepLines);
  });
  bench("one expression of nested brackets", () => {
    readCode(brackets);
  });
  bench("a staircase of nested loops (refused)", () => {
    try {
      readCode(staircase);
    } catch (error) {
      if (!(error instanceof CodeReadError)) throw error;
    }
  });
  bench("a 20,000-step document read back unedited", () => {
    readCode(rendered, 0, script);
  });
  bench(`14,000 alike clicks pasted again (${(pastedAgain.length / MB).toFixed(1)} MB)`, () => {
    readCode(pastedAgain, 0, clicks);
  });
  bench(
    `20,000 alike loops, every body edited (${(editedLoops.length / MB).toFixed(1)} MB)`,
    () => {
      readCode(editedLoops, 0, loops);
    },
  );
});
