// What the page has shown the user through its notes and its error dialog, for tests.
import { useFeedbackStore } from "../shared/feedback";

/** The success notes on screen, oldest first. */
export const noticeTexts = (): string[] =>
  useFeedbackStore.getState().notices.map((notice) => notice.text);

/** The errors waiting in the error dialog, the shown one first. */
export const errorTexts = (): string[] =>
  useFeedbackStore.getState().errors.map((error) => error.text);

/** Notes and errors together: empty when the user was told nothing. */
export const feedbackTexts = (): string[] => [...noticeTexts(), ...errorTexts()];
