// Moving a card with the keyboard: Space or Enter on a focused handle picks its card up, the
// arrow keys move it among the cards of its own list (the top-level list, or its loop), Space
// or Enter drops it there and Escape puts it back. Palette entries are not picked up by keys.
import { useEffect, useRef } from "react";
import type {
  CollisionDetection,
  DragCancelEvent,
  DragEndEvent,
  KeyboardCoordinateGetter,
  KeyboardSensorProps,
  UniqueIdentifier,
} from "@dnd-kit/core";
import { KeyboardSensor, rectIntersection, useDndContext, useDndMonitor } from "@dnd-kit/core";
import { sortableKeyboardCoordinates } from "@dnd-kit/sortable";
import { actionDragId, nestedDragId, parseDragId, sameList } from "./dragIds";
import { dropEffect } from "./dropRules";

/** What the pacing below uses of the library's keyboard sensor, which keeps it private. */
interface SensorParts {
  props: KeyboardSensorProps;
  listeners: { add(name: string, handler: (event: Event) => void): void };
  windowListeners: { add(name: string, handler: (event: Event) => void): void };
  handleStart(): void;
  handleKeyDown(event: Event): void;
  handleCancel(event: Event): void;
}

/** The most frames a key waits for the previous one's move to be drawn. */
const MOST_FRAMES = 30;

/**
 * Hands the keys of one drag by keys to the sensor one at a time, each once the move of the
 * one before has been drawn. The sensor works out the next place from the moved card's
 * rectangle and the cards' measured rectangles as last drawn: a key that came before the
 * page drew the previous move (a key held down, a busy machine, a list that scrolled and has
 * yet to draw the cards it brought into view) would step from the old place again and be
 * lost. Keys that wait are kept from their usual meaning at once, as the sensor would do.
 */
class PacedKeys {
  private waiting: Event[] = [];
  private busy = false;

  constructor(private readonly sensor: SensorParts) {}

  take(event: Event): void {
    if (this.busy) {
      event.preventDefault();
      this.waiting.push(event);
      return;
    }
    this.hand(event);
  }

  private hand(event: Event): void {
    const { context, onMove } = this.sensor.props;
    const before = context.current.collisionRect;
    const offsets = () => context.current.scrollableAncestors.map((node) => node.scrollTop);
    const scrolled = offsets().join();
    let moved = false;
    this.sensor.props = {
      ...this.sensor.props,
      onMove: (coordinates) => {
        moved = true;
        onMove(coordinates);
      },
    };
    this.sensor.handleKeyDown(event);
    this.sensor.props = { ...this.sensor.props, onMove };
    if (!moved && offsets().join() === scrolled) {
      this.next();
      return;
    }
    // Drawn: the moved rectangle has changed, and a frame has gone by for the cards that
    // came into view to be drawn and measured.
    this.busy = true;
    let frames = 0;
    const wait = () => {
      frames++;
      if (context.current.collisionRect === before && frames < MOST_FRAMES) {
        requestAnimationFrame(wait);
        return;
      }
      requestAnimationFrame(() => {
        this.busy = false;
        this.next();
      });
    };
    requestAnimationFrame(wait);
  }

  private next(): void {
    const event = this.waiting.shift();
    if (event !== undefined) this.hand(event);
  }
}

/**
 * Listens for the keys of the drag at once. The library's sensor starts listening only from
 * the next task, so that the key that picked the card up, still on its way up the page, does
 * not drop it again; keys that come before that task (a quick hand, a page that lags behind
 * the keyboard) were lost, and an Escape among them left the card picked up. Here the key
 * that picked the card up is passed over by identity instead, and the others are paced.
 */
function attachAtOnce(this: SensorParts): void {
  this.handleStart();
  this.windowListeners.add("resize", this.handleCancel);
  this.windowListeners.add("visibilitychange", this.handleCancel);
  const pickedUpBy = this.props.event;
  const keys = new PacedKeys(this);
  this.listeners.add("keydown", (event) => {
    if (event !== pickedUpBy) keys.take(event);
  });
}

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
// The library's constructor calls attach, so the replacement goes on the prototype.
Object.defineProperty(CardKeyboardSensor.prototype, "attach", { value: attachAtOnce });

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
