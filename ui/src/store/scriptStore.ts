// The document store: the script being edited and the one-slot action clipboard. Views read
// from it with the hook and change it only through the named operations below.
import { create } from "zustand";
import type { Action, AutomationScript } from "../catalog";
import { isoNow } from "../catalog";
import * as ops from "./operations";
import type { EditorState } from "./operations";

export interface ScriptStore extends EditorState {
  setScript(script: AutomationScript): void;
  addAction(action: Action): void;
  removeAction(index: number): void;
  updateAction(index: number, action: Action): void;
  clearActions(): void;
  reorderActions(from: number, to: number): void;
  copyAction(index: number): void;
  pasteAction(index?: number): void;
  duplicateAction(index: number): void;
  replaceEditedAction(target: ops.EditTarget, edited: Action): void;
}

export function initialEditorState(): EditorState {
  return { script: ops.initialScript(isoNow()), clipboard: null };
}

export const useScriptStore = create<ScriptStore>()((set) => {
  // Runs one pure operation against the current state; an operation that returns the same
  // state object changed nothing, and the store then notifies nobody.
  const apply = (step: (state: EditorState) => EditorState) =>
    set((store) => {
      const current: EditorState = { script: store.script, clipboard: store.clipboard };
      const next = step(current);
      return next === current ? store : next;
    });
  return {
    ...initialEditorState(),
    setScript: (script) => apply((s) => ops.setScript(s, script)),
    addAction: (action) => apply((s) => ops.addAction(s, action, isoNow())),
    removeAction: (index) => apply((s) => ops.removeAction(s, index, isoNow())),
    updateAction: (index, action) => apply((s) => ops.updateAction(s, index, action, isoNow())),
    clearActions: () => apply((s) => ops.clearActions(s, isoNow())),
    reorderActions: (from, to) => apply((s) => ops.reorderActions(s, from, to, isoNow())),
    copyAction: (index) => apply((s) => ops.copyAction(s, index)),
    pasteAction: (index) => apply((s) => ops.pasteAction(s, index, isoNow())),
    duplicateAction: (index) => apply((s) => ops.duplicateAction(s, index, isoNow())),
    replaceEditedAction: (target, edited) =>
      apply((s) => ops.replaceEditedAction(s, target, edited, isoNow())),
  };
});

interface RecordingStore {
  isRecording: boolean;
  setRecording(value: boolean): void;
}

interface PlayingStore {
  isPlaying: boolean;
  setPlaying(value: boolean): void;
}

export const useRecordingStore = create<RecordingStore>()((set) => ({
  isRecording: false,
  setRecording: (isRecording) => set({ isRecording }),
}));

export const usePlayingStore = create<PlayingStore>()((set) => ({
  isPlaying: false,
  setPlaying: (isPlaying) => set({ isPlaying }),
}));
