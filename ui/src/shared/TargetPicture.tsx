// A click's target picture with the clicked point marked, at a size of the caller's choice.
import type { Action } from "../catalog";
import { PICTURE_SIZE, pointInPicture, targetPicture } from "./targetPicture";

export function TargetPicture({ action, size }: { action: Action; size: number }) {
  const image = targetPicture(action);
  if (image === null) return null;
  const [px, py] = pointInPicture(action.x, action.y);
  const scale = size / PICTURE_SIZE;
  const title = typeof action.window === "string" && action.window !== "" ? action.window : null;
  return (
    <div
      className="relative shrink-0 overflow-hidden rounded border border-zinc-600 bg-zinc-900"
      style={{ width: size, height: size }}
      data-testid="target-picture"
      title={title === null ? "Target picture" : `Target picture in "${title}"`}
    >
      <img
        src={`data:image/png;base64,${image}`}
        alt="Target picture"
        width={size}
        height={size}
        className="block"
        style={{ imageRendering: "pixelated" }}
      />
      <span
        aria-hidden="true"
        data-testid="target-point"
        className="pointer-events-none absolute h-2 w-2 -translate-x-1/2 -translate-y-1/2 rounded-full border border-white bg-red-500"
        style={{ left: (px + 0.5) * scale, top: (py + 0.5) * scale }}
      />
    </div>
  );
}
