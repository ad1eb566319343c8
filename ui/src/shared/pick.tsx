// Picking a screen position for a field: the one flow behind every Pick button.
import { useCallback, useState } from "react";
import { Crosshair } from "lucide-react";
import { backendClient, errorText } from "../client";
import { showError } from "./feedback";
import type { Action } from "../catalog";
import type { TargetCapture } from "./targetPicture";
import { withCapture } from "./targetPicture";

type ApplyPick = (x: number, y: number, capture?: TargetCapture) => void;

/**
 * The action with a newly picked point: a click also takes the picture taken there, and a new
 * point without a picture of its own keeps none of the old point's.
 */
export function withPickedPoint(
  action: Action,
  x: number,
  y: number,
  capture?: TargetCapture,
): Action {
  if (action.type !== "click") return { ...action, x, y };
  const { image: _image, window: _window, ...rest } = action;
  return withCapture({ ...rest, x, y }, capture);
}

/**
 * Asks for a position clicked on screen and hands it to `apply`. `setPicking` shows the wait
 * while the backend listens; a failure is reported, and `apply` is not called.
 */
export async function pickPosition(
  setPicking: (picking: boolean) => void,
  apply: ApplyPick,
): Promise<void> {
  setPicking(true);
  try {
    const [x, y, capture] = await backendClient.pickPosition();
    apply(x, y, capture);
  } catch (error) {
    console.error("Failed to pick position:", error);
    showError("Failed to pick position: " + errorText(error));
  } finally {
    setPicking(false);
  }
}

/** The pick flow with its wait held by the calling component. */
export function usePick(): {
  picking: boolean;
  pick(apply: ApplyPick): void;
} {
  const [picking, setPicking] = useState(false);
  const pick = useCallback((apply: ApplyPick) => void pickPosition(setPicking, apply), []);
  return { picking, pick };
}

/** The Pick button beside a field; `compact` is the small form of the inline editors. */
export function PickButton({
  picking,
  onPick,
  className,
  compact = false,
}: {
  picking: boolean;
  onPick(): void;
  className: string;
  compact?: boolean;
}) {
  const busy = compact ? "Pick..." : "Picking...";
  return (
    <button
      type="button"
      title="Click anywhere on screen to set position"
      disabled={picking}
      className={`${className} bg-purple-600 hover:bg-purple-700 disabled:cursor-wait disabled:bg-purple-800`}
      onClick={onPick}
    >
      <Crosshair size={compact ? 12 : 16} aria-hidden="true" />
      {picking ? busy : "Pick"}
    </button>
  );
}
