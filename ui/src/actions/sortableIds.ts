// The ids the list hands its sortable context. Whenever that items array changes, every
// sortable card re-renders, so with a thousand cards adding one action would redraw them
// all. The array therefore covers whole blocks of positions and is kept while the list fits
// in it: ids past the last card are ids no card registers, just like the ids of cards far
// from the visible area, and nothing can be dragged onto them.
import { useRef } from "react";
import { actionDragId } from "./dragIds";

const BLOCK = 256;

/**
 * How many positions the ids should cover for `count` cards, given that they cover
 * `current` now: the same while they suffice and are not far too many, else the next block.
 */
export function idCapacity(count: number, current: number): number {
  if (count <= current && current - count < 2 * BLOCK) return current;
  return Math.ceil(count / BLOCK) * BLOCK;
}

/** Top-level drag ids for positions 0..count-1 (and a few beyond), kept while they fit. */
export function useSortableIds(count: number): string[] {
  const ids = useRef<string[]>([]);
  const capacity = idCapacity(count, ids.current.length);
  if (capacity !== ids.current.length) {
    ids.current = Array.from({ length: capacity }, (_, i) => actionDragId(i));
  }
  return ids.current;
}
