import { useEffect } from "react";
import { Square } from "lucide-react";
import { buttonClass } from "../button";
import { usePlayingStore } from "../store/scriptStore";
import { STOP_KEY_LABEL, dismissNote, stopPlayback } from "../shared/play";
import { useProgressStore } from "../shared/progress";

/** How long the note after a stopped playback stays. */
const NOTE_MS = 4000;

/**
 * The toolbar's part of a playback: while it runs, Stop and the step that runs ("Step 2 of
 * 5"), and a step's note (a click played at its recorded position); after a stop, a short
 * note. A note goes by itself.
 */
export function PlaybackStatus() {
  const isPlaying = usePlayingStore((store) => store.isPlaying);
  const runningStep = useProgressStore((store) => store.runningStep);
  const total = useProgressStore((store) => store.total);
  const note = useProgressStore((store) => store.note);

  useEffect(() => {
    if (note === null) return;
    const timer = setTimeout(dismissNote, NOTE_MS);
    return () => clearTimeout(timer);
  }, [note]);

  if (isPlaying) {
    return (
      <>
        <button
          type="button"
          className={buttonClass("destructive", "gap-1.5 text-xs")}
          aria-label="Stop playback"
          title={`Stop playback (${STOP_KEY_LABEL})`}
          onClick={() => void stopPlayback()}
        >
          <Square size={14} fill="currentColor" aria-hidden="true" />
          Stop
        </button>
        {runningStep !== null && (
          <span className="text-xs text-zinc-300 tabular-nums" data-testid="playback-step">
            Step {runningStep + 1} of {total}
          </span>
        )}
        {note !== null && (
          <span role="status" className="text-xs text-amber-300" data-testid="playback-note">
            {note}
          </span>
        )}
      </>
    );
  }
  return note === null ? null : (
    <span role="status" className="text-xs text-zinc-400" data-testid="playback-note">
      {note}
    </span>
  );
}
