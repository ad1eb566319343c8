// What the page tells the user about the outcome of a command. A success is a short note that
// goes by itself and asks for nothing; an error waits in a dialog until the user closes it.
import { create } from "zustand";

/** How long a success note stays on screen. */
export const NOTICE_MS = 4000;

export interface Notice {
  id: number;
  text: string;
}

export interface ErrorReport {
  id: number;
  /** The dialog's heading. */
  title: string;
  /** The message as the user reads it ("Failed to save: " and the reason). */
  text: string;
  /** Further text behind a Details switch, such as a traceback. */
  details?: string;
}

interface FeedbackStore {
  notices: readonly Notice[];
  /** Errors in the order they came; the dialog shows the first. */
  errors: readonly ErrorReport[];
}

export const useFeedbackStore = create<FeedbackStore>()(() => ({ notices: [], errors: [] }));

let lastId = 0;

/** Shows a success note for a few seconds. */
export function notifySuccess(text: string): void {
  const id = ++lastId;
  useFeedbackStore.setState((s) => ({ notices: [...s.notices, { id, text }] }));
  setTimeout(() => dismissNotice(id), NOTICE_MS);
}

export function dismissNotice(id: number): void {
  useFeedbackStore.setState((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}

/** Shows an error in the page's error dialog; one already shown stays until it is closed. */
export function showError(text: string, options: { title?: string; details?: string } = {}): void {
  const report: ErrorReport = { id: ++lastId, title: options.title ?? "Error", text };
  if (options.details !== undefined) report.details = options.details;
  useFeedbackStore.setState((s) => ({ errors: [...s.errors, report] }));
}

/** Closes the error on show, making way for the next one. */
export function dismissError(): void {
  useFeedbackStore.setState((s) => ({ errors: s.errors.slice(1) }));
}
