import type { CSSProperties, ReactNode } from "react";
import { memo } from "react";
import type { DraggableAttributes, DraggableSyntheticListeners } from "@dnd-kit/core";
import { useDroppable } from "@dnd-kit/core";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { ChevronDown, ChevronRight, GripVertical, Pencil, Trash2 } from "lucide-react";
import type { Action } from "../catalog";
import { actionName, actionSummary } from "../catalog";
import { detectColumns } from "../shared/detection";
import { pickPosition, withPickedPoint } from "../shared/pick";
import { actionIcon } from "../icons";
import { useScriptStore } from "../store/scriptStore";
import { fieldText } from "../values";
import { loopContainerId, nestedDragId, useDragIds } from "./dragIds";
import { InlineEditor } from "./InlineEditor";
import { sortableStyle } from "./sortableStyle";
import type { LoopAreaState, LoopAreaUpdate } from "./loopState";
import { afterNestedDelete, toggleEditor, toggleMenu } from "./loopState";
import {
  appendColumn,
  columnSource,
  nestedActions,
  removeNested,
  replaceNested,
  withNested,
} from "../shared/nested";

/** The loop action now at `position`, read when a change is made, not when it was shown. */
function currentParent(position: number): Action | undefined {
  return useScriptStore.getState().script.actions[position];
}

function replaceParent(position: number, build: (parent: Action) => Action): void {
  const parent = currentParent(position);
  if (parent) useScriptStore.getState().updateAction(position, build(parent));
}

interface NestedCardProps {
  parent: number;
  index: number;
  action: Action;
  children: ReactNode;
  onEdit(): void;
  onDelete(): void;
}

interface NestedRowProps extends NestedCardProps {
  rowRef?(element: HTMLElement | null): void;
  style?: CSSProperties;
  dragging?: boolean;
  handleRef?(element: HTMLElement | null): void;
  handleAttributes?: DraggableAttributes;
  handleListeners?: DraggableSyntheticListeners;
}

function NestedRow({
  index,
  action,
  children,
  onEdit,
  onDelete,
  rowRef,
  style,
  dragging = false,
  handleRef,
  handleAttributes,
  handleListeners,
}: NestedRowProps) {
  return (
    <li
      ref={rowRef}
      style={style}
      className={`flex flex-col gap-1 ${dragging ? "relative z-10 opacity-50" : ""}`}
      data-testid="nested-card"
      data-type={fieldText(action?.type)}
    >
      <div className="group flex items-center gap-1.5 rounded border border-zinc-700 bg-zinc-900/50 px-2.5 py-1.5 hover:border-zinc-600">
        <span
          ref={handleRef}
          {...handleAttributes}
          {...handleListeners}
          aria-label="Drag to reorder"
          className="shrink-0 cursor-grab rounded text-zinc-500 focus:outline-none focus-visible:ring-1 focus-visible:ring-blue-500"
          data-testid="nested-handle"
        >
          <GripVertical size={12} aria-hidden="true" />
        </span>
        <span className="flex h-4 min-w-4 shrink-0 items-center justify-center rounded-full bg-zinc-700 px-0.5 text-[9px] font-semibold text-white tabular-nums">
          {index + 1}
        </span>
        {actionIcon(action, "shrink-0")}
        <div className="min-w-0 flex-1">
          <div className="truncate text-xs font-medium text-zinc-300" data-testid="nested-name">
            {actionName(action)}
          </div>
          <div className="truncate text-[11px] text-zinc-500" data-testid="nested-summary">
            {actionSummary(action)}
          </div>
        </div>
        <div className="invisible flex shrink-0 gap-1 group-focus-within:visible group-hover:visible">
          <button
            type="button"
            title="Edit action"
            className="flex h-6 w-6 items-center justify-center rounded text-zinc-300 hover:bg-zinc-700"
            onClick={(event) => {
              event.stopPropagation();
              onEdit();
            }}
          >
            <Pencil size={12} aria-hidden="true" />
          </button>
          <button
            type="button"
            title="Delete action"
            className="flex h-6 w-6 items-center justify-center rounded text-zinc-300 hover:bg-red-600/50"
            onClick={(event) => {
              event.stopPropagation();
              onDelete();
            }}
          >
            <Trash2 size={12} aria-hidden="true" />
          </button>
        </div>
      </div>
      {children}
    </li>
  );
}

/** A nested card, sortable by its handle within its own loop only. */
function SortableNestedCard(props: NestedCardProps) {
  const {
    attributes,
    listeners,
    setNodeRef,
    setActivatorNodeRef,
    transform,
    transition,
    isDragging,
  } = useSortable({ id: nestedDragId(props.parent, props.index) });
  return (
    <NestedRow
      {...props}
      rowRef={setNodeRef}
      style={sortableStyle(transform, transition)}
      dragging={isDragging}
      handleRef={setActivatorNodeRef}
      handleAttributes={attributes}
      handleListeners={listeners}
    />
  );
}

