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
 * The scrolling speed, in pixels a second (negative: upwards), with the pointer at `x`, `y`
 * over an area at `box` whose content is `scrollHeight` high. It grows from nothing where the
 * edge zone starts to its most at the edge; nothing when the pointer is outside the area.
 */
export function edgeScrollSpeed(x: number, y: number, box: Box, scrollHeight: number): number {
  if (x < box.left || x > box.right || y < box.top || y > box.bottom) return 0;
  const zone = (box.bottom - box.top) * ZONE;
  if (zone <= 0) return 0;
  const most = Math.max(MIN_EDGE_SPEED, scrollHeight / SECONDS_ACROSS);
  if (y >= box.bottom - zone) return (most * (y - (box.bottom - zone))) / zone;
  if (y <= box.top + zone) return (-most * (box.top + zone - y)) / zone;
  return 0;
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
      const pointer = startingPointer(event.activatorEvent);
      if (!pointer) return;
      const seen = (move: PointerEvent) => {
        pointer.x = move.clientX;
        pointer.y = move.clientY;
      };
      let last = performance.now();
      let frame = 0;
      const step = (now: number) => {
        const element = area.current;
        const seconds = Math.min(LONGEST_STEP, Math.max(0, now - last) / 1000);
        last = now;
        if (element) {
          const speed = edgeScrollSpeed(
            pointer.x,
            pointer.y,
            element.getBoundingClientRect(),
            element.scrollHeight,
          );
          if (speed !== 0) element.scrollTop += speed * seconds;
        }
        frame = requestAnimationFrame(step);
      };
      frame = requestAnimationFrame(step);
      addEventListener("pointermove", seen, true);
      stop.current = () => {
        cancelAnimationFrame(frame);
        removeEventListener("pointermove", seen, true);
      };
    },
    onDragEnd: end,
    onDragCancel: end,
  });
  useEffect(() => end, []);
}
