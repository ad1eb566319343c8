import { useCallback, useDeferredValue, useEffect, useEffectEvent, useMemo } from "react";
import { ChevronLeft, ChevronRight, Table as TableIcon } from "lucide-react";
import { backendClient, errorText } from "../client";
import { notifySuccess } from "../shared/feedback";
import { useFrameStore } from "../store/frameStore";
import { useScriptStore } from "../store/scriptStore";
import { dataFrameEntries, loadPreviewTable, stepOptions } from "../shared/dataFrames";
import { filterStep } from "../shared/filterStep";
import { prepareColumnValues } from "./columnValues";
import { usePanelStore } from "./panelStore";
import { shownTable } from "./tableFilter";
import { PreviewContent } from "./PreviewContent";
import { PreviewControls } from "./PreviewControls";
import { useCellCopy } from "./useCellCopy";

/** Resolves once the browser has had a chance to draw: after the next frame, or soon when
 *  frames are not drawn (a hidden window). */
function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const done = () => resolve();
    if (typeof requestAnimationFrame === "function")
      requestAnimationFrame(() => setTimeout(done, 0));
    setTimeout(done, 50);
  });
}

/**
 * The right panel of both views: one of the script's data frames as a table, loaded from its
 * file or as it stands after a chosen step, with column filters, cell copy and edits.
 */
export function PreviewPanel() {
  const collapsed = useFrameStore((store) => store.previewCollapsed);
  const setCollapsed = useFrameStore((store) => store.setPreviewCollapsed);
  // The drop-downs list every reader and every step of the chosen data frame, thousands in a
  // long script: they follow the document in a render of their own after the list has drawn
  // the change, which React splits into short slices.
  const actions = useDeferredValue(useScriptStore((store) => store.script.actions));
  // The state outlives the panel, so that a view switch keeps what was chosen and loaded.
  const state = usePanelStore((store) => store.state);
  const dispatch = usePanelStore((store) => store.dispatch);
  const { frame, step, table, loading } = state;
  const choices = state.choices;
  const shown = useMemo(
    () => (table === null ? null : shownTable(table, choices)),
    [table, choices],
  );

  const entries = useMemo(() => dataFrameEntries(actions), [actions]);
  const steps = useMemo(() => stepOptions(actions, frame), [actions, frame]);

  // The first data frame is chosen when entries come and none is chosen yet. Only a change in
  // the number of entries (or the panel's start) chooses again.
  const firstEntry = entries[0];
  const chooseFirstFrame = useEffectEvent(() => {
    if (firstEntry !== undefined && frame === "")
      dispatch({ kind: "chooseFrame", frame: firstEntry });
  });
  useEffect(() => chooseFirstFrame(), [entries.length]);

  // The chosen step is always one the drop-down lists, so that what it shows is what
  // Refresh runs: a data frame without that step (a newly chosen one, or a step that went)
  // gets its first step, and one without any steps none.
  const firstStep = steps[0]?.index ?? -1;
  const keepStepListed = useEffectEvent(() => {
    if (!steps.some((option) => option.index === step) && step !== firstStep)
      dispatch({ kind: "chooseStep", step: firstStep });
  });
  useEffect(() => keepStepListed(), [steps]);

  const refresh = useCallback(async () => {
    dispatch({ kind: "loadStarted" });
    // The busy sign is drawn before the request is built and sent, which for a long
    // script takes a while of its own.
    await nextPaint();
    try {
      const loaded = await loadPreviewTable(useScriptStore.getState().script.actions, step, frame);
      dispatch({ kind: "loaded", table: loaded, frame, step });
    } catch (failure) {
      console.error("Failed to load preview:", failure);
      dispatch({ kind: "loadFailed", error: errorText(failure) });
    }
  }, [step, frame, dispatch]);

  // The running preview then fails with "Preview stopped", which the panel shows.
  const cancel = useCallback(() => {
    backendClient
      .stopPreview()
      .catch((failure: unknown) => console.error("Failed to stop preview:", failure));
  }, []);

  const { loadedFrom } = state;
  const addStep = useCallback(
    (column: number) => {
      if (table === null || loadedFrom === null || loadedFrom.frame === "") return;
      const made = filterStep(
        loadedFrom.frame,
        table[0]?.[column] ?? "",
        state.choices.get(column) ?? [],
      );
      if (!made) return;
      // Right after the step the shown table was loaded at (or the step last made from it),
      // where it filters what the user saw.
      const { actions } = useScriptStore.getState().script;
      const at =
        loadedFrom.step >= 0 ? Math.min(loadedFrom.step + 1, actions.length) : actions.length;
      useScriptStore.getState().insertAction(at, made.action);
      dispatch({ kind: "stepAdded", frame: loadedFrom.frame, step: at });
      notifySuccess(made.message);
    },
    [table, loadedFrom, state.choices, dispatch],
  );

  useCellCopy(state, shown, dispatch);

  // Each newly loaded table has its columns' values worked out while the page is idle, so
  // that a filter menu opens at once.
  useEffect(() => (table === null ? undefined : prepareColumnValues(table)), [table]);

  if (collapsed) {
    return (
      <div className="flex h-full items-center border-l border-zinc-800 bg-zinc-900">
        <button
          type="button"
          title="Expand data preview"
          className="m-2 rounded-md p-2 hover:bg-zinc-800"
          onClick={() => setCollapsed(false)}
        >
          <ChevronLeft size={16} className="text-zinc-400" aria-hidden="true" />
        </button>
      </div>
    );
  }

  return (
    <section
      aria-label="Data preview"
      data-testid="data-preview"
      className="flex h-full min-h-0 flex-col border-l border-zinc-800 bg-zinc-900"
    >
      <div className="flex items-center justify-between border-b border-zinc-800 px-3 py-2">
        <div className="flex items-center gap-2">
          <TableIcon size={16} className="text-blue-400" aria-hidden="true" />
          <h2 className="text-xs font-semibold tracking-wide text-zinc-400 uppercase">
            Data Preview
          </h2>
        </div>
        <button
          type="button"
          title="Collapse data preview"
          className="rounded p-1 hover:bg-zinc-800"
          onClick={() => setCollapsed(true)}
        >
          <ChevronRight size={14} className="text-zinc-400" aria-hidden="true" />
        </button>
      </div>
      <PreviewControls
        entries={entries}
        frame={frame}
        steps={steps}
        step={step}
        loading={loading}
        dispatch={dispatch}
        onRefresh={refresh}
        onCancel={cancel}
      />
      <PreviewContent
        state={state}
        shown={shown}
        hasEntries={entries.length > 0}
        dispatch={dispatch}
        onAddStep={addStep}
      />
    </section>
  );
}
