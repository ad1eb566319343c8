import { useCallback, useState } from "react";
import { useDroppable } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { ClipboardPaste, Film } from "lucide-react";
import type { Action } from "../catalog";
import { useFrameStore } from "../frame/frameStore";
import { stepCount } from "../frame/Toolbar";
import { useScriptStore } from "../store/scriptStore";
import { ActionCard } from "./ActionCard";
import { SCRIPT_CANVAS_ID } from "./dragIds";
import type { LoopAreaState } from "./loopState";
import { LOOP_AREA_START } from "./loopState";
import { useNearViewport } from "./nearViewport";
import { useCopyPasteShortcuts } from "./shortcuts";
import { useSortableIds } from "./sortableIds";

/** Edit opens the editor dialog on the card's index and action, through the frame. */
function openEditor(index: number, action: Action): void {
  useFrameStore.getState().setEditing({ index, action });
}

/**
 * The middle panel of the Builder view: the script's top-level actions as sortable cards, the
 * drop target for new actions from the palette, and the copy and paste shortcuts.
 *
 * The selection and every loop card's state belong to positions: they are plain indices that
 * are neither moved nor cleared when actions are inserted, removed or reordered.
 */
export function ActionList({
  onEdit = openEditor,
}: {
  onEdit?: (index: number, action: Action) => void;
}) {
  const actions = useScriptStore((store) => store.script.actions);
  const hasClipboard = useScriptStore((store) => store.clipboard !== null);
  const { setNodeRef } = useDroppable({ id: SCRIPT_CANVAS_ID });
  const [selected, setSelected] = useState<number | null>(null);
  const [loopStates, setLoopStates] = useState<Readonly<Record<number, LoopAreaState>>>({});
  useCopyPasteShortcuts(selected);
  const { near, setRoot, observe } = useNearViewport();

  const updateLoop = useCallback(
    (position: number, update: (state: LoopAreaState) => LoopAreaState) =>
      setLoopStates((old) => ({ ...old, [position]: update(old[position] ?? LOOP_AREA_START) })),
    [],
  );
  const count = actions.length;
  const ids = useSortableIds(count);

  if (count === 0) {
    return (
      <div
        ref={setNodeRef}
        data-testid="script-canvas"
        className="flex h-full flex-col items-center justify-center rounded-lg border-2 border-dashed border-zinc-800 px-6 py-8"
      >
        <Film size={64} strokeWidth={1.5} className="text-zinc-500" aria-hidden="true" />
        <p className="mt-4 text-sm font-medium text-zinc-300">No Actions</p>
        <p className="mt-1 text-xs text-zinc-500">Drag actions or start recording</p>
      </div>
    );
  }

  return (
    <div ref={setNodeRef} data-testid="script-canvas" className="flex h-full min-h-0 flex-col">
      <div className="flex items-center justify-between border-b border-zinc-800 px-2.5 py-2">
        <h2 className="text-xs font-semibold tracking-wide text-zinc-400 uppercase">Sequence</h2>
        <div className="flex items-center gap-2">
          {hasClipboard && (
            <button
              type="button"
              title="Paste action (Ctrl+V)"
              className="flex items-center gap-1.5 rounded bg-blue-600 px-2 py-1 text-xs hover:bg-blue-700"
              onClick={() => useScriptStore.getState().pasteAction()}
            >
              <ClipboardPaste size={14} aria-hidden="true" />
              Paste
            </button>
          )}
          <span className="text-[11px] text-zinc-500" data-testid="list-step-count">
            {stepCount(count)}
          </span>
        </div>
      </div>
      <div
        ref={setRoot}
        className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto p-1.5"
        data-testid="card-area"
      >
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          <ol className="flex flex-col gap-1">
            {actions.map((action, index) => (
              <ActionCard
                key={index}
                index={index}
                action={action}
                selected={selected === index}
                loopState={loopStates[index] ?? LOOP_AREA_START}
                live={near === null || near.has(index)}
                observe={observe}
                onSelect={setSelected}
                onEdit={onEdit}
                updateLoop={updateLoop}
              />
            ))}
          </ol>
        </SortableContext>
      </div>
    </div>
  );
}
