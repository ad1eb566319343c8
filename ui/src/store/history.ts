// Undo and redo of the document, for the toolbar's buttons and the window's shortcuts.
import { useStore } from "zustand";
import { closeGroup } from "./historyGroups";
import { useScriptStore } from "./scriptStore";

export function undo(): void {
  closeGroup();
  useScriptStore.temporal.getState().undo();
}

export function redo(): void {
  closeGroup();
  useScriptStore.temporal.getState().redo();
}

/** Forgets every step, for a fresh start of the page's state (tests). */
export function clearHistory(): void {
  closeGroup();
  useScriptStore.temporal.getState().clear();
}

export function useCanUndo(): boolean {
  return useStore(useScriptStore.temporal, (history) => history.pastStates.length > 0);
}

export function useCanRedo(): boolean {
  return useStore(useScriptStore.temporal, (history) => history.futureStates.length > 0);
}
