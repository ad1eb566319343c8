// What the page shows of a playback besides the playing flag: the top-level step that runs
// and a short note when a playback was stopped. Pure (state, args) -> next state functions,
// held by a small store of their own.
import { create } from "zustand";

export interface PlaybackProgress {
  /** Position in the whole document of the top-level step that runs, or null. */
  runningStep: number | null;
  /** Position in the document of the run's first step (Play from here starts later). */
  offset: number;
  /** The number of top-level steps of the played part. */
  count: number;
  /** Positions of the earlier data steps that run ahead of the played part. */
  lead: readonly number[];
  /** The number of top-level steps of the document when the run started. */
  total: number;
  /** A short note about the last run, e.g. "Playback stopped", or null. */
  note: string | null;
}

export const STOPPED = "Playback stopped";

export const IDLE: PlaybackProgress = {
  runningStep: null,
  offset: 0,
  count: 0,
  lead: [],
  total: 0,
  note: null,
};

/**
 * A run begins: `count` top-level steps from document position `offset`, in a document of
 * `total` steps, after the earlier data steps at the positions `lead`.
 */
export function runStarted(
  offset: number,
  count: number,
  total: number,
  lead: readonly number[] = [],
): PlaybackProgress {
  return { runningStep: null, offset, count, lead, total, note: null };
}

/**
 * The backend reports the step at `index` of the played part as started. Reports that do not
 * fit the run (a stale one, or from another run) change nothing.
 */
export function stepStarted(state: PlaybackProgress, index: unknown): PlaybackProgress {
  const runningStep = documentPosition(state, index);
  return runningStep === null || runningStep === state.runningStep
    ? state
    : { ...state, runningStep };
}

/** The document position of the played part's step at `index`; null when none fits. */
function documentPosition(state: PlaybackProgress, index: unknown): number | null {
  const { lead } = state;
  if (
    typeof index !== "number" ||
    !Number.isInteger(index) ||
    index < 0 ||
    index >= lead.length + state.count
  )
    return null;
  return index < lead.length ? lead[index]! : state.offset + index - lead.length;
}

/**
 * The backend's note about the step at `index` of the played part (a click played at its
 * recorded position), shown with the step's number in the whole document. A note that
 * does not fit the run changes nothing.
 */
export function stepNoted(state: PlaybackProgress, index: unknown, text: string): PlaybackProgress {
  const step = documentPosition(state, index);
  return step === null || text === "" ? state : { ...state, note: `Step ${step + 1}: ${text}` };
}

/** The run has answered; a stopped run leaves its note, a finished one the last step's note. */
export function runEnded(state: PlaybackProgress, stopped: boolean): PlaybackProgress {
  return { ...state, runningStep: null, note: stopped ? STOPPED : state.note };
}

export function noteSeen(state: PlaybackProgress): PlaybackProgress {
  return state.note === null ? state : { ...state, note: null };
}

interface ProgressStore extends PlaybackProgress {
  apply(step: (state: PlaybackProgress) => PlaybackProgress): void;
}

export const useProgressStore = create<ProgressStore>()((set) => ({
  ...IDLE,
  apply: (step) =>
    set((store) => {
      const current: PlaybackProgress = {
        runningStep: store.runningStep,
        offset: store.offset,
        count: store.count,
        lead: store.lead,
        total: store.total,
        note: store.note,
      };
      const next = step(current);
      return next === current ? store : next;
    }),
}));

/** Whether the top-level step at `index` is the one a playback runs now. */
export function useIsRunningStep(index: number): boolean {
  return useProgressStore((store) => store.runningStep === index);
}
