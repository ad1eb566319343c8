// The preview panel's state kept outside the panel: switching between the Builder and the
// Code view draws a new panel, which picks up the chosen data frame, step and loaded table
// where the last one left them.
import { create } from "zustand";
import type { PanelEvent, PanelState } from "./panelState";
import { PANEL_START, panelReducer } from "./panelState";

interface PanelStore {
  state: PanelState;
  dispatch(event: PanelEvent): void;
}

export const usePanelStore = create<PanelStore>()((set) => ({
  state: PANEL_START,
  dispatch: (event) =>
    set((store) => {
      const next = panelReducer(store.state, event);
      return next === store.state ? store : { state: next };
    }),
}));

/** Back to the start, as a newly opened window has it. */
export function resetPanel(): void {
  usePanelStore.setState({ state: PANEL_START });
}
