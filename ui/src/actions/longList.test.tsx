import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen } from "@testing-library/react";
import * as catalog from "../catalog";
import { useFrameStore } from "../store/frameStore";
import { useScriptStore } from "../store/scriptStore";
import { heldPosition, insertedPosition, positionsToDraw } from "./ActionList";
import { applyDrop } from "./dropRules";
import { action, actions, renderList } from "./testing";

// The summary is worked out once per drawing of a card, so its calls tell which cards drew.
vi.mock("../catalog", async (original) => {
  const real = await original<typeof catalog>();
  return { ...real, actionSummary: vi.fn(real.actionSummary) };
});
const summaries = vi.mocked(catalog.actionSummary);

const STEPS = 10_000;
const waits = (count: number) =>
  Array.from({ length: count }, (_, i) => action("wait", { duration: i + 1 }));
const badges = () =>
  screen
    .getAllByTestId("action-card")
    .map((card) => card.querySelector("span + span")!.textContent);

/** Scrolls the card area as the user would; jsdom keeps no scroll offset of its own. */
function scrollTo(offset: number) {
  const area = screen.getByTestId("card-area");
  Object.defineProperty(area, "scrollTop", { configurable: true, value: offset });
  act(() => {
    fireEvent.scroll(area);
  });
}

afterEach(() => summaries.mockClear());

// jsdom with React's development build takes a second or more to draw a screenful of cards on
// a busy machine, whatever the length of the list.
describe("a long list", { timeout: 30_000 }, () => {
  it("draws only the cards in and near the visible area, wherever it is scrolled", () => {
    renderList(waits(STEPS));
    // 600 pixels of area hold 12 cards of 50; a few more are drawn on each side.
    const first = badges();
    expect(first[0]).toBe("1");
    expect(first.length).toBeGreaterThanOrEqual(12);
    expect(first.length).toBeLessThan(40);

    scrollTo(STEPS * 54);
    const last = badges();
    expect(last.at(-1)).toBe("10000");
    expect(last.length).toBeLessThan(40);
    expect(screen.getByRole("list")).toHaveStyle({
      height: `${6 + STEPS * 50 + (STEPS - 1) * 4 + 6}px`,
    });
  });

  it("keeps the card a drag holds drawn while the list scrolls far from it", () => {
    renderList(waits(STEPS));
    act(() => useFrameStore.getState().setDraggedId("action-0"));
    scrollTo(STEPS * 54);
    expect(badges()[0]).toBe("1");
    expect(badges().at(-1)).toBe("10000");
    act(() => useFrameStore.getState().setDraggedId(null));
    expect(badges()[0]).not.toBe("1");
  });

  it("draws again only the cards whose step changed", () => {
    renderList(waits(STEPS));
    const drawn = () => summaries.mock.calls.map(([a]) => a.duration);
    const store = useScriptStore.getState;

    summaries.mockClear();
    act(() => store().updateAction(3, action("wait", { duration: 0.5 })));
    expect(drawn()).toEqual([0.5]);

    // Far from the visible area: nothing on screen draws again.
    summaries.mockClear();
    act(() => store().addAction(action("wait", { duration: 99 })));
    act(() => store().removeAction(STEPS - 5));
    act(() => applyDrop(`action-${STEPS - 1}`, `action-${STEPS - 2}`));
    expect(drawn()).toEqual([]);

    // Moving the second card onto the first changes those two cards only.
    summaries.mockClear();
    act(() => applyDrop("action-1", "action-0"));
    expect(drawn().sort()).toEqual([1, 2]);
    expect(
      actions()
        .slice(0, 3)
        .map((a) => a.duration),
    ).toEqual([2, 1, 3]);
  });
});

describe("what is drawn", () => {
  const range = { startIndex: 40, endIndex: 45, overscan: 2, count: 100 };

  // prettier-ignore
  it.each<[string | null, number | null]>([
    ["action-7", 7],
    ["nested-12-3", 12],
    ["palette-wait", null],
    ["loop-container-2", null],
    [null, null],
  ])("a drag of %s holds position %s", (id, held) => {
    expect(heldPosition(id)).toBe(held);
  });

  // prettier-ignore
  it.each<[number | null, number[]]>([
    [null, [38, 39, 40, 41, 42, 43, 44, 45, 46, 47]],
    [3,    [3, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47]],
    [41,   [38, 39, 40, 41, 42, 43, 44, 45, 46, 47]],
    [99,   [38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 99]],
    [100,  [38, 39, 40, 41, 42, 43, 44, 45, 46, 47]],
  ])("with position %s held: %j", (held, expected) => {
    expect(positionsToDraw(range, held)).toEqual(expected);
  });
});

describe("a new step", { timeout: 30_000 }, () => {
  const [a, b, c, d] = waits(4);
  // prettier-ignore
  it.each<[string, catalog.Action[], catalog.Action[], number | null]>([
    ["added at the end", [a!, b!], [a!, b!, c!], 2],
    ["pasted in the middle", [a!, b!], [a!, c!, b!], 1],
    ["added at the start", [a!, b!], [c!, a!, b!], 0],
    ["the first step", [], [a!], 0],
    ["an edit beside an insertion", [a!, b!], [c!, a!, d!], null],
    ["a reorder", [a!, b!, c!], [b!, a!, c!], null],
    ["a deletion", [a!, b!], [a!], null],
    ["another script of one step more", [a!, b!], [c!, d!, a!], null],
  ])("finds where a step was put: %s", (_, before, after, at) => {
    expect(insertedPosition(before, after)).toBe(at);
  });

  /** The offsets the list asks its scrolling area for, from the first action on. */
  function scrollRequests(run: () => void): number[] {
    const area = screen.getByTestId("card-area");
    const requests: number[] = [];
    // jsdom reads every scroll height as 0, which would leave nothing to scroll to: the area
    // holds the list, whose height the list sets itself.
    Object.defineProperty(area, "scrollHeight", {
      configurable: true,
      get: () => Number.parseFloat(screen.getByRole("list").style.height),
    });
    area.scrollTo = ((options: ScrollToOptions) => requests.push(options.top!)) as never;
    act(run);
    return requests;
  }

  // Cards are 50 pixels with 4 between them, after 6 at the top; the area is 600 tall.
  const cardTop = (position: number) => 6 + position * 54;
  const inView = (top: number, position: number) =>
    top <= cardTop(position) && cardTop(position) + 50 <= top + 600;

  it("is scrolled into view wherever it lands in a long list", () => {
    renderList(waits(200));
    const store = useScriptStore.getState;
    const added = scrollRequests(() => store().addAction(action("comment")));
    expect(added.length).toBeGreaterThan(0);
    expect(inView(added.at(-1)!, 200)).toBe(true);

    scrollTo(cardTop(150));
    act(() => store().copyAction(0));
    const pasted = scrollRequests(() => store().pasteAction(20));
    expect(inView(pasted.at(-1)!, 20)).toBe(true);
  });

  it.each<[string, () => void]>([
    ["a reorder", () => useScriptStore.getState().reorderActions(0, 150)],
    ["a deletion", () => useScriptStore.getState().removeAction(3)],
    ["an edit", () => useScriptStore.getState().updateAction(199, action("comment"))],
    [
      "opening a longer script",
      () =>
        useScriptStore.getState().setScript({
          ...useScriptStore.getState().script,
          actions: waits(201),
        }),
    ],
  ])("leaves the list where it is after %s", (_, change) => {
    renderList(waits(200));
    expect(scrollRequests(change)).toEqual([]);
  });
});
