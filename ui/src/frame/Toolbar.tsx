import { useEffect } from "react";
import { Circle, Play, Square, Trash2 } from "lucide-react";
import { askQuestion, errorText, showMessage } from "../bridge";
import { backendClient } from "../client";
import { PlaybackStatus } from "../playback/PlaybackStatus";
import { playSteps } from "../playback/play";
import { usePlayingStore, useRecordingStore, useScriptStore } from "../store/scriptStore";
import { buttonClass } from "./button";

export function stepCount(count: number): string {
  return `${count} step${count === 1 ? "" : "s"}`;
}

// Set when the pointer goes down on Stop. The recorder sees that press too and sends it
// as a click, which would otherwise land in the script just before the subscription ends.
let stopPressed = false;

/** While recording, every recorded action is appended to the document in arrival order. */
function useRecordedActions(isRecording: boolean): void {
  useEffect(() => {
    if (!isRecording) return;
    stopPressed = false;
    let active = true;
    let unlisten: (() => void) | null = null;
    backendClient
      .onActionRecorded((action) => {
        if (active && !stopPressed) useScriptStore.getState().addAction(action);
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
  }, [isRecording]);
}

/** A recorder that fails ends the recording, and the user is told why. */
function useRecordingErrors(isRecording: boolean): void {
  useEffect(() => {
    if (!isRecording) return;
    let active = true;
    let unlisten: (() => void) | null = null;
    backendClient
      .onRecordingError((message) => {
        if (!active) return;
        useRecordingStore.getState().setRecording(false);
        showMessage("Recording error: " + message);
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

async function toggleRecording(isRecording: boolean): Promise<void> {
  const { setRecording } = useRecordingStore.getState();
  try {
    if (isRecording) {
      await backendClient.stopRecording();
      setRecording(false);
    } else {
      await backendClient.startRecording();
      setRecording(true);
    }
  } catch (error) {
    if (isRecording) console.error("Failed to stop recording:", error);
    else showMessage("Failed to start recording: " + errorText(error));
  }
}

async function clearAll(): Promise<void> {
  let confirmed = false;
  try {
    confirmed = await askQuestion("Are you sure you want to clear all actions?");
  } catch (error) {
    console.error("Question box failed:", error);
  }
  if (confirmed) useScriptStore.getState().clearActions();
}

export function Toolbar() {
  const count = useScriptStore((store) => store.script.actions.length);
  const isRecording = useRecordingStore((store) => store.isRecording);
  const isPlaying = usePlayingStore((store) => store.isPlaying);
  useRecordedActions(isRecording);
  useRecordingErrors(isRecording);
  const busy = isRecording || isPlaying || count === 0;

  return (
    <div className="flex items-center gap-2 rounded-lg border border-zinc-800 bg-zinc-900 px-2.5 py-2">
      <button
        type="button"
        className={buttonClass(
          isRecording ? "destructive" : "primary",
          `gap-1.5 text-xs ${isRecording ? "animate-pulse" : ""}`,
        )}
        disabled={isPlaying}
        onPointerDown={() => {
          if (isRecording) stopPressed = true;
        }}
        onClick={() => void toggleRecording(isRecording)}
      >
        {isRecording ? (
          <Square size={14} fill="currentColor" aria-hidden="true" />
        ) : (
          <Circle size={14} aria-hidden="true" />
        )}
        {isRecording ? "Stop" : "Record"}
      </button>
      <button
        type="button"
        className={buttonClass("primary", "gap-1.5 text-xs")}
        disabled={busy}
        onClick={() => void playSteps()}
      >
        <Play size={14} aria-hidden="true" />
        {isPlaying ? "Playing..." : "Play"}
      </button>
      <PlaybackStatus />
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
