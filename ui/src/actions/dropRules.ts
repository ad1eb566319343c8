// What a finished drag does, chosen by the dragged item's id and the target's id.
// The action list adds its card and loop rules here; a pair without a rule does nothing.
import { createAction, getOperation } from "../catalog";
import { PALETTE_PREFIX } from "../palette/groups";
import { useScriptStore } from "../store/scriptStore";

export const SCRIPT_CANVAS_ID = "script-canvas";

export function applyDrop(sourceId: string, targetId: string | null): void {
  if (targetId === null) return;
  if (sourceId.startsWith(PALETTE_PREFIX) && targetId === SCRIPT_CANVAS_ID) {
    const operationId = sourceId.slice(PALETTE_PREFIX.length);
    if (getOperation(operationId)) useScriptStore.getState().addAction(createAction(operationId));
  }
}
