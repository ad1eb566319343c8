import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useDroppable } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import type { Range, Rect, Virtualizer } from "@tanstack/react-virtual";
import { defaultRangeExtractor, observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import { ClipboardPaste, Film } from "lucide-react";
import type { Action } from "../catalog";
import { stepCount } from "../catalog";
import { useFrameStore } from "../store/frameStore";
import { useProgressStore } from "../shared/progress";
import { useRecordingStore, useScriptStore } from "../store/scriptStore";
import { ActionCard } from "./ActionCard";
import { SELF_SCROLLING, useEdgeAutoScroll } from "./autoScroll";
import { actionDragId, parseDragId, SCRIPT_CANVAS_ID } from "./dragIds";
import type { LoopAreaState } from "./loopState";
import { LOOP_AREA_START } from "./loopState";
import { nestedActions } from "../shared/nested";
import { useCopyPasteShortcuts } from "./shortcuts";
import { useStepKeys } from "./stepKeys";

/** Edit opens the editor dialog on the card's index and action, through the frame. */
function openEditor(index: number, action: Action): void {
  useFrameStore.getState().setEditing({ index, action });
}

// Space around and between the cards, in pixels (the card area's inset and the list's gap).
const EDGE = 6;
const GAP = 4;
/** Cards drawn beyond each end of the visible area, so a quick scroll shows no blank rows. */
const OVERSCAN = 8;

/**
 * The card area's size as the virtualizer sees it. Before the first layout, and in test pages
 * that lay nothing out, the area reads 0 pixels tall; a screenful of cards is drawn then
 * rather than none.
 */
const UNLAID_HEIGHT = 800;
function observeAreaRect(
  instance: Virtualizer<HTMLDivElement, Element>,
  report: (rect: Rect) => void,
) {
  return observeElementRect(instance, (rect) =>
    report(rect.height > 0 ? rect : { ...rect, height: UNLAID_HEIGHT }),
  );
}

/**
 * A card's height before it has been drawn and measured: a plain card's row, plus for a loop
 * its toggle and, while expanded, a drop zone with a row per nested card.
 */
export function estimatedHeight(action: Action | undefined, loop: LoopAreaState): number {
  const row = 50;
  if (action === undefined || !Array.isArray(action.actions)) return row;
  const toggle = 32;
  if (!loop.expanded) return row + toggle;
  return row + toggle + 6 + Math.max(60, 12 + 38 * nestedActions(action).length);
}

/**
 * The top-level position a drag holds on to: the dragged card, or the loop card whose nested
 * card is dragged. It stays drawn while the list scrolls far away from it, so the drag keeps
 * its source.
 */
export function heldPosition(draggedId: string | null): number | null {
  const ref = draggedId === null ? null : parseDragId(draggedId);
  if (ref?.kind === "action") return ref.index;
  if (ref?.kind === "nested") return ref.parent;
  return null;
}

/**
 * The position of the one action that `after` holds beyond `before`, every other action being
 * the same object in the same order (a step added from the palette, pasted or recorded), or
 * null for any other change: an opened script, a reorder, a deletion, an edit.
 */
export function insertedPosition(
  before: readonly Action[],
  after: readonly Action[],
): number | null {
  if (after.length !== before.length + 1) return null;
  let at = 0;
  while (at < before.length && before[at] === after[at]) at++;
  for (let i = at; i < before.length; i++) if (before[i] !== after[i + 1]) return null;
  return at;
}

/** The positions to draw: those in and near the visible area, and the one a drag holds. */
export function positionsToDraw(range: Range, held: number | null): number[] {
  const shown = defaultRangeExtractor(range);
  if (held === null || held >= range.count || shown.includes(held)) return shown;
  return [...shown, held].sort((a, b) => a - b);
}

/**
 * The drag ids of the drawn cards, in list order. The sortable context is given these alone:
 * it and every sortable card in it work through its items on each drawing (index look-ups,
 * the part of the list after each card, the measured rectangles by position), so the whole
 * list's ids would make every drawn card cost as much as the list is long. The array keeps
 * its identity while the same positions are drawn, as a new one makes every card draw again.
 */
function useDrawnIds(rows: readonly { index: number }[]): string[] {
  const positions = rows.map((row) => row.index).join(",");
  return useMemo(
    () => (positions === "" ? [] : positions.split(",").map((i) => actionDragId(Number(i)))),
    [positions],
  );
}

/**
 * The middle panel of the Builder view: the script's top-level actions as sortable cards, the
 * drop target for new actions from the palette, and the copy and paste shortcuts.
 *
 * Only the cards in and near the visible part of the card area are drawn: each is placed at
 * the offset the virtualizer computes from the measured heights of the cards before it (an
 * estimate until a card has been drawn once), and the area keeps the full list's height.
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
  const held = useFrameStore((store) => heldPosition(store.draggedId));
  const { setNodeRef } = useDroppable({ id: SCRIPT_CANVAS_ID });
  const [selected, setSelected] = useState<number | null>(null);
  const [loopStates, setLoopStates] = useState<Readonly<Record<number, LoopAreaState>>>({});
  useCopyPasteShortcuts(selected);

  const updateLoop = useCallback(
    (position: number, update: (state: LoopAreaState) => LoopAreaState) =>
      setLoopStates((old) => ({ ...old, [position]: update(old[position] ?? LOOP_AREA_START) })),
    [],
  );
  const count = actions.length;
  const keys = useStepKeys(actions);

  // The estimate reads the latest list through a ref: the virtualizer asks for it only for
  // cards it has not measured, and a new function on every edit would make it start over.
  const latest = useRef({ actions, loopStates });
  latest.current = { actions, loopStates };
  const scrollArea = useRef<HTMLDivElement | null>(null);
  useEdgeAutoScroll(scrollArea);
  // Where the cards start in the scrolling area: below the title strip.
  const [listTop, setListTop] = useState(0);
  const placeList = useCallback((list: HTMLElement | null) => {
    if (list) setListTop(list.offsetTop);
  }, []);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollArea.current,
    estimateSize: useCallback((index: number) => {
      const { actions: now, loopStates: loops } = latest.current;
      return estimatedHeight(now[index], loops[index] ?? LOOP_AREA_START);
    }, []),
    getItemKey: useCallback((index: number) => keys[index] ?? index, [keys]),
    rangeExtractor: useCallback((range: Range) => positionsToDraw(range, held), [held]),
    overscan: OVERSCAN,
    scrollMargin: listTop,
    observeElementRect: observeAreaRect,
    paddingStart: EDGE,
    paddingEnd: EDGE,
    gap: GAP,
  });

  // The running step may lie far from the visible area, where no card is drawn: the list
  // brings it into view, and the card, once drawn, keeps itself in view.
  const runningStep = useProgressStore((store) => store.runningStep);
  useEffect(() => {
    if (runningStep !== null && runningStep < count) virtualizer.scrollToIndex(runningStep);
  }, [runningStep, count, virtualizer]);

  // A new step is brought into view, which for a step added at the end of a long list is
  // below the visible area, where no card is drawn until the list scrolls there.
  const shownActions = useRef(actions);
  useEffect(() => {
    const inserted = insertedPosition(shownActions.current, actions);
    shownActions.current = actions;
    if (inserted !== null) virtualizer.scrollToIndex(inserted);
  }, [actions, virtualizer]);

  // While recording, the list follows the newest step as it arrives.
  const isRecording = useRecordingStore((store) => store.isRecording);
  useEffect(() => {
    if (isRecording && count > 0) virtualizer.scrollToIndex(count - 1, { align: "end" });
  }, [isRecording, count, virtualizer]);

  const rows = virtualizer.getVirtualItems();
  const ids = useDrawnIds(rows);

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

  // The title strip stays at the top of the scrolling area rather than above it: while a card
  // is dragged over the gaps between cards, the drop target is the whole panel, and the list
  // scrolls by itself only while the target lies inside the scrolling area.
  return (
    <div
      ref={scrollArea}
      className="relative h-full overflow-x-hidden overflow-y-auto"
      data-testid="card-area"
      {...{ [SELF_SCROLLING]: "" }}
    >
      <div ref={setNodeRef} data-testid="script-canvas" className="flex min-h-full flex-col">
        <div className="sticky top-0 z-20 flex items-center justify-between border-b border-zinc-800 bg-zinc-900 px-2.5 py-2">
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
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          <ol ref={placeList} className="relative" style={{ height: virtualizer.getTotalSize() }}>
            {rows.map(({ key, index, start }) => (
              // Each row is its own stacking layer (it is moved by a transform), so a menu
              // opened on a card would sit under the next card; the row holding one comes first.
              <li
                key={key}
                ref={virtualizer.measureElement}
                data-index={index}
                className={`absolute top-0 right-1.5 left-1.5 has-[[role=menu]]:z-30 ${index === held ? "z-10" : ""}`}
                style={{ transform: `translateY(${start - listTop}px)` }}
              >
                <ActionCard
                  index={index}
                  action={actions[index]!}
                  selected={selected === index}
                  loopState={loopStates[index] ?? LOOP_AREA_START}
                  onSelect={setSelected}
                  onEdit={onEdit}
                  updateLoop={updateLoop}
                />
              </li>
            ))}
          </ol>
        </SortableContext>
      </div>
    </div>
  );
}
