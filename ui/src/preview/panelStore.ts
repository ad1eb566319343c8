// The preview panel's state kept outside the panel: switching between the Builder and the
// Code view draws a new panel, which picks up the chosen data frame, step and loaded table
// where the last one left them.
import { create } from "zustand";
import type { PanelEvent, PanelState } from "./panelState";
import { PANEL_START, panelReducer } from "./panelState";
import { useScriptStore } from "../store/scriptStore";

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

// Another document (opened, or started anew) has tables of its own: the filters, selection and
// table of the last one would apply to them by column index, so the panel starts afresh. Edits,
// saves and undo within one document leave the panel as it is.
useScriptStore.subscribe((now, before) => {
  if (now.script.created_at !== before.script.created_at) resetPanel();
});
