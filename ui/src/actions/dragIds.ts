// The ids of everything that can be dragged or dropped on in the Builder view. Every id is
// built and read here, so the drop rules and the components agree on one spelling.
import { useMemo } from "react";
import { PALETTE_PREFIX } from "../shared/paletteGroups";

export const SCRIPT_CANVAS_ID = "script-canvas";

export type DragRef =
  | { kind: "palette"; operationId: string }
  | { kind: "action"; index: number }
  | { kind: "nested"; parent: number; index: number }
  | { kind: "loop-container"; parent: number }
  | { kind: "script-canvas" };

export const actionDragId = (index: number) => `action-${index}`;
export const nestedDragId = (parent: number, index: number) => `nested-${parent}-${index}`;
export const loopContainerId = (parent: number) => `loop-container-${parent}`;

// Positions are written in plain decimal, without signs or leading zeros, so each position
// has exactly one id.
const POSITION = "(0|[1-9][0-9]*)";
const ACTION = new RegExp(`^action-${POSITION}$`);
const NESTED = new RegExp(`^nested-${POSITION}-${POSITION}$`);
const LOOP_CONTAINER = new RegExp(`^loop-container-${POSITION}$`);

/**
 * The ids of a sortable list of `count` cards: the top-level list's, or the nested list's of
 * the loop at `parent`. Every card of the list re-renders when its ids change, so the array
 * is new only when the count or the loop's position changes.
 */
export function useDragIds(count: number, parent?: number): string[] {
  return useMemo(
    () =>
      Array.from({ length: count }, (_, i) =>
        parent === undefined ? actionDragId(i) : nestedDragId(parent, i),
      ),
    [count, parent],
  );
}

/** What an id names, or null for an id no part of the list uses. */
export function parseDragId(id: string): DragRef | null {
  if (id === SCRIPT_CANVAS_ID) return { kind: "script-canvas" };
  if (id.startsWith(PALETTE_PREFIX)) {
    return { kind: "palette", operationId: id.slice(PALETTE_PREFIX.length) };
  }
  let match = ACTION.exec(id);
  if (match) return { kind: "action", index: Number(match[1]) };
  match = NESTED.exec(id);
  if (match) return { kind: "nested", parent: Number(match[1]), index: Number(match[2]) };
  match = LOOP_CONTAINER.exec(id);
  if (match) return { kind: "loop-container", parent: Number(match[1]) };
  return null;
}

/** Whether two ids are cards of one sortable list: both top-level, or both in the same loop. */
export function sameList(a: string, b: string): boolean {
  const first = parseDragId(a);
  const second = parseDragId(b);
  if (first?.kind === "action") return second?.kind === "action";
  if (first?.kind === "nested") return second?.kind === "nested" && second.parent === first.parent;
  return false;
}
