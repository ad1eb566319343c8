import type { ReactNode } from "react";
import type { CollisionDetection, DragEndEvent, DragStartEvent } from "@dnd-kit/core";
import { DndContext, DragOverlay, PointerSensor, useSensor, useSensors } from "@dnd-kit/core";
import { SELF_SCROLLING } from "./autoScroll";
import { applyDrop } from "./dropRules";
import { smallestTargetUnderPointer } from "./dropTarget";
import {
  CardKeyboardSensor,
  FocusAfterKeyboardDrag,
  cardKeyboardCoordinates,
  keyboardDropTarget,
} from "./keyboardSorting";
import { PaletteDragCard } from "./PaletteDragCard";
import { useFrameStore } from "../store/frameStore";

/** A drag by keys has no pointer: its target is chosen among the moved card's list. */
const chooseTarget: CollisionDetection = (args) =>
  args.pointerCoordinates ? smallestTargetUnderPointer(args) : keyboardDropTarget(args);

// The list scrolls at once when a card moved by keys nears its edge: a smooth scroll would
// still be under way at the next press, which then measures from a list half-way there and
// loses a step.
const KEYBOARD_OPTIONS = {
  coordinateGetter: cardKeyboardCoordinates,
  scrollBehavior: "auto",
} as const;

// The card list scrolls itself during a drag (useEdgeAutoScroll); the library scrolls the rest.
const AUTO_SCROLL = {
  canScroll: (element: Element) => !element.hasAttribute(SELF_SCROLLING),
};

// The focus after a drag by keys is placed by FocusAfterKeyboardDrag, which knows where the
// card went.
const ACCESSIBILITY = { restoreFocus: false };

/**
 * The Builder view's drag-and-drop area. A drag starts at the press of the primary button,
 * with no minimum distance, or with Space or Enter on a card's handle; the overlay is drawn
 * only for palette entries (a dragged card moves itself). The target is the smallest drop
 * target under the pointer, and the action list's drop rules decide what the drop does.
 */
export function BuilderDnd({ children }: { children: ReactNode }) {
  const draggedId = useFrameStore((store) => store.draggedId);
  const setDraggedId = useFrameStore((store) => store.setDraggedId);
  const sensors = useSensors(
    useSensor(PointerSensor),
    useSensor(CardKeyboardSensor, KEYBOARD_OPTIONS),
  );

  const onDragStart = (event: DragStartEvent) => setDraggedId(String(event.active.id));
  const onDragEnd = (event: DragEndEvent) => {
    setDraggedId(null);
    applyDrop(String(event.active.id), event.over ? String(event.over.id) : null);
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={chooseTarget}
      accessibility={ACCESSIBILITY}
      autoScroll={AUTO_SCROLL}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => setDraggedId(null)}
    >
      {children}
      <FocusAfterKeyboardDrag />
      {/* The overlay lets the pointer through: a press on a palette entry starts a drag at once,
          and the release must still reach the entry so that a double-click adds the action. */}
      <DragOverlay dropAnimation={null} style={{ pointerEvents: "none" }}>
        <PaletteDragCard dragId={draggedId} />
      </DragOverlay>
    </DndContext>
  );
}
