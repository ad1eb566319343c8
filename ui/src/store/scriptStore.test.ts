import { describe, expect, it, vi } from "vitest";
import { createAction } from "../catalog";
import { usePlayingStore, useRecordingStore, useScriptStore } from "./scriptStore";

describe("document store", () => {
  it("starts from the initial document and stamps edits with the current time", () => {
    const start = useScriptStore.getState().script;
    expect(start.name).toBe("Untitled Script");
    expect(start.created_at).toBe(start.modified_at);
    vi.useFakeTimers({ now: new Date("2030-03-04T05:06:07.089Z"), toFake: ["Date"] });
    try {
      useScriptStore.getState().addAction(createAction("wait"));
    } finally {
      vi.useRealTimers();
    }
    const after = useScriptStore.getState().script;
    expect(after.modified_at).toBe("2030-03-04T05:06:07.089Z");
    expect(after.created_at).toBe(start.created_at);
    expect(after.actions).toEqual([{ type: "wait", duration: 1 }]);
  });

  it("notifies views on a change and not on a no-op", () => {
    const seen = vi.fn();
    const stop = useScriptStore.subscribe(seen);
    useScriptStore.getState().pasteAction(); // empty clipboard: nothing happens
    expect(seen).not.toHaveBeenCalled();
    useScriptStore.getState().addAction(createAction("click"));
    useScriptStore.getState().copyAction(0);
    useScriptStore.getState().pasteAction(0);
    stop();
    expect(seen).toHaveBeenCalledTimes(3);
    expect(useScriptStore.getState().script.actions).toHaveLength(2);
  });
});

describe("flag stores", () => {
  it("start off and take the value they are given", () => {
    expect(useRecordingStore.getState().isRecording).toBe(false);
    expect(usePlayingStore.getState().isPlaying).toBe(false);
    useRecordingStore.getState().setRecording(true);
    usePlayingStore.getState().setPlaying(true);
    expect(useRecordingStore.getState().isRecording).toBe(true);
    expect(usePlayingStore.getState().isPlaying).toBe(true);
  });
});
