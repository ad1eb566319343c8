import type { ReactNode } from "react";
import { useEffect, useRef, useState } from "react";
import { LEFT_START, RIGHT_START, leftWidthAt, rightWidthAt } from "./panelWidths";

type Side = "left" | "right";

function Divider({
  side,
  active,
  onStart,
}: {
  side: Side;
  active: boolean;
  onStart: (side: Side) => void;
}) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={side === "left" ? "Resize palette" : "Resize preview"}
      data-testid={`divider-${side}`}
      className={`w-1 shrink-0 cursor-col-resize transition-colors ${
        active ? "bg-blue-500" : "bg-zinc-800 hover:bg-blue-500/50"
      }`}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        onStart(side);
      }}
    />
  );
}

/**
 * Three panels side by side: a fixed-width left panel, a middle panel taking what is left,
 * and a fixed-width right panel; the two dividers between them resize the outer panels.
 * With the right panel collapsed its divider is hidden and it takes only the room it needs.
 */
export function PanelFrame({
  left,
  middle,
  right,
  rightCollapsed = false,
}: {
  left: ReactNode;
  middle: ReactNode;
  right: ReactNode;
  rightCollapsed?: boolean;
}) {
  const frameRef = useRef<HTMLDivElement>(null);
  const [leftWidth, setLeftWidth] = useState(LEFT_START);
  const [rightWidth, setRightWidth] = useState(RIGHT_START);
  const [resizing, setResizing] = useState<Side | null>(null);

  useEffect(() => {
    if (resizing === null) return;
    const onMove = (event: MouseEvent) => {
      const frame = frameRef.current;
      if (!frame) return;
      const bounds = frame.getBoundingClientRect();
      if (resizing === "left") setLeftWidth(leftWidthAt(event.clientX, bounds.left));
      else setRightWidth(rightWidthAt(event.clientX, bounds.right));
    };
    const onUp = () => setResizing(null);
    document.body.classList.add("panel-resizing");
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      document.body.classList.remove("panel-resizing");
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [resizing]);

  return (
    <div
      ref={frameRef}
      className="flex min-h-0 flex-1 overflow-hidden rounded-lg border border-zinc-800 bg-zinc-900"
    >
      <div
        className="flex shrink-0 flex-col overflow-hidden"
        style={{ width: leftWidth }}
        data-testid="panel-left"
      >
        {left}
      </div>
      <Divider side="left" active={resizing === "left"} onStart={setResizing} />
      <div className="flex min-w-0 flex-1 flex-col overflow-hidden" data-testid="panel-middle">
        {middle}
      </div>
      {!rightCollapsed && (
        <Divider side="right" active={resizing === "right"} onStart={setResizing} />
      )}
      <div
        className="flex shrink-0 flex-col overflow-hidden"
        style={rightCollapsed ? undefined : { width: rightWidth }}
        data-testid="panel-right"
      >
        {right}
      </div>
    </div>
  );
}
