// The header's busy note. Opening, saving or exporting a long script takes a moment (the
// backend's work, the document's trip through the bridge, the first drawing of the list); the
// header says what is under way until it is done, so the window never looks stuck.
import { create } from "zustand";

interface BusyStore {
  /** What is under way, in the order it started; the header shows the latest. */
  tasks: readonly string[];
}

export const useBusyStore = create<BusyStore>()(() => ({ tasks: [] }));

/** Resolves after the page has drawn a frame, so a change made before shows on screen. */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const next = () => setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(next);
    else next();
  });
}

/**
 * Shows `label` in the header while `work` runs. The note is drawn before the work starts,
 * and stays until the page has drawn what the work changed.
 */
export async function whileBusy<T>(label: string, work: () => Promise<T>): Promise<T> {
  useBusyStore.setState((s) => ({ tasks: [...s.tasks, label] }));
  try {
    await afterNextFrame();
    return await work();
  } finally {
    await afterNextFrame();
    useBusyStore.setState((s) => {
      const at = s.tasks.lastIndexOf(label);
      return { tasks: s.tasks.filter((_, i) => i !== at) };
    });
  }
}
