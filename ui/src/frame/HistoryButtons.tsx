import { Redo2, Undo2 } from "lucide-react";
import { redo, undo, useCanRedo, useCanUndo } from "../store/history";
import { useRecordingStore } from "../store/scriptStore";
import { buttonClass } from "../button";

/** The toolbar's Undo and Redo; both rest while a recording runs (it becomes one step). */
export function HistoryButtons() {
  const canUndo = useCanUndo();
  const canRedo = useCanRedo();
  const isRecording = useRecordingStore((store) => store.isRecording);
  const style = buttonClass("ghost", "px-2 text-zinc-400 hover:text-zinc-200");
  return (
    <>
      <button
        type="button"
        className={style}
        aria-label="Undo"
        title="Undo (Ctrl+Z)"
        disabled={!canUndo || isRecording}
        onClick={undo}
      >
        <Undo2 size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        className={style}
        aria-label="Redo"
        title="Redo (Ctrl+Shift+Z)"
        disabled={!canRedo || isRecording}
        onClick={redo}
      >
        <Redo2 size={14} aria-hidden="true" />
      </button>
    </>
  );
}