interface ZoneProps {
  position: number;
  children: ReactNode;
  empty: boolean;
}

function DropZone(props: ZoneProps) {
  const { setNodeRef, isOver } = useDroppable({ id: loopContainerId(props.position) });
  return <ZoneView {...props} zoneRef={setNodeRef} isOver={isOver} />;
}

function ZoneView({
  children,
  empty,
  zoneRef,
  isOver = false,
}: ZoneProps & { zoneRef?(element: HTMLElement | null): void; isOver?: boolean }) {
  return (
    <div
      ref={zoneRef}
      data-testid="loop-drop-zone"
      className={`min-h-[60px] rounded border-2 border-dashed ${
        isOver ? "border-blue-500 bg-blue-500/10" : "border-zinc-700 bg-zinc-900/30"
      }`}
    >
      {empty ? (
        <p className="py-4 text-center text-xs text-zinc-600 italic">Drop actions here</p>
      ) : (
        children
      )}
    </div>
  );
}

/**
 * The nested part of a loop card: a toggle with the count, and while expanded a drop zone
 * holding the nested cards, each sortable within this loop only, with its inline editor.
 */
export const LoopArea = memo(function LoopArea({
  position,
  parent,
  state,
  update,
}: {
  position: number;
  parent: Action;
  state: LoopAreaState;
  update: LoopAreaUpdate;
}) {
  const nested = nestedActions(parent);
  const rowLoop = parent.type === "loop_rows";
  const Chevron = state.expanded ? ChevronDown : ChevronRight;
  const ids = useDragIds(nested.length, position);

  const changeNested = (index: number, action: Action) =>
    replaceParent(position, (p) => replaceNested(p, index, action));

  const deleteNested = (index: number) => {
    replaceParent(position, (p) => removeNested(p, index));
    update((s) => afterNestedDelete(s, index));
  };

  const pick = (index: number) => {
    // The result goes into the nested list as it stood when Pick was pressed.
    const before = nestedActions(parent);
    return pickPosition(
      (picking) => update((s) => ({ ...s, picking })),
      (x, y, capture) => {
        const picked = before.map((action, i) =>
          i === index ? withPickedPoint(action, x, y, capture) : action,
        );
        replaceParent(position, (p) => withNested(p, picked));
      },
    );
  };

  const loadColumns = async () => {
    const loop = currentParent(position);
    const source = loop && columnSource(useScriptStore.getState().script.actions, loop);
    if (!source) return;
    try {
      // Only the header is read, with the reader's own encoding and delimiter.
      const columns = await detectColumns(source);
      update((s) => ({ ...s, columns }));
    } catch (error) {
      console.error("Failed to load columns:", error);
    }
  };

  const insertColumn = (index: number, field: string) => {
    if (state.columns.length === 0) void loadColumns();
    update((s) => toggleMenu(s, index, field));
  };

  const chooseColumn = (index: number, field: string, column: string) => {
    const action = nestedActions(currentParent(position) ?? parent)[index];
    if (action)
      changeNested(index, { ...action, [field]: appendColumn(fieldText(action[field]), column) });
    update((s) => ({ ...s, menu: null }));
  };

  return (
    <div className="mr-2 mb-2 ml-8">
      <button
        type="button"
        aria-expanded={state.expanded}
        className="flex w-full items-center gap-2 px-2 py-1 text-xs text-zinc-400 hover:text-zinc-200"
        onClick={(event) => {
          event.stopPropagation();
          update((s) => ({ ...s, expanded: !s.expanded }));
        }}
      >
        <Chevron size={14} aria-hidden="true" />
        <span className="font-medium">Loop Actions ({nested.length})</span>
      </button>
      {state.expanded && (
        <div className="mt-1.5 ml-3 border-l-2 border-purple-500/30 pl-2">
          <DropZone position={position} empty={nested.length === 0}>
            <SortableContext items={ids} strategy={verticalListSortingStrategy}>
              <ol className="flex flex-col gap-1.5 p-1.5">
                {nested.map((action, index) => (
                  <SortableNestedCard
                    key={index}
                    parent={position}
                    index={index}
                    action={action}
                    onEdit={() => update((s) => toggleEditor(s, index))}
                    onDelete={() => deleteNested(index)}
                  >
                    {state.editor === index && (
                      <InlineEditor
                        action={action}
                        rowLoop={rowLoop}
                        picking={state.picking}
                        menu={
                          state.menu?.index === index
                            ? { field: state.menu.field, columns: state.columns }
                            : null
                        }
                        onChange={(next) => changeNested(index, next)}
                        onPick={() => void pick(index)}
                        onInsertColumn={(field) => insertColumn(index, field)}
                        onChooseColumn={(field, column) => chooseColumn(index, field, column)}
                        onDone={() => update((s) => ({ ...s, editor: null, menu: null }))}
                      />
                    )}
                  </SortableNestedCard>
                ))}
              </ol>
            </SortableContext>
          </DropZone>
        </div>
      )}
    </div>
  );
});
