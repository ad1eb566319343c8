import { memo, useCallback, useEffect, useRef } from "react";
import type { DraggableAttributes, DraggableSyntheticListeners } from "@dnd-kit/core";
import { useSortable } from "@dnd-kit/sortable";
import { Copy, Files, GripVertical, Pencil, Trash2 } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { Action } from "../catalog";
import { actionName, actionSummary, getOperation } from "../catalog";
import { TargetPicture } from "../shared/TargetPicture";
import { actionIcon } from "../icons";
import { PlayStepMenu } from "./PlayStepMenu";
import { useIsRunningStep } from "../shared/progress";
import { useScriptStore } from "../store/scriptStore";
import { actionDragId } from "./dragIds";
import { sortableStyle } from "./sortableStyle";
import { LoopArea } from "./LoopArea";
import type { LoopAreaState, LoopAreaUpdate } from "./loopState";
import { fieldText } from "../values";

export interface CardCallbacks {
  onSelect(index: number): void;
  onEdit(index: number, action: Action): void;
  updateLoop(position: number, update: Parameters<LoopAreaUpdate>[0]): void;
}

interface CardProps extends CardCallbacks {
  index: number;
  action: Action;
  selected: boolean;
  loopState: LoopAreaState;
}

function CardButton({
  icon: Icon,
  title,
  onPress,
}: {
  icon: LucideIcon;
  title: string;
  onPress(): void;
}) {
  return (
    <button
      type="button"
      title={title}
      className="flex h-7 w-7 shrink-0 items-center justify-center rounded bg-zinc-700/50 text-zinc-300 hover:bg-zinc-600 hover:text-zinc-100"
      onClick={(event) => {
        // The card's own buttons do not select it.
        event.stopPropagation();
        onPress();
      }}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}

// The drag handle's parts come in as separate props: the sortable hook keeps each of them
// stable between renders, so the memo below holds.
interface BodyProps extends CardProps {
  handleRef?(element: HTMLElement | null): void;
  handleAttributes?: DraggableAttributes;
  handleListeners?: DraggableSyntheticListeners;
}

// The card's content is kept apart from the sortable wrapper: during a drag every sortable
// item re-renders on each move, but the content only when its own props change.
const CardBody = memo(function CardBody({
  index,
  action,
  selected,
  loopState,
  onSelect,
  onEdit,
  updateLoop,
  handleRef,
  handleAttributes,
  handleListeners,
}: BodyProps) {
  const store = useScriptStore.getState;
  // A stable function, so that the loop area's memo holds while only the selection changes.
  const updateThisLoop = useCallback<LoopAreaUpdate>(
    (change) => updateLoop(index, change),
    [updateLoop, index],
  );
  const isLoop = getOperation(action.type)?.hasNestedActions === true;
  const running = useIsRunningStep(index);
  const cardRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Optional call: the test DOM has no scrolling.
    if (running) cardRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [running]);
  return (
    <div
      ref={cardRef}
      data-testid="action-card"
      data-type={fieldText(action.type)}
      data-selected={selected}
      data-running={running}
      className={`cursor-pointer rounded border ${
        running
          ? "border-blue-500 bg-blue-500/10"
          : selected
            ? "border-blue-500/50 bg-zinc-800/50"
            : "border-zinc-700 bg-zinc-800/50 hover:border-zinc-600 hover:bg-zinc-800"
      }`}
      onClick={() => onSelect(index)}
    >
      <div className="flex items-center gap-2 px-2.5 py-2">
        <div className="flex min-w-0 flex-1 items-center gap-1.5">
          <span
            ref={handleRef}
            {...handleAttributes}
            {...handleListeners}
            aria-label="Drag to reorder"
            className="shrink-0 cursor-grab rounded text-zinc-400 focus:outline-none focus-visible:ring-1 focus-visible:ring-blue-500"
            data-testid="card-handle"
          >
            <GripVertical size={14} aria-hidden="true" />
          </span>
          <span className="flex h-5 min-w-5 shrink-0 items-center justify-center rounded-full bg-zinc-700 px-1 text-[10px] font-semibold text-white tabular-nums">
            {index + 1}
          </span>
          <span className="shrink-0">{actionIcon(action)}</span>
          <div className="min-w-0 flex-1">
            <div className="truncate text-xs font-medium text-zinc-200" data-testid="card-name">
              {actionName(action)}
            </div>
            <div className="truncate text-[11px] text-zinc-400" data-testid="card-summary">
              {actionSummary(action)}
            </div>
          </div>
          <TargetPicture action={action} size={32} />
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <PlayStepMenu index={index} />
          <CardButton icon={Pencil} title="Edit action" onPress={() => onEdit(index, action)} />
          <CardButton
            icon={Copy}
            title="Copy action (Ctrl+C)"
            onPress={() => store().copyAction(index)}
          />
          <CardButton
            icon={Files}
            title="Duplicate action"
            onPress={() => store().duplicateAction(index)}
          />
          <CardButton
            icon={Trash2}
            title="Delete action"
            onPress={() => store().removeAction(index)}
          />
        </div>
      </div>
      {isLoop && (
        <LoopArea position={index} parent={action} state={loopState} update={updateThisLoop} />
      )}
    </div>
  );
});

/** A top-level card: sortable by its handle, following the pointer at half opacity. */
export const ActionCard = memo(function ActionCard(props: CardProps) {
  const {
    attributes,
    listeners,
    setNodeRef,
    setActivatorNodeRef,
    transform,
    transition,
    isDragging,
  } = useSortable({ id: actionDragId(props.index) });
  return (
    <div
      ref={setNodeRef}
      style={sortableStyle(transform, transition)}
      className={isDragging ? "relative z-10 opacity-50" : undefined}
    >
      <CardBody
        {...props}
        handleRef={setActivatorNodeRef}
        handleAttributes={attributes}
        handleListeners={listeners}
      />
    </div>
  );
});
