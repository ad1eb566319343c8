// Picking a screen position for a field: the one flow behind every Pick button.
import { useCallback, useState } from "react";
import { Crosshair } from "lucide-react";
import { backendClient, errorText } from "../client";
import { showError } from "./feedback";

/**
 * Asks for a position clicked on screen and hands it to `apply`. `setPicking` shows the wait
 * while the backend listens; a failure is reported, and `apply` is not called.
 */
export async function pickPosition(
  setPicking: (picking: boolean) => void,
  apply: (x: number, y: number) => void,
): Promise<void> {
  setPicking(true);
  try {
    const [x, y] = await backendClient.pickPosition();
    apply(x, y);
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
  pick(apply: (x: number, y: number) => void): void;
} {
  const [picking, setPicking] = useState(false);
  const pick = useCallback(
    (apply: (x: number, y: number) => void) => void pickPosition(setPicking, apply),
    [],
  );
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
