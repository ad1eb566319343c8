import type { Dispatch } from "react";
import type { ReactNode } from "react";
import { memo } from "react";
import { ChevronDown, Hourglass, RefreshCw } from "lucide-react";
import type { StepOption } from "../shared/dataFrames";
import type { PanelEvent } from "./panelState";

const LABEL = "text-[10px] font-medium text-zinc-500 uppercase";
// The web view would draw a drop-down in the desktop theme's light colours; it is drawn
// plainly here, with a chevron of its own.
const SELECT =
  "w-full appearance-none rounded border border-zinc-700 bg-zinc-800 py-1.5 pr-6 pl-2 " +
  "text-xs text-zinc-200 disabled:opacity-50";

function Choice({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1">
      <span className={LABEL}>{label}</span>
      <span className="relative">
        {children}
        <ChevronDown
          size={12}
          className="pointer-events-none absolute top-1/2 right-2 -translate-y-1/2 text-zinc-400"
          aria-hidden="true"
        />
      </span>
    </label>
  );
}

/**
 * The data frame and step drop-downs and the Refresh button. Drawn again only when its props
 * change: the drop-downs can hold thousands of options.
 */
export const PreviewControls = memo(function PreviewControls({
  entries,
  frame,
  steps,
  step,
  loading,
  dispatch,
  onRefresh,
  onCancel,
}: {
  entries: readonly string[];
  frame: string;
  steps: readonly StepOption[];
  step: number;
  loading: boolean;
  dispatch: Dispatch<PanelEvent>;
  onRefresh: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="flex flex-col gap-2 border-b border-zinc-800 px-3 py-2">
      <Choice label="Dataframe">
        <select
          className={SELECT}
          value={frame}
          disabled={entries.length === 0}
          onChange={(event) => dispatch({ kind: "chooseFrame", frame: event.target.value })}
        >
          {entries.length === 0 ? (
            <option value="">No dataframes loaded</option>
          ) : (
            entries.map((name, index) => (
              <option key={index} value={name}>
                {name}
              </option>
            ))
          )}
        </select>
      </Choice>
      {steps.length > 0 && (
        <Choice label="View at Step">
          <select
            className={SELECT}
            value={step}
            onChange={(event) => dispatch({ kind: "chooseStep", step: Number(event.target.value) })}
          >
            {/* Keyed by place: after a step is added or removed above, the options already
                there take the new labels instead of being moved one by one. */}
            {steps.map((option, place) => (
              <option key={place} value={option.index}>
                {option.label}
              </option>
            ))}
          </select>
        </Choice>
      )}
      <button
        type="button"
        className={
          "flex w-full items-center justify-center gap-1.5 rounded bg-blue-600 px-2 py-1.5 text-xs " +
          "hover:bg-blue-700 disabled:bg-zinc-700 disabled:text-zinc-500"
        }
        disabled={loading || frame === ""}
        onClick={onRefresh}
      >
        {/* A still busy sign: a turning icon would be repainted every frame, which without a
            GPU takes CPU from the Python process that the preview waits for. */}
        {loading ? (
          <Hourglass size={12} aria-hidden="true" data-testid="refresh-busy" />
        ) : (
          <RefreshCw size={12} aria-hidden="true" />
        )}
        {loading ? "Loading..." : "Refresh"}
      </button>
      {loading && (
        <button
          type="button"
          className="w-full rounded bg-zinc-700 px-2 py-1.5 text-xs hover:bg-zinc-600"
          onClick={onCancel}
        >
          Cancel
        </button>
      )}
    </div>
  );
});
