// Highlighting for the code area. The editor asks for the whole text on every keystroke, and a
// long script has thousands of lines, so the text is cut into units (a line, or the lines a
// triple-quoted string spans), each unit highlighted once and kept, and each rendered as its
// own block: a keystroke re-highlights and redraws the units it touched, not the whole text.
import Prism from "prismjs/components/prism-core";
import "prismjs/components/prism-python";
import { useLayoutEffect, useRef } from "react";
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

function unitHtml(unit: string, last: boolean): string {
  // Every unit but the last ends with its line feed; like a text area, the highlighted copy
  // shows the empty line after a final line feed, which a bare trailing line feed would not.
  if (!last) return highlightUnit(unit) + "\n";
  return unit === "" ? "<br>" : highlightUnit(unit);
}

function unitNodes(units: readonly string[], from: number, to: number): HTMLElement[] {
  const box = document.createElement("div");
  let html = "";
  for (let i = from; i < to; i++) {
    html += `<div>${unitHtml(units[i]!, i === units.length - 1)}</div>`;
  }
  box.innerHTML = html;
  return Array.from(box.children) as HTMLElement[];
}

interface Shown {
  /** The units on screen, the last one marked, so it is redrawn when it stops being last. */
  keys: string[];
  nodes: HTMLElement[];
}

const LAST = "\u0000last";

/**
 * Units are grouped in blocks of about this many. One block of thousands of children costs a
 * walk over all of them on every layout and paint; two levels keep both short.
 */
const GROUP = 64;

function newGroup(): HTMLElement {
  return document.createElement("div");
}

/** Splits a group that has grown past twice the size into groups of the usual size. */
function splitGroup(group: HTMLElement): void {
  const children = Array.from(group.children);
  let after: HTMLElement = group;
  for (let i = GROUP; i < children.length; i += GROUP) {
    const piece = newGroup();
    piece.append(...children.slice(i, i + GROUP));
    after.after(piece);
    after = piece;
  }
}

function removeUnit(node: HTMLElement): void {
  const group = node.parentElement;
  node.remove();
  if (group && group.childElementCount === 0) group.remove();
}

function insertUnits(container: HTMLElement, added: HTMLElement[], next: HTMLElement | null): void {
  if (added.length === 0) return;
  let group = next?.parentElement ?? (container.lastElementChild as HTMLElement | null);
  if (!group) {
    group = newGroup();
    container.append(group);
  }
  for (const node of added) group.insertBefore(node, next);
  if (group.childElementCount > 2 * GROUP) splitGroup(group);
}

/**
 * The highlighted copy of a text. Each unit is a block of its own, so the engine lays out
 * again only the blocks that changed; after an edit the units before and after the change
 * are kept as they are and only those between are replaced.
 */
export function HighlightedText({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  const shown = useRef<Shown>({ keys: [], nodes: [] });
  useLayoutEffect(() => {
    const container = box.current!;
    const units = splitUnits(text);
    const keys = units.slice();
    keys[keys.length - 1] += LAST;
    const { keys: before, nodes } = shown.current;
    let start = 0;
    while (start < before.length && start < keys.length && before[start] === keys[start]) start++;
    let oldEnd = before.length;
    let newEnd = keys.length;
    while (oldEnd > start && newEnd > start && before[oldEnd - 1] === keys[newEnd - 1]) {
      oldEnd--;
      newEnd--;
    }
    for (let i = start; i < oldEnd; i++) removeUnit(nodes[i]!);
    const added = unitNodes(units, start, newEnd);
    insertUnits(container, added, nodes[oldEnd] ?? null);
    nodes.splice(start, oldEnd - start, ...added);
    shown.current = { keys, nodes };
  }, [text]);
  return <div ref={box} />;
}

/** The editor's highlight callback: the whole text, drawn by one element that patches itself. */
export function highlightCode(text: string): ReactNode {
  return <HighlightedText text={text} />;
}
