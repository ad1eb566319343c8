// View state of the window frame. Nothing here is saved between runs of the page.
import { create } from "zustand";
import type { EditTarget } from "./operations";

export type ViewName = "builder" | "code";

interface FrameStore {
  view: ViewName;
  previewCollapsed: boolean;
  /** The action the editor dialog works on, or null while no dialog is open. */
  editing: EditTarget | null;
  /** The id of the item being dragged, or null. */
  draggedId: string | null;
  setView(view: ViewName): void;
  setPreviewCollapsed(collapsed: boolean): void;
  setEditing(target: EditTarget | null): void;
  setDraggedId(id: string | null): void;
}

export const useFrameStore = create<FrameStore>()((set) => ({
  view: "builder",
  previewCollapsed: false,
  editing: null,
  draggedId: null,
  setView: (view) => set({ view }),
  setPreviewCollapsed: (previewCollapsed) => set({ previewCollapsed }),
  setEditing: (editing) => set({ editing }),
  setDraggedId: (draggedId) => set({ draggedId }),
}));

/**
 * Whether the editor dialog is open. The dialog is modal for the document: the window's
 * shortcuts and commands leave the document alone meanwhile, so that Save Changes always
 * finds the step it was opened on in the document it was opened from.
 */
export function isEditorOpen(): boolean {
  return useFrameStore.getState().editing !== null;
}
