import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { HighlightedText, highlightUnit, splitUnits } from "./highlight";

describe("splitUnits", () => {
  // prettier-ignore
  const cases: [string, string, string[]][] = [
    ["one unit per plain line", "a = 1\nb = 2\n", ["a = 1", "b = 2", ""]],
    ["a triple-quoted block stays whole", '#!\n"""\nName\n"""\nx', ["#!", '"""\nName\n"""', "x"]],
    ["a one-line docstring is one line", '    """Main automation script"""\nx', ['    """Main automation script"""', "x"]],
    ["quotes inside a one-line string do not open a block", "s = '\"\"\"'\nx", ["s = '\"\"\"'", "x"]],
    ["quotes in a comment do not open a block", "# '''\nx", ["# '''", "x"]],
    ["an escaped quote does not close a block", "'''a\\'''\nb'''\nx", ["'''a\\'''\nb'''", "x"]],
    ["a block that never closes runs to the end", "'''\na\nb", ["'''\na\nb"]],
  ];

  it.each(cases)("%s", (_name, text, units) => {
    expect(splitUnits(text)).toEqual(units);
    expect(splitUnits(text).join("\n")).toBe(text);
  });
});

describe("highlightUnit", () => {
  it("marks f-string text as string and its fields as Python", () => {
    const html = highlightUnit("pyperclip.copy(f\"Dear {row['name']}\")");
    const box = document.createElement("div");
    box.innerHTML = html;
    expect(box.textContent).toBe("pyperclip.copy(f\"Dear {row['name']}\")");
    const interpolation = box.querySelector(".token.string-interpolation .token.interpolation");
    expect(interpolation?.querySelector(".token.string")?.textContent).toBe("'name'");
    expect(box.querySelector(".token.string-interpolation > .token.string")?.textContent).toBe(
      'f"Dear ',
    );
  });
});

describe("HighlightedText", () => {
  const lines = (count: number) =>
    Array.from({ length: count }, (_, i) => `time.sleep(${i})`).join("\n") + "\n";

  // The last column: the lines whose blocks stay the same elements.
  // prettier-ignore
  const edits: [string, (text: string) => string, number[]][] = [
    ["a character typed in a line", (text) => text.replace("sleep(50)", "sleep(510)"), [10, 90]],
    ["a line inserted", (text) => text.replace("time.sleep(50)\n", "time.sleep(50)\nx = 1\n"), [10, 90]],
    ["a line removed", (text) => text.replace("time.sleep(50)\n", ""), [10, 90]],
    ["text added after the last line feed", (text) => text + "tail", [10, 90]],
    ["a triple quote opened, which takes in the lines after it", (text) => text.replace("time.sleep(50)", '"""'), [10]],
    ["a thousand lines pasted", (text) => text.replace("time.sleep(50)\n", "pass\n".repeat(1000)), [10, 90]],
    ["most lines removed", (text) => text.slice(0, 200), [10]],
    ["everything replaced", () => "a\n\nb", []],
  ];

  it.each(edits)("after %s shows the new text", (_name, edit, kept) => {
    const before = lines(300);
    const after = edit(before);
    const { container, rerender } = render(<HighlightedText text={before} />);
    const box = container.firstElementChild!;
    const units = () => Array.from(box.querySelectorAll(":scope > div > div"));
    const block = (text: string) => units().find((unit) => unit.textContent === text + "\n");
    const blocks = new Map([10, 90].map((line) => [line, block(`time.sleep(${line})`)!]));
    rerender(<HighlightedText text={after} />);
    expect(box.textContent).toBe(after);
    expect(
      units()
        .map((unit) => unit.textContent)
        .join(""),
    ).toBe(after);
    // Units stay grouped in small, non-empty blocks.
    for (const group of Array.from(box.children)) {
      expect(group.childElementCount).toBeGreaterThan(0);
      expect(group.childElementCount).toBeLessThanOrEqual(128);
    }
    for (const [line, element] of blocks) {
      expect(box.contains(element), `line ${line}`).toBe(kept.includes(line));
    }
  });

  it("shows an empty last line after a final line feed, as a text area does", () => {
    const { container } = render(<HighlightedText text={"a\n"} />);
    expect(container.querySelector(":scope > div > div > div:last-child")?.innerHTML).toBe("<br>");
  });
});
