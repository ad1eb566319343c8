// Moving a card with the keyboard: Space or Enter on a focused handle picks its card up, the
// arrow keys move it among the cards of its own list (the top-level list, or its loop), Space
// or Enter drops it there and Escape puts it back. Palette entries are not picked up by keys.
import { useEffect, useRef } from "react";
import type {
  CollisionDetection,
  DragCancelEvent,
  DragEndEvent,
  KeyboardCoordinateGetter,
  UniqueIdentifier,
} from "@dnd-kit/core";
import { KeyboardSensor, rectIntersection, useDndContext, useDndMonitor } from "@dnd-kit/core";
import { sortableKeyboardCoordinates } from "@dnd-kit/sortable";
import { actionDragId, nestedDragId, parseDragId, sameList } from "./dragIds";
import { dropEffect } from "./dropRules";

/** A keyboard sensor that starts only on the handle of a card. */
export class CardKeyboardSensor extends KeyboardSensor {
  static activators = KeyboardSensor.activators.map((activator) => ({
    ...activator,
    handler: (...args: Parameters<typeof activator.handler>) => {
      const kind = parseDragId(String(args[2].active.id))?.kind;
      return (kind === "action" || kind === "nested") && activator.handler(...args);
    },
  }));
}

/**
 * The next place of a card moved by an arrow key: the sortable list's own step, among the
 * cards of the moved card's list only, so that a top-level card never steps onto a card
 * inside a loop, nor a nested card out of its loop.
 */
export const cardKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  const { active, droppableRects } = args.context;
  if (!active) return undefined;
  const mine = (id: UniqueIdentifier) => sameList(String(active.id), String(id));
  const siblings = new Map(Array.from(droppableRects).filter(([id]) => mine(id)));
  return sortableKeyboardCoordinates(event, {
    ...args,
    context: { ...args.context, droppableRects: siblings },
  });
};

/**
 * Where a card moved by keys lands: the other card of its list that its moved rectangle
 * overlaps most. The arrow keys put the moved card's far edge on the next card's far edge,
 * so a short card moved past a tall loop overlaps that loop alone, where the nearest centre
 * or corners would already be the card after it.
 */
export const keyboardDropTarget: CollisionDetection = (args) => {
  const id = args.active.id;
  const droppableContainers = args.droppableContainers.filter(
    (container) => container.id !== id && sameList(String(id), String(container.id)),
  );
  return rectIntersection({ ...args, droppableContainers });
};

/** The id the dragged card has after the drop: its new position's, or its own. */
export function landingId(sourceId: string, targetId: string | null): string {
  const effect = dropEffect(sourceId, targetId);
  if (effect?.kind === "reorder") return actionDragId(effect.to);
  if (effect?.kind === "reorder-nested") return nestedDragId(effect.parent, effect.to);
  return sourceId;
}

const byKeyboard = (event: Event) =>
  typeof KeyboardEvent !== "undefined" && event instanceof KeyboardEvent;

/**
 * After a drag by keys the focus goes to the handle of the moved card where it now stands,
 * so the keys can move it on. The card's element may have been moved in the page, which
 * takes the focus from it, or its position may now belong to another card.
 */
export function FocusAfterKeyboardDrag() {
  const { draggableNodes } = useDndContext();
  const nodes = useRef(draggableNodes);
  useEffect(() => {
    nodes.current = draggableNodes;
  });
  const focusLater = (id: string) =>
    requestAnimationFrame(() => nodes.current.get(id)?.activatorNode.current?.focus());
  useDndMonitor({
    onDragEnd({ active, over, activatorEvent }: DragEndEvent) {
      if (byKeyboard(activatorEvent)) {
        focusLater(landingId(String(active.id), over ? String(over.id) : null));
      }
    },
    onDragCancel({ active, activatorEvent }: DragCancelEvent) {
      if (byKeyboard(activatorEvent)) focusLater(String(active.id));
    },
  });
  return null;
}
