// What a finished drag does, chosen by the dragged item's id and the target's id. The rules
// are a pure table (dropEffect); applyDrop carries an effect out through the store. A pair
// without a rule does nothing.
import { createAction, getOperation } from "../catalog";
import { useScriptStore } from "../store/scriptStore";
import { parseDragId } from "./dragIds";
import { appendNested, insertNested, moveNested } from "../shared/nested";

export type DropEffect =
  | { kind: "append"; operationId: string }
  | { kind: "append-nested"; parent: number; operationId: string }
  | { kind: "insert-nested"; parent: number; at: number; operationId: string }
  | { kind: "reorder"; from: number; to: number }
  | { kind: "reorder-nested"; parent: number; from: number; to: number };

export function dropEffect(sourceId: string, targetId: string | null): DropEffect | null {
  if (targetId === null) return null;
  const source = parseDragId(sourceId);
  const target = parseDragId(targetId);
  if (!source || !target) return null;

  if (source.kind === "palette") {
    if (!getOperation(source.operationId)) return null;
    if (target.kind === "script-canvas") return { kind: "append", operationId: source.operationId };
    if (target.kind === "loop-container") {
      return { kind: "append-nested", parent: target.parent, operationId: source.operationId };
    }
    // A nested card covers most of its loop's zone: a drop on it goes right after it.
    if (target.kind === "nested") {
      const { parent, index } = target;
      return { kind: "insert-nested", parent, at: index + 1, operationId: source.operationId };
    }
    return null;
  }
  if (source.kind === "action" && target.kind === "action" && source.index !== target.index) {
    return { kind: "reorder", from: source.index, to: target.index };
  }
  if (
    source.kind === "nested" &&
    target.kind === "nested" &&
    source.parent === target.parent &&
    source.index !== target.index
  ) {
    return { kind: "reorder-nested", parent: source.parent, from: source.index, to: target.index };
  }
  return null;
}

export function applyDrop(sourceId: string, targetId: string | null): void {
  const effect = dropEffect(sourceId, targetId);
  if (!effect) return;
  const store = useScriptStore.getState();
  const actions = store.script.actions;
  switch (effect.kind) {
    case "append":
      store.addAction(createAction(effect.operationId));
      return;
    case "reorder":
      if (effect.from < actions.length && effect.to < actions.length) {
        store.reorderActions(effect.from, effect.to);
      }
      return;
    case "append-nested": {
      const parent = actions[effect.parent];
      if (parent)
        store.updateAction(effect.parent, appendNested(parent, createAction(effect.operationId)));
      return;
    }
    case "insert-nested": {
      const parent = actions[effect.parent];
      if (parent)
        store.updateAction(
          effect.parent,
          insertNested(parent, effect.at, createAction(effect.operationId)),
        );
      return;
    }
    case "reorder-nested": {
      const parent = actions[effect.parent];
      if (!parent) return;
      const moved = moveNested(parent, effect.from, effect.to);
      if (moved !== parent) store.updateAction(effect.parent, moved);
      return;
    }
  }
}
