// Panel width rules of the frame: the widths at start and their limits while resizing.
export const LEFT_START = 176;
export const RIGHT_START = 400;
export const LEFT_MIN = 120;
export const LEFT_MAX = 400;
export const RIGHT_MIN = 300;
export const RIGHT_MAX = 800;

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** Width of the left panel for a pointer at `pointerX`, the frame starting at `frameLeft`. */
export function leftWidthAt(pointerX: number, frameLeft: number): number {
  return clamp(pointerX - frameLeft, LEFT_MIN, LEFT_MAX);
}

/** Width of the right panel for a pointer at `pointerX`, the frame ending at `frameRight`. */
export function rightWidthAt(pointerX: number, frameRight: number): number {
  return clamp(frameRight - pointerX, RIGHT_MIN, RIGHT_MAX);
}
