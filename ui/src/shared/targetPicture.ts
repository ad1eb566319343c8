// The picture a click keeps of its target: a PNG of up to 64 x 64 screen pixels around the
// clicked point, as base64 text, with the title of the window under the point.
import type { Action, JsonValue } from "../catalog";

/** The edge of a target picture in screen pixels, as the recorder and Pick take it. */
export const PICTURE_SIZE = 64;

/** What Pick and Recapture answer besides the point. */
export interface TargetCapture {
  image: string;
  window?: string;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** The action's picture as base64 text, or null when it has none that can be shown. */
export function targetPicture(action: Action): string | null {
  const image: JsonValue | undefined = action.image;
  return typeof image === "string" && image !== "" && BASE64.test(image) ? image : null;
}

/**
 * Where the clicked point lies within its picture. The picture is centred on the point,
 * moved in at the screen's left and top edges; at the right and bottom edges, whose place
 * the page does not know, it is shown as centred.
 */
export function pointInPicture(
  x: JsonValue | undefined,
  y: JsonValue | undefined,
): [number, number] {
  const half = PICTURE_SIZE / 2;
  const place = (value: JsonValue | undefined) => {
    const n = typeof value === "number" ? value : Number(value);
    return Number.isFinite(n) && n >= 0 && n < half ? Math.floor(n) : half;
  };
  return [place(x), place(y)];
}

/** A capture from the backend put into the action: the picture and the window's title. */
export function withCapture(action: Action, capture: unknown): Action {
  if (typeof capture !== "object" || capture === null) return action;
  const { image, window } = capture as Partial<TargetCapture>;
  if (typeof image !== "string" || !BASE64.test(image) || image === "") return action;
  return { ...action, image, window: typeof window === "string" ? window : "" };
}
