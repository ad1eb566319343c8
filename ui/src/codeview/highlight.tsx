// Highlighting for the code area. The editor asks for the whole text on every keystroke, and a
// long script has thousands of lines, so the text is cut into units (a line, or the lines a
// triple-quoted string spans), each unit highlighted once and kept, and each rendered as its
// own element keyed by its text: a keystroke re-highlights and redraws one unit, not the text.
import Prism from "prismjs/components/prism-core";
import "prismjs/components/prism-python";
import { memo } from "react";
import type { ReactNode } from "react";

const grammar = Prism.languages.python!;

/** Units highlighted so far. Emptied when it grows past the limit, so edits cannot pile up. */
const cache = new Map<string, string>();
const CACHE_LIMIT = 50_000;

export function highlightUnit(unit: string): string {
  let html = cache.get(unit);
  if (html === undefined) {
    if (cache.size >= CACHE_LIMIT) cache.clear();
    html = Prism.highlight(unit, grammar, "python");
    cache.set(unit, html);
  }
  return html;
}

/**
 * The triple quote that is still open at the end of `line`, given the one open at its start
 * (or null). Single-line strings and comments are passed over so their quotes do not count.
 */
function openTripleAfter(line: string, open: string | null): string | null {
  let i = 0;
  while (i < line.length) {
    if (open !== null) {
      const close = line.indexOf(open, i);
      if (close === -1) return open;
      // A backslash right before the closing quotes escapes the first of them.
      let slashes = 0;
      for (let j = close - 1; j >= 0 && line[j] === "\\"; j--) slashes++;
      if (slashes % 2 === 1) {
        i = close + 1;
        continue;
      }
      i = close + 3;
      open = null;
      continue;
    }
    const char = line[i];
    if (char === "#") return null;
    if (char === '"' || char === "'") {
      const triple = char.repeat(3);
      if (line.startsWith(triple, i)) {
        open = triple;
        i += 3;
        continue;
      }
      // A one-line string: skip to its closing quote or the end of the line.
      i++;
      while (i < line.length && line[i] !== char) i += line[i] === "\\" ? 2 : 1;
      i++;
      continue;
    }
    i++;
  }
  return open;
}

/** The text cut into highlighting units, which joined with line feeds give the text back. */
export function splitUnits(text: string): string[] {
  const lines = text.split("\n");
  const units: string[] = [];
  let open: string | null = null;
  let pending: string[] = [];
  for (const line of lines) {
    // Most lines hold no triple quote at all and need no scan.
    const scan = open !== null || line.includes('"""') || line.includes("'''");
    if (scan) open = openTripleAfter(line, open);
    if (open !== null) {
      pending.push(line);
      continue;
    }
    if (pending.length > 0) {
      pending.push(line);
      units.push(pending.join("\n"));
      pending = [];
    } else {
      units.push(line);
    }
  }
  if (pending.length > 0) units.push(pending.join("\n"));
  return units;
}

const Unit = memo(function Unit({ html }: { html: string }) {
  return <span dangerouslySetInnerHTML={{ __html: html }} />;
});

/**
 * The highlighted copy of the text as elements. A unit's key is its text and the number of
 * identical units before it, so inserting or removing a line leaves every other element alone.
 */
export function highlightCode(text: string): ReactNode {
  const seen = new Map<string, number>();
  const units = splitUnits(text);
  const nodes: ReactNode[] = units.map((unit, index) => {
    const count = seen.get(unit) ?? 0;
    seen.set(unit, count + 1);
    const last = index === units.length - 1;
    return (
      <Unit
        key={`${count}:${last ? "$" : ""}${unit}`}
        html={highlightUnit(unit) + (last ? "" : "\n")}
      />
    );
  });
  // Like a text area, the highlighted copy shows the empty line after a final line feed.
  nodes.push(<br key="end" />);
  return nodes;
}
