import { describe, expect, it } from "vitest";
import { action } from "../actions/testing";
import { initialScript } from "../store/operations";
import { useScriptStore } from "../store/scriptStore";
import { PANEL_START } from "./panelState";
import { usePanelStore } from "./panelStore";

const filtered = () => {
  const { dispatch } = usePanelStore.getState();
  dispatch({ kind: "chooseFrame", frame: "df" });
  dispatch({ kind: "loaded", table: [["city"], ["Berlin"]], frame: "df", step: 0 });
  dispatch({ kind: "toggleValue", column: 0, value: "Berlin" });
  return usePanelStore.getState().state;
};

describe("the preview panel across documents", () => {
  it("keeps its filters and table while the same document is edited and saved", () => {
    const before = filtered();
    const store = useScriptStore.getState();
    store.addAction(action("wait"));
    store.markSaved(useScriptStore.getState().revision, "/w/a.json");
    expect(usePanelStore.getState().state).toBe(before);
  });

  it("starts afresh when another document is opened", () => {
    filtered();
    useScriptStore
      .getState()
      .openDocument({ ...initialScript("2024-05-01T10:00:00.000Z") }, "/w/b.json");
    expect(usePanelStore.getState().state).toEqual(PANEL_START);
  });
});
