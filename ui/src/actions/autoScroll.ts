// How the card list scrolls by itself while something dragged is held near its top or bottom
// edge. The drag-and-drop library's own scrolling moves a fixed distance per timer tick; when
// frames are slow (a long list painted without a GPU) the ticks wait for the frames, and a
// drag through thousands of steps takes minutes. Here the distance follows the time that has
// passed, so the list moves as fast whatever the frame rate: at the very edge it crosses the
// whole list in about eight seconds, and short lists keep a speed the eye can follow.

import { useEffect, useRef } from "react";
import type { RefObject } from "react";
import { useDndMonitor } from "@dnd-kit/core";

/** Marks the element that scrolls this way; the library's own scrolling leaves it alone. */
export const SELF_SCROLLING = "data-self-scrolling";

/** The share of the area's height, at each end, where holding the pointer scrolls. */
const ZONE = 0.2;
/** The speed at the very edge for short lists, in pixels a second. */
const MIN_EDGE_SPEED = 2000;
/** Seconds in which the speed at the very edge crosses the whole list. */
const SECONDS_ACROSS = 8;
/** The longest time one frame's step counts, so a stall does not throw the list far away. */
const LONGEST_STEP = 1;

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * How far into an edge zone the pointer at `x`, `y` is held over an area at `box`: from 0
 * where the zone starts to 1 at the edge, negative at the top; 0 outside the zones and outside
 * the area.
 */
export function edgeShare(x: number, y: number, box: Box): number {
  if (x < box.left || x > box.right || y < box.top || y > box.bottom) return 0;
  const zone = (box.bottom - box.top) * ZONE;
  if (zone <= 0) return 0;
  if (y >= box.bottom - zone) return (y - (box.bottom - zone)) / zone;
  if (y <= box.top + zone) return -(box.top + zone - y) / zone;
  return 0;
}

/**
 * The scrolling speed, in pixels a second (negative: upwards), with the pointer at `x`, `y`
 * over an area at `box` whose content is `scrollHeight` high: the share of the edge zone times
 * the speed at the edge.
 */
export function edgeScrollSpeed(x: number, y: number, box: Box, scrollHeight: number): number {
  const share = edgeShare(x, y, box);
  return share === 0 ? 0 : share * Math.max(MIN_EDGE_SPEED, scrollHeight / SECONDS_ACROSS);
}

/** Where a drag's pointer is, from the event that started it (none for a drag by keys). */
function startingPointer(event: Event | null): { x: number; y: number } | null {
  if (event && "clientX" in event && "clientY" in event) {
    const { clientX, clientY } = event as PointerEvent;
    return { x: clientX, y: clientY };
  }
  return null;
}

/**
 * Scrolls `area` while a pointer drag is held near its edges: each frame by the speed at the
 * pointer times the time since the last frame. A drag by keys scrolls the list itself.
 */
export function useEdgeAutoScroll(area: RefObject<HTMLElement | null>): void {
  const stop = useRef<(() => void) | null>(null);
  const end = () => {
    stop.current?.();
    stop.current = null;
  };
  useDndMonitor({
    onDragStart(event) {
      end();
      const element = area.current;
      const pointer = startingPointer(event.activatorEvent);
      if (!element || !pointer) return;
      // The area stays where it is during a drag: its box is read once, and the content's
      // height only while the pointer is in an edge zone.
      const box = element.getBoundingClientRect();
      const seen = (move: PointerEvent) => {
        pointer.x = move.clientX;
        pointer.y = move.clientY;
      };
      let last = performance.now();
      let frame = 0;
      const step = (now: number) => {
        const seconds = Math.min(LONGEST_STEP, Math.max(0, now - last) / 1000);
        last = now;
        if (edgeShare(pointer.x, pointer.y, box) !== 0) {
          element.scrollTop +=
            edgeScrollSpeed(pointer.x, pointer.y, box, element.scrollHeight) * seconds;
        }
        frame = requestAnimationFrame(step);
      };
      frame = requestAnimationFrame(step);
      addEventListener("pointermove", seen, true);
      // The release ends the scrolling even where the drag's own end comes later or not at all.
      addEventListener("pointerup", end, true);
      stop.current = () => {
        cancelAnimationFrame(frame);
        removeEventListener("pointermove", seen, true);
        removeEventListener("pointerup", end, true);
      };
    },
    onDragEnd: end,
    onDragCancel: end,
  });
  useEffect(() => end, []);
}
