import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import type { ButtonVariant } from "./button";
import { buttonClass } from "./button";

// The page's colour names and their values, read from the style sheet's theme (the tests run
// in the page's folder).
const sheet = readFileSync(resolve(process.cwd(), "src/index.css"), "utf8");
const palette = new Map(
  [...sheet.matchAll(/--color-([\w-]+):\s*rgb\((\d+) (\d+) (\d+)\)/g)].map((m) => [
    m[1]!,
    [Number(m[2]), Number(m[3]), Number(m[4])] as const,
  ]),
);

function colour(name: string): readonly [number, number, number] {
  const rgb = palette.get(name);
  if (!rgb) throw new Error(`no colour ${name} in the style sheet`);
  return rgb;
}

function luminance([r, g, b]: readonly [number, number, number]): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: readonly [number, number, number], b: readonly [number, number, number]) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

/** The colour a `disabled:` utility of the kind gives, or undefined. */
function disabled(classes: string, kind: "bg" | "text"): string | undefined {
  return classes.match(new RegExp(`(?:^| )disabled:${kind}-([\\w-]+)`))?.[1];
}

describe("disabled buttons", () => {
  // A variant without a background of its own shows the toolbar's and the panels' zinc-900.
  it.each<[ButtonVariant, string]>([
    ["primary", "Play"],
    ["destructive", "Stop"],
    ["ghost", "Clear, Undo, Redo"],
  ])("%s (%s) keeps its label at 3:1 or more", (variant) => {
    const classes = buttonClass(variant);
    expect(classes).not.toMatch(/disabled:opacity/);
    const text = disabled(classes, "text");
    expect(text).toBeDefined();
    const background = colour(disabled(classes, "bg") ?? "zinc-900");
    expect(contrast(colour(text!), background)).toBeGreaterThanOrEqual(3);
  });
});
