import { useEffect, useRef, useState } from "react";
import { Play } from "lucide-react";
import { usePlayingStore, useRecordingStore } from "../store/scriptStore";
import { playCheckedSteps } from "../shared/play";

const item =
  "block w-full px-3 py-1.5 text-left text-xs whitespace-nowrap text-zinc-200 hover:bg-zinc-700";

/**
 * A card's play menu: "Play from here" runs the script from this top-level step to the end,
 * "Play this step" runs this step alone, both as one playback with Stop and progress, each
 * after the earlier steps that only prepare data.
 */
export function PlayStepMenu({ index }: { index: number }) {
  const [open, setOpen] = useState(false);
  const isPlaying = usePlayingStore((store) => store.isPlaying);
  const isRecording = useRecordingStore((store) => store.isRecording);
  const busy = isPlaying || isRecording;
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = (event: Event) => {
      if (
        event instanceof KeyboardEvent
          ? event.key === "Escape"
          : !root.current?.contains(event.target as Node)
      )
        setOpen(false);
    };
    window.addEventListener("pointerdown", close, true);
    window.addEventListener("keydown", close, true);
    return () => {
      window.removeEventListener("pointerdown", close, true);
      window.removeEventListener("keydown", close, true);
    };
  }, [open]);

  const choose = (from: number, count?: number) => {
    setOpen(false);
    void playCheckedSteps(from, count);
  };
  return (
    // Nothing in the menu selects the card.
    <div ref={root} className="relative" onClick={(event) => event.stopPropagation()}>
      <button
        type="button"
        title="Play from this step"
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={busy}
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded bg-zinc-700/50 text-zinc-300 hover:bg-zinc-600 hover:text-zinc-100 disabled:pointer-events-none disabled:bg-transparent disabled:text-zinc-400"
        onClick={() => setOpen((was) => !was)}
      >
        <Play size={16} aria-hidden="true" />
      </button>
      {open && !busy && (
        <div
          role="menu"
          className="absolute top-full right-0 z-20 mt-1 overflow-hidden rounded border border-zinc-600 bg-zinc-800 py-1 shadow-lg"
        >
          <button type="button" role="menuitem" className={item} onClick={() => choose(index)}>
            Play from here (data steps before it run first)
          </button>
          <button type="button" role="menuitem" className={item} onClick={() => choose(index, 1)}>
            Play this step
          </button>
        </div>
      )}
    </div>
  );
}
