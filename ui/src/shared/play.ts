// Playing the script, or part of it, with the step that runs shown as it changes, and
// stopping it.
import { askChoice, backendClient, errorText } from "../client";
import { showError } from "./feedback";
import { useFrameStore } from "../store/frameStore";
import type { StepProblem } from "./playCheck";
import { dataStepsBefore, playCheckQuestion, stepFailure, unplayableSteps } from "./playCheck";
import { usePlayingStore, useScriptStore } from "../store/scriptStore";
import {
  STOPPED,
  noteSeen,
  runEnded,
  runStarted,
  stepNoted,
  stepStarted,
  useProgressStore,
} from "./progress";

/** The global stop key, as the backend grabs it while a playback runs. */
export const STOP_KEY_LABEL = "Ctrl+Alt+Shift+Esc";

/**
 * Asks before playing steps that cannot work: Play Anyway plays, Go to Step opens the first of
 * them in the editor, Cancel does neither.
 */
async function playAnyway(problems: StepProblem[]): Promise<boolean> {
  const question = playCheckQuestion(problems);
  let choice: number | null = null;
  try {
    choice = await askChoice(question.text, question.choices);
  } catch (error) {
    console.error("Question box failed:", error);
  }
  if (choice === 1) {
    const { index } = problems[0]!;
    const action = useScriptStore.getState().script.actions[index];
    if (action) useFrameStore.getState().setEditing({ index, action });
  }
  return choice === 0;
}

/** As `playSteps`, once the steps to be played have been checked for what cannot work. */
export async function playCheckedSteps(from = 0, count?: number): Promise<void> {
  const { actions } = useScriptStore.getState().script;
  const end = count === undefined ? actions.length : from + count;
  const problems = unplayableSteps(actions, from, end);
  if (problems.length > 0 && !(await playAnyway(problems))) return;
  await playSteps(from, count);
}

/**
 * Plays the top-level steps from `from` to the end, or `count` of them, as one run. The
 * earlier steps that only prepare data run first, without any desktop input, so that the
 * data frames the played steps use exist. The whole document goes unchanged when it is
 * played from the start to the end.
 */
export async function playSteps(from = 0, count?: number): Promise<void> {
  const { script } = useScriptStore.getState();
  const end = count === undefined ? script.actions.length : from + count;
  const whole = from === 0 && end >= script.actions.length;
  const lead = dataStepsBefore(script.actions, from);
  const played = whole
    ? script
    : {
        ...script,
        actions: [
          ...lead.map((index) => script.actions[index]!),
          ...script.actions.slice(from, end),
        ],
      };
  const progress = useProgressStore.getState().apply;
  const { setPlaying } = usePlayingStore.getState();

  setPlaying(true);
  progress(() =>
    runStarted(from, played.actions.length - lead.length, script.actions.length, lead),
  );
  let unlisten: (() => void) | null = null;
  let unlistenNotes: (() => void) | null = null;
  let stopped = false;
  try {
    // Listening before the run starts, so that its first step is not missed.
    unlisten = await backendClient.onPlaybackStep((index) =>
      progress((state) => stepStarted(state, index)),
    );
    unlistenNotes = await backendClient.onPlaybackNote((index, text) =>
      progress((state) => stepNoted(state, index, text)),
    );
  } catch (error) {
    console.error("Failed to listen for playback steps:", error);
  }
  try {
    await backendClient.playScript(played);
  } catch (error) {
    const text = errorText(error);
    const failure = stepFailure(text, from, lead);
    if (text === STOPPED) stopped = true;
    else if (failure) {
      showError(failure.headline, { title: "Playback error", details: failure.details });
    } else showError("Playback error: " + text);
  } finally {
    unlisten?.();
    unlistenNotes?.();
    progress((state) => runEnded(state, stopped));
    setPlaying(false);
  }
}

/** Ends every playback; the playing call then answers "Playback stopped". */
export async function stopPlayback(): Promise<void> {
  try {
    await backendClient.stopPlayback();
  } catch (error) {
    console.error("Failed to stop playback:", error);
  }
}

export function dismissNote(): void {
  useProgressStore.getState().apply(noteSeen);
}
