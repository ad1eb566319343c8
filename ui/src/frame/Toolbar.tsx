import { useCallback, useEffect, useState } from "react";
import { Circle, Play, Square, Trash2 } from "lucide-react";
import { stepCount } from "../catalog";
import { askQuestion, backendClient, errorText } from "../client";
import { showError } from "../shared/feedback";
import { PlaybackStatus } from "../playback/PlaybackStatus";
import { playCheckedSteps } from "../shared/play";
import {
  hasUnsavedChanges,
  usePlayingStore,
  useRecordingStore,
  useScriptStore,
} from "../store/scriptStore";
import { buttonClass } from "../button";
import { confirmUnsavedChanges } from "./fileCommands";
import { HistoryButtons } from "./HistoryButtons";

/**
 * While recording, and already while the recorder starts, every recorded action is appended
 * to the document in arrival order. Stop answers after the recorder's last actions, so the
 * text typed just before Stop still arrives; the press on Stop itself is not recorded.
 */
function useRecordedActions(listening: boolean, onRecorded: () => void): void {
  useEffect(() => {
    if (!listening) return;
    let active = true;
    let unlisten: (() => void) | null = null;
    backendClient
      .onActionRecorded((action) => {
        if (!active) return;
        useScriptStore.getState().addAction(action);
        onRecorded();
      })
      .then(
        (stop) => {
          // The flag may have turned false before the subscription was made.
          if (active) unlisten = stop;
          else stop();
        },
        (error: unknown) => console.error("Failed to listen for recorded actions:", error),
      );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [listening, onRecorded]);
}

// Set when the recorder fails; Record answers also after a recorder that failed to start,
// and that answer must not turn the button to Stop.
let recorderFailed = false;

/** A recorder that fails ends the recording, and the user is told why. */
function useRecordingErrors(isRecording: boolean): void {
  useEffect(() => {
    if (!isRecording) return;
    let active = true;
    let unlisten: (() => void) | null = null;
    backendClient
      .onRecordingError((message) => {
        if (!active) return;
        recorderFailed = true;
        useRecordingStore.getState().setRecording(false);
        showError("Recording error: " + message);
      })
      .then(
        (stop) => {
          if (active) unlisten = stop;
          else stop();
        },
        (error: unknown) => console.error("Failed to listen for recording errors:", error),
      );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [isRecording]);
}

async function toggleRecording(
  isRecording: boolean,
  setStarting: (starting: boolean) => void,
  resetCount: () => void,
): Promise<void> {
  const { setRecording } = useRecordingStore.getState();
  try {
    if (isRecording) {
      await backendClient.stopRecording();
      setRecording(false);
    } else {
      // Record answers once the recorder listens: input before that would be lost, so
      // the button says so and is not yet Stop.
      recorderFailed = false;
      resetCount();
      setStarting(true);
      await backendClient.startRecording();
      if (!recorderFailed) setRecording(true);
    }
  } catch (error) {
    if (isRecording) console.error("Failed to stop recording:", error);
    else showError("Failed to start recording: " + errorText(error));
  } finally {
    setStarting(false);
  }
}

async function clearAll(): Promise<void> {
  let confirmed = false;
  try {
    confirmed = hasUnsavedChanges(useScriptStore.getState())
      ? await confirmUnsavedChanges("clearing all actions")
      : await askQuestion("Are you sure you want to clear all actions?");
  } catch (error) {
    console.error("Question box failed:", error);
  }
  if (confirmed) useScriptStore.getState().clearActions();
}

/** A red dot and the steps recorded so far, while the recorder listens. */
function RecordingStatus({ steps }: { steps: number }) {
  return (
    <span
      role="status"
      className="flex items-center gap-1.5 text-xs whitespace-nowrap text-zinc-200 tabular-nums"
      data-testid="recording-status"
    >
      <span className="h-2.5 w-2.5 shrink-0 rounded-full bg-red-500" aria-hidden="true" />
      Recording… {stepCount(steps)}
    </span>
  );
}

export function Toolbar() {
  const count = useScriptStore((store) => store.script.actions.length);
  const isRecording = useRecordingStore((store) => store.isRecording);
  const isPlaying = usePlayingStore((store) => store.isPlaying);
  const [starting, setStarting] = useState(false);
  // The steps this recording has added so far.
  const [recorded, setRecorded] = useState(0);
  const countRecorded = useCallback(() => setRecorded((n) => n + 1), []);
  useRecordedActions(isRecording || starting, countRecorded);
  useRecordingErrors(isRecording || starting);
  const busy = isRecording || starting || isPlaying || count === 0;

  // The toolbar takes the top row's free width, so it keeps its width whatever its items say
  // while a recording or a playback runs.
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2 rounded-lg border border-zinc-800 bg-zinc-900 px-2.5 py-2">
      <button
        type="button"
        className={buttonClass(
          isRecording ? "destructive" : "primary",
          `gap-1.5 text-xs ${isRecording ? "animate-pulse" : ""}`,
        )}
        disabled={isPlaying || starting}
        onClick={() => void toggleRecording(isRecording, setStarting, () => setRecorded(0))}
      >
        {isRecording ? (
          <Square size={14} fill="currentColor" aria-hidden="true" />
        ) : (
          <Circle size={14} aria-hidden="true" />
        )}
        {starting ? "Starting..." : isRecording ? "Stop" : "Record"}
      </button>
      <button
        type="button"
        className={buttonClass("primary", "min-w-24 gap-1.5 text-xs")}
        disabled={busy}
        onClick={() => void playCheckedSteps()}
      >
        <Play size={14} aria-hidden="true" />
        {isPlaying ? "Playing..." : "Play"}
      </button>
      {isRecording && <RecordingStatus steps={recorded} />}
      <PlaybackStatus />
      <HistoryButtons />
      <div className="flex-1" />
      <span className="text-xs text-zinc-400" data-testid="toolbar-step-count">
        {stepCount(count)}
      </span>
      <button
        type="button"
        className={buttonClass("ghost", "text-zinc-400 hover:text-zinc-200")}
        disabled={busy}
        aria-label="Clear all actions"
        onClick={() => void clearAll()}
      >
        <Trash2 size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
