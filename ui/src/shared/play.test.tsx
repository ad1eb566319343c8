import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { BuilderDnd } from "../actions/BuilderDnd";
import { Toolbar } from "../frame/Toolbar";
import { ActionList } from "../actions/ActionList";
import { action, loadActions, stubLayout } from "../actions/testing";
import { usePlayingStore, useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { errorTexts, feedbackTexts } from "../test/feedback";

const cards = () => screen.getAllByTestId("action-card");
const running = () => cards().map((card) => card.dataset.running === "true");
const stopButton = () => screen.queryByRole("button", { name: "Stop playback" });
const stepText = () => screen.queryByTestId("playback-step")?.textContent ?? null;

/** The frame's toolbar and list over four waits, with play_script held open. */
function renderEditor() {
  const bridge = installFakeBridge();
  const run = deferred();
  stubLayout();
  bridge.invoke.mockImplementation(async (name) => (name === "play_script" ? run.promise : 1));
  loadActions([1, 2, 3, 4].map((duration) => action("wait", { duration })));
  render(
    <BuilderDnd>
      <Toolbar />
      <ActionList />
    </BuilderDnd>,
  );
  return { bridge, run };
}

function playedDurations(bridge: ReturnType<typeof installFakeBridge>): unknown[] {
  const call = bridge.invoke.mock.calls.find(([name]) => name === "play_script");
  const args = call?.[1] as { script: { actions: { duration: unknown }[] } };
  return args.script.actions.map((a) => a.duration);
}

function openPlayMenu(card: number) {
  fireEvent.click(within(cards()[card]!).getByTitle("Play from this step"));
}

afterEach(() => {
  vi.useRealTimers();
});

describe("playback a person stays in control of", () => {
  it("shows Stop and the running step, highlights its card and scrolls to it", async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const { bridge, run } = renderEditor();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await vi.waitFor(() => expect(bridge.listenerCount("playback-step")).toBe(1));
    expect(stopButton()).toHaveAttribute("title", "Stop playback (Ctrl+Alt+Shift+Esc)");
    expect(stepText()).toBeNull();

    act(() => bridge.emit("playback-step", { index: 1, count: 4 }));
    expect(stepText()).toBe("Step 2 of 4");
    expect(running()).toEqual([false, true, false, false]);
    expect(scrolled.mock.contexts).toEqual([cards()[1]]);

    act(() => bridge.emit("playback-step", { index: 3, count: 4 }));
    expect(running()).toEqual([false, false, false, true]);
    await act(async () => run.resolve(null));
    expect(running()).toEqual([false, false, false, false]);
    expect(stopButton()).toBeNull();
    expect(bridge.listenerCount("playback-step")).toBe(0);
    expect(screen.queryByTestId("playback-note")).toBeNull();
    expect(feedbackTexts()).toEqual([]);
  });

  it("stops: a short note, not an alert, that goes by itself", async () => {
    const { bridge, run } = renderEditor();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await vi.waitFor(() => expect(stopButton()).not.toBeNull());
    fireEvent.click(stopButton()!);
    expect(bridge.invoke).toHaveBeenLastCalledWith("stop_playback", {});

    vi.useFakeTimers();
    await act(async () => run.reject("Playback stopped"));
    expect(usePlayingStore.getState().isPlaying).toBe(false);
    expect(screen.getByTestId("playback-note")).toHaveTextContent("Playback stopped");
    expect(feedbackTexts()).toEqual([]);
    act(() => vi.advanceTimersByTime(4000));
    expect(screen.queryByTestId("playback-note")).toBeNull();
  });

  it("still alerts a failed playback", async () => {
    const { bridge, run } = renderEditor();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await act(async () => run.reject("Playback failed: NameError"));
    expect(errorTexts()).toEqual(["Playback error: Playback failed: NameError"]);
    expect(bridge.messages).toEqual([]);
    expect(screen.queryByTestId("playback-note")).toBeNull();
  });

  it.each<[string, string, number[], string]>([
    [
      "Play from here (data steps before it run first)",
      "runs the step and those after it",
      [3, 4],
      "Step 3 of 4",
    ],
    ["Play this step", "runs the step alone", [3], "Step 3 of 4"],
  ])(
    "%s on the third card %s, its reports counted from that card",
    async (item, _what, played, text) => {
      const { bridge, run } = renderEditor();
      openPlayMenu(2);
      fireEvent.click(screen.getByRole("menuitem", { name: item }));
      // The program is asked for once the playback listens to its reports and notes.
      await vi.waitFor(() =>
        expect(bridge.invoke.mock.calls.map(([name]) => name)).toContain("play_script"),
      );
      expect(playedDurations(bridge)).toEqual(played);
      expect(useScriptStore.getState().script.actions).toHaveLength(4);

      act(() => bridge.emit("playback-step", { index: 0, count: played.length }));
      expect(running()).toEqual([false, false, true, false]);
      expect(stepText()).toBe(text);
      // While it runs, no card offers to play.
      expect(within(cards()[0]!).getByTitle("Play from this step")).toBeDisabled();
      await act(async () => run.resolve(null));
    },
  );

  it("checks only the steps a card's menu plays before it plays them", async () => {
    const { bridge, run } = renderEditor();
    act(() => useScriptStore.getState().updateAction(1, action("keypress", { key: "" })));
    openPlayMenu(2);
    fireEvent.click(
      screen.getByRole("menuitem", { name: "Play from here (data steps before it run first)" }),
    );
    await vi.waitFor(() => expect(playedDurations(bridge)).toEqual([3, 4]));
    expect(bridge.dialogs.askChoice).not.toHaveBeenCalled();
    await act(async () => run.resolve(null));

    openPlayMenu(0);
    fireEvent.click(
      screen.getByRole("menuitem", { name: "Play from here (data steps before it run first)" }),
    );
    await vi.waitFor(() =>
      expect(bridge.dialogs.askChoice).toHaveBeenCalledWith(
        "This step cannot work:\nStep 2 (Key Press): no key is set",
        ["Play Anyway", "Go to Step 2"],
      ),
    );
  });

  it.each<[string, number, string, number[]]>([
    ["Play from here (data steps before it run first)", 5, "Step 6 (Loop Rows)", [0, 2, 3, 5, 6]],
    ["Play this step", 5, "Step 6 (Loop Rows)", [0, 2, 3, 5]],
  ])("%s on a row loop first runs the data steps before it", async (item, card, headline, sent) => {
    const bridge = installFakeBridge();
    const run = deferred();
    stubLayout();
    bridge.invoke.mockImplementation(async (name) => (name === "play_script" ? run.promise : 1));
    const steps = [
      action("read_csv", { var_name: "df", file_path: "people.csv" }),
      action("click", { x: 10, y: 10 }),
      action("filter", { var_name: "df", column: "city", filter_value: "Berlin" }),
      action("custom", { code: "df = data.filter_data(df, 'name', 'contains', ['a', 'b'])" }),
      action("custom", { code: "click(1, 1)" }),
      action("loop_rows", { var_name: "df" }),
      action("wait", { duration: 1 }),
    ];
    loadActions(steps);
    render(
      <BuilderDnd>
        <Toolbar />
        <ActionList />
      </BuilderDnd>,
    );
    openPlayMenu(card);
    fireEvent.click(screen.getByRole("menuitem", { name: item }));
    // The program is asked for once the playback listens to its reports and notes.
    await vi.waitFor(() =>
      expect(bridge.invoke.mock.calls.map(([name]) => name)).toContain("play_script"),
    );
    const call = bridge.invoke.mock.calls.find(([name]) => name === "play_script");
    const played = (call?.[1] as { script: { actions: unknown[] } }).script.actions;
    expect(played).toEqual(sent.map((index) => steps[index]));
    expect(bridge.dialogs.askChoice).not.toHaveBeenCalled();

    // The backend counts the steps it was sent; the page shows the list's cards.
    act(() => bridge.emit("playback-step", { index: 1, count: sent.length }));
    expect(running()).toEqual([false, false, true, false, false, false, false]);
    act(() => bridge.emit("playback-step", { index: 3, count: sent.length }));
    expect(running()).toEqual([false, false, false, false, false, true, false]);
    await act(async () =>
      run.reject("Playback failed: Step 4 (Loop Rows): KeyError: 'x'\n\nTraceback\n"),
    );
    expect(errorTexts()).toEqual([`${headline}: KeyError: 'x'`]);
  });

  it("sends the whole document unchanged when played from the first card", async () => {
    const { bridge } = renderEditor();
    openPlayMenu(0);
    fireEvent.click(
      screen.getByRole("menuitem", { name: "Play from here (data steps before it run first)" }),
    );
    await vi.waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith("play_script", {
        script: useScriptStore.getState().script,
      }),
    );
  });

  it("closes the menu on Escape and on a press elsewhere, and never selects the card", () => {
    renderEditor();
    openPlayMenu(1);
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    openPlayMenu(1);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(cards()[1]).toHaveAttribute("data-selected", "false");
  });
});
