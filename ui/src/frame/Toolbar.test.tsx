import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createAction } from "../catalog";
import { usePlayingStore, useRecordingStore, useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { errorTexts, feedbackTexts } from "../test/feedback";
import { useFrameStore } from "../store/frameStore";
import { ErrorDialog } from "../feedback/ErrorDialog";
import { Toolbar } from "./Toolbar";

const record = () => screen.getByRole("button", { name: /^(record|stop|starting\.\.\.)$/i });
const playButton = () => screen.getByRole("button", { name: /^play/i });
const clear = () => screen.getByRole("button", { name: "Clear all actions" });

function addActions(n: number) {
  for (let i = 0; i < n; i++) useScriptStore.getState().addAction(createAction("wait"));
}

describe("toolbar", () => {
  it.each([
    [0, "0 steps"],
    [1, "1 step"],
    [2, "2 steps"],
  ])("counts %i actions as %s", (n, text) => {
    addActions(n);
    render(<Toolbar />);
    expect(screen.getByTestId("toolbar-step-count").textContent).toBe(text);
  });

  it("disables Play and Clear on an empty document but not Record", () => {
    installFakeBridge();
    render(<Toolbar />);
    expect(playButton()).toBeDisabled();
    expect(clear()).toBeDisabled();
    expect(record()).toBeEnabled();
    act(() => addActions(1));
    expect(playButton()).toBeEnabled();
    expect(clear()).toBeEnabled();
  });

  it("clears a saved script only after OK", async () => {
    const bridge = installFakeBridge();
    addActions(2);
    const saved = useScriptStore.getState();
    saved.markSaved(saved.revision, "/w/a.json");
    render(<Toolbar />);
    fireEvent.click(clear());
    await waitFor(() => expect(bridge.dialogs.ask).toHaveBeenCalledTimes(1));
    expect(bridge.dialogs.ask).toHaveBeenCalledWith("Are you sure you want to clear all actions?");
    expect(useScriptStore.getState().script.actions).toHaveLength(2);

    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(true);
    fireEvent.click(clear());
    await waitFor(() => expect(useScriptStore.getState().script.actions).toHaveLength(0));
  });

  // prettier-ignore
  it.each([
    ["Cancel keeps every action", "cancel", 2, []],
    ["Don't Save clears", "discard", 0, ["remove_recovery_file"]],
    ["Save saves, then clears", "save", 0, ["save_script"]],
  ] as const)("with unsaved changes asks to save first: %s", async (_, answer, left, commands) => {
    const bridge = installFakeBridge();
    useScriptStore.getState().openDocument(useScriptStore.getState().script, "/w/a.json");
    addActions(2);
    vi.mocked(bridge.dialogs.askSaveChanges).mockResolvedValueOnce(answer);
    render(<Toolbar />);
    fireEvent.click(clear());
    await waitFor(() => expect(bridge.dialogs.askSaveChanges).toHaveBeenCalledTimes(1));
    expect(bridge.dialogs.askSaveChanges).toHaveBeenCalledWith(
      "Save changes to “Untitled Script” before clearing all actions?",
    );
    await waitFor(() => expect(useScriptStore.getState().script.actions).toHaveLength(left));
    expect(bridge.invoke.mock.calls.map(([name]) => name)).toEqual(commands);
    expect(bridge.dialogs.ask).not.toHaveBeenCalled();
  });

  it("plays the whole document and disables Record, Play and Clear meanwhile", async () => {
    const bridge = installFakeBridge();
    const run = deferred();
    bridge.invoke.mockReturnValueOnce(run.promise);
    addActions(1);
    render(<Toolbar />);
    fireEvent.click(playButton());
    expect(usePlayingStore.getState().isPlaying).toBe(true);
    await waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith("play_script", {
        script: useScriptStore.getState().script,
      }),
    );
    expect(playButton()).toHaveTextContent("Playing...");
    expect(playButton()).toBeDisabled();
    expect(record()).toBeDisabled();
    expect(clear()).toBeDisabled();
    await act(async () => run.resolve(null));
    expect(playButton()).toHaveTextContent("Play");
    expect(usePlayingStore.getState().isPlaying).toBe(false);
    expect(feedbackTexts()).toEqual([]);
  });

  it("asks before playing a step that cannot work: Cancel does nothing, Go to Step opens it, Play Anyway plays", async () => {
    const bridge = installFakeBridge();
    addActions(1);
    act(() => useScriptStore.getState().addAction(createAction("keypress")));
    render(<Toolbar />);

    fireEvent.click(playButton());
    await waitFor(() =>
      expect(bridge.dialogs.askChoice).toHaveBeenCalledWith(
        "This step cannot work:\nStep 2 (Key Press): no key is set",
        ["Play Anyway", "Go to Step 2"],
      ),
    );
    await act(async () => {});
    expect(useFrameStore.getState().editing).toBeNull();
    expect(bridge.invoke).not.toHaveBeenCalledWith("play_script", expect.anything());

    vi.mocked(bridge.dialogs.askChoice).mockResolvedValueOnce(1);
    fireEvent.click(playButton());
    await waitFor(() => expect(useFrameStore.getState().editing).not.toBeNull());
    expect(useFrameStore.getState().editing).toEqual({
      index: 1,
      action: createAction("keypress"),
    });
    expect(bridge.invoke).not.toHaveBeenCalledWith("play_script", expect.anything());

    act(() => useFrameStore.getState().setEditing(null));
    vi.mocked(bridge.dialogs.askChoice).mockResolvedValueOnce(0);
    fireEvent.click(playButton());
    await waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith("play_script", {
        script: useScriptStore.getState().script,
      }),
    );
    expect(useFrameStore.getState().editing).toBeNull();
  });

  it("shows the step a playback failed in, with Python's text behind Details", async () => {
    const bridge = installFakeBridge();
    const traceback =
      'Traceback (most recent call last):\n  File "p.py", line 15, in main\nValueError: bad\n';
    bridge.invoke.mockRejectedValueOnce(
      "Playback failed: Step 1 (Wait): ValueError: bad\n\n" + traceback,
    );
    addActions(1);
    render(
      <>
        <Toolbar />
        <ErrorDialog />
      </>,
    );
    fireEvent.click(playButton());
    const step = await screen.findByTestId("error-text");
    expect(screen.getByRole("alertdialog")).toHaveAccessibleName("Playback error");
    expect(step).toHaveTextContent("Step 1 (Wait): ValueError: bad");
    const details = screen.getByText("Details").closest("details")!;
    expect(details.open).toBe(false);
    expect(details.querySelector("pre")!.textContent).toBe(traceback);
    expect(bridge.messages).toEqual([]);
    expect(usePlayingStore.getState().isPlaying).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("shows a failed playback and still ends the playing state", async () => {
    const bridge = installFakeBridge();
    bridge.invoke.mockRejectedValueOnce("Playback failed: NameError");
    addActions(1);
    render(<Toolbar />);
    fireEvent.click(playButton());
    await waitFor(() => expect(usePlayingStore.getState().isPlaying).toBe(false));
    expect(errorTexts()).toEqual(["Playback error: Playback failed: NameError"]);
  });

  it("shows a recording: a red dot and the steps recorded so far, from 0 at each Record", async () => {
    const bridge = installFakeBridge();
    addActions(3); // steps from before the recording are not counted
    render(<Toolbar />);
    const status = () => screen.queryByTestId("recording-status");
    expect(status()).toBeNull();
    fireEvent.click(record());
    await waitFor(() => expect(status()).toHaveTextContent("Recording… 0 steps"));
    expect(status()).toHaveAttribute("role", "status");
    expect(status()!.querySelector(".bg-red-500")).not.toBeNull();
    await waitFor(() => expect(bridge.listenerCount("action-recorded")).toBe(1));
    act(() => bridge.emit("action-recorded", { type: "click", x: 1, y: 2, button: "left" }));
    expect(status()).toHaveTextContent("Recording… 1 step");
    act(() => bridge.emit("action-recorded", { type: "wait", duration: 1 }));
    expect(status()).toHaveTextContent("Recording… 2 steps");

    fireEvent.click(record());
    await waitFor(() => expect(status()).toBeNull());
    fireEvent.click(record());
    await waitFor(() => expect(status()).toHaveTextContent("Recording… 0 steps"));
  });

  it("records: appends each recorded action in order until Stop", async () => {
    const bridge = installFakeBridge();
    render(<Toolbar />);
    expect(record()).toHaveTextContent("Record");
    fireEvent.click(record());
    await waitFor(() => expect(record()).toHaveTextContent("Stop"));
    expect(bridge.invoke).toHaveBeenLastCalledWith("start_recording", {});
    expect(record().className).toContain("animate-pulse");
    expect(playButton()).toBeDisabled();
    await waitFor(() => expect(bridge.listenerCount("action-recorded")).toBe(1));

    act(() => {
      bridge.emit("action-recorded", { type: "click", x: 1, y: 2, button: "left" });
      bridge.emit("action-recorded", { type: "typetext", text: "hi", interval: 0.05 });
    });
    expect(useScriptStore.getState().script.actions.map((a) => a.type)).toEqual([
      "click",
      "typetext",
    ]);

    fireEvent.click(record());
    await waitFor(() => expect(record()).toHaveTextContent("Record"));
    expect(bridge.invoke).toHaveBeenLastCalledWith("stop_recording", {});
    expect(bridge.listenerCount("action-recorded")).toBe(0);
    act(() => bridge.emit("action-recorded", { type: "click" }));
    expect(useScriptStore.getState().script.actions).toHaveLength(2);
  });

  it("says Starting... until the recorder listens and keeps every action up to Stop's answer", async () => {
    const bridge = installFakeBridge();
    const start = deferred();
    bridge.invoke.mockReturnValueOnce(start.promise);
    render(<Toolbar />);
    fireEvent.click(record());
    expect(record()).toHaveTextContent("Starting...");
    expect(record()).toBeDisabled();
    // The recorder listens before its answer reaches the page: its first action is kept.
    await waitFor(() => expect(bridge.listenerCount("action-recorded")).toBe(1));
    act(() => bridge.emit("action-recorded", { type: "click", x: 40, y: 60, button: "left" }));
    await act(async () => start.resolve("Recording started"));
    expect(record()).toHaveTextContent("Stop");
    expect(record()).toBeEnabled();

    // The text typed just before Stop comes while Stop is under way.
    const stop = deferred();
    bridge.invoke.mockReturnValueOnce(stop.promise);
    fireEvent.pointerDown(record());
    fireEvent.click(record());
    act(() => bridge.emit("action-recorded", { type: "typetext", text: "last", interval: 0.05 }));
    await act(async () => stop.resolve("Recording stopped"));
    expect(record()).toHaveTextContent("Record");
    expect(bridge.listenerCount("action-recorded")).toBe(0);
    expect(useScriptStore.getState().script.actions.map((a) => a.type)).toEqual([
      "click",
      "typetext",
    ]);
  });

  it("returns to Record without listening when the recorder cannot start", async () => {
    const bridge = installFakeBridge();
    bridge.invoke.mockRejectedValueOnce("no recorder");
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Toolbar />);
    fireEvent.click(record());
    await waitFor(() => expect(record()).toHaveTextContent("Record"));
    expect(record()).toBeEnabled();
    expect(useRecordingStore.getState().isRecording).toBe(false);
    expect(bridge.listenerCount("action-recorded")).toBe(0);
  });

  it("appends recorded actions to a document opened meanwhile", async () => {
    const bridge = installFakeBridge();
    useRecordingStore.setState({ isRecording: true });
    render(<Toolbar />);
    await waitFor(() => expect(bridge.listenerCount("action-recorded")).toBe(1));
    const opened = {
      ...useScriptStore.getState().script,
      name: "Opened",
      actions: [createAction("wait")],
    };
    act(() => useScriptStore.getState().setScript(opened));
    act(() => bridge.emit("action-recorded", { type: "click" }));
    const script = useScriptStore.getState().script;
    expect(script.name).toBe("Opened");
    expect(script.actions.map((a) => a.type)).toEqual(["wait", "click"]);
  });

  it("shows a failed start and leaves the recording flag off", async () => {
    const bridge = installFakeBridge();
    bridge.invoke.mockRejectedValueOnce("no python");
    render(<Toolbar />);
    fireEvent.click(record());
    await waitFor(() => expect(errorTexts()).toEqual(["Failed to start recording: no python"]));
    expect(useRecordingStore.getState().isRecording).toBe(false);
    expect(record()).toHaveTextContent("Record");
  });

  it("shows a recorder failure and ends the recording", async () => {
    const bridge = installFakeBridge();
    render(<Toolbar />);
    fireEvent.click(record());
    await waitFor(() => expect(bridge.listenerCount("recording-error")).toBe(1));
    act(() => bridge.emit("recording-error", 'Recorder script not found at: "/x/recorder.py"'));
    expect(errorTexts()).toEqual([
      'Recording error: Recorder script not found at: "/x/recorder.py"',
    ]);
    expect(useRecordingStore.getState().isRecording).toBe(false);
    expect(record()).toHaveTextContent("Record");
    expect(bridge.listenerCount("recording-error")).toBe(0);
    expect(bridge.listenerCount("action-recorded")).toBe(0);
  });
});
