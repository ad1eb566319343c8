import type { ReactNode } from "react";
import type { DragEndEvent, DragStartEvent } from "@dnd-kit/core";
import { DndContext, DragOverlay, PointerSensor, useSensor, useSensors } from "@dnd-kit/core";
import { autoScrollAcceleration } from "./autoScroll";
import { applyDrop } from "./dropRules";
import { smallestTargetUnderPointer } from "./dropTarget";
import { PaletteDragCard } from "../palette/PaletteDragCard";
import { useScriptStore } from "../store/scriptStore";
import { useFrameStore } from "../store/frameStore";

/**
 * The Builder view's drag-and-drop area. A drag starts at the press of the primary button,
 * with no minimum distance; the overlay is drawn only for palette entries (a dragged card
 * moves itself). The target is the smallest drop target under the pointer, and the action
 * list's drop rules decide what the drop does.
 */
export function BuilderDnd({ children }: { children: ReactNode }) {
  const draggedId = useFrameStore((store) => store.draggedId);
  const setDraggedId = useFrameStore((store) => store.setDraggedId);
  const sensors = useSensors(useSensor(PointerSensor));
  const acceleration = useScriptStore((store) =>
    autoScrollAcceleration(store.script.actions.length),
  );

  const onDragStart = (event: DragStartEvent) => setDraggedId(String(event.active.id));
  const onDragEnd = (event: DragEndEvent) => {
    setDraggedId(null);
    applyDrop(String(event.active.id), event.over ? String(event.over.id) : null);
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={smallestTargetUnderPointer}
      autoScroll={{ acceleration }}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => setDraggedId(null)}
    >
      {children}
      {/* The overlay lets the pointer through: a press on a palette entry starts a drag at once,
          and the release must still reach the entry so that a double-click adds the action. */}
      <DragOverlay dropAnimation={null} style={{ pointerEvents: "none" }}>
        <PaletteDragCard dragId={draggedId} />
      </DragOverlay>
    </DndContext>
  );
}
