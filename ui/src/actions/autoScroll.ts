// How fast the list scrolls by itself while a dragged card is held near its top or bottom edge.
// The drag-and-drop area's speed grows from nothing where the edge zone starts to
// `acceleration` pixels per 5 ms at the edge. Its default of 10 (2,000 pixels a second) would
// take minutes to carry a card through thousands of steps, so the acceleration grows with the
// list: at the edge a drag crosses the whole list in about ten seconds, while short lists keep
// the default.

/** A typical card's height with its gap, in pixels. */
const CARD_PITCH = 50;
const DEFAULT_ACCELERATION = 10;
/** Scroll steps in ten seconds at one step per 5 ms. */
const STEPS_ACROSS = 2000;

export function autoScrollAcceleration(count: number): number {
  return Math.max(DEFAULT_ACCELERATION, Math.round((count * CARD_PITCH) / STEPS_ACROSS));
}
