import type { CSSProperties } from "react";
import type { Transform } from "@dnd-kit/utilities";

/**
 * The style of a sortable row. Rows that stay in place get no transform at all, and moved
 * rows a 2D one: a 3D transform, even a zero one, gives every row its own compositing layer,
 * and a thousand of those make each frame of a drag take hundreds of milliseconds in WebKit.
 */
export function sortableStyle(
  transform: Transform | null,
  transition: string | undefined,
): CSSProperties {
  const moved = transform !== null && (transform.x !== 0 || transform.y !== 0);
  return {
    transform: moved ? `translate(${transform.x}px, ${transform.y}px)` : undefined,
    transition,
  };
}
