import type { Dispatch } from "react";
import { useState } from "react";
import type { PanelEvent, PanelState } from "./panelState";
import type { ShownTable } from "./tableFilter";
import { errorParts } from "./previewText";
import { TableView } from "./TableView";

const HINT = "flex flex-1 items-center justify-center p-4 text-center text-xs text-zinc-500";

/** A failed load: the line to act on first, and the whole text (a traceback) on a click. */
function PreviewError({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const { headline, details } = errorParts(text);
  return (
    <div className="flex min-h-0 flex-1 flex-col items-center gap-2 overflow-auto p-4 text-center">
      <p role="alert" className="text-xs break-words whitespace-pre-wrap text-red-400">
        {headline}
      </p>
      {details !== null && (
        <>
          <button
            type="button"
            className="rounded bg-zinc-700 px-2 py-0.5 text-[10px] text-zinc-300 hover:bg-zinc-600"
            aria-expanded={open}
            onClick={() => setOpen(!open)}
          >
            {open ? "Hide details" : "Show details"}
          </button>
          {open && (
            <pre
              data-testid="preview-error-details"
              className="w-full rounded bg-zinc-950 p-2 text-left text-[10px] whitespace-pre-wrap text-red-400/80 select-text"
            >
              {details}
            </pre>
          )}
        </>
      )}
    </div>
  );
}

/** What fills the panel below its controls: the first of error, loading, table or a hint. */
export function PreviewContent({
  state,
  shown,
  hasEntries,
  dispatch,
  onAddStep,
}: {
  state: PanelState;
  shown: ShownTable | null;
  hasEntries: boolean;
  dispatch: Dispatch<PanelEvent>;
  onAddStep: (column: number) => void;
}) {
  if (state.error !== null) return <PreviewError key={state.error} text={state.error} />;
  if (state.loading) return <p className={HINT}>Loading preview...</p>;
  if (state.table !== null && shown !== null) {
    return (
      <TableView
        state={state}
        table={state.table}
        shown={shown}
        dispatch={dispatch}
        onAddStep={onAddStep}
      />
    );
  }
  return (
    <p className={HINT}>
      {hasEntries
        ? "Select a dataframe to preview"
        : 'Add a "Read CSV" or "Read Excel" action to preview data'}
    </p>
  );
}
