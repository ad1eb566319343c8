import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { Action } from "../catalog";
import { Palette } from "../palette/Palette";
import { useFrameStore } from "../store/frameStore";
import { ActionList } from "./ActionList";
import { BuilderDnd } from "./BuilderDnd";
import { action, actions, loadActions, loop, stubLayout } from "./testing";

/**
 * jsdom lays nothing out, so the test lays the list out itself: a plain card is 50 pixels
 * tall and a loop card 200, 4 pixels apart; a loop's nested cards are 36 pixels tall and sit
 * inside its drop zone, from 90 pixels below the loop card's top.
 */
function stubRects(list: readonly Action[]): void {
  const tops: number[] = [];
  let top = 0;
  for (const item of list) {
    tops.push(top);
    top += (Array.isArray(item.actions) ? 200 : 50) + 4;
  }
  const box = (y: number, height: number, x = 0, width = 400): DOMRect =>
    ({
      x,
      y,
      left: x,
      top: y,
      width,
      height,
      right: x + width,
      bottom: y + height,
      toJSON: () => ({}),
    }) as DOMRect;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    // The drag overlay is placed where the picked-up card stood, with its size.
    const { position, top, left, width, height } = (this as HTMLElement).style;
    if (position === "fixed") {
      return box(parseFloat(top), parseFloat(height), parseFloat(left), parseFloat(width));
    }
    const row = this.closest<HTMLElement>("li[data-index]");
    if (!row) return box(0, 0, 0, 0);
    const cardTop = tops[Number(row.dataset.index)]!;
    const nested = this.closest<HTMLElement>("[data-testid=nested-card]");
    if (nested) {
      const index = Array.from(nested.parentElement!.children).indexOf(nested);
      return box(cardTop + 90 + index * 40, 36, 40, 340);
    }
    if (this.matches("[data-testid=loop-drop-zone]")) return box(cardTop + 80, 110, 30, 360);
    if (this.parentElement === row) {
      return box(cardTop, Array.isArray(list[Number(row.dataset.index)]!.actions) ? 200 : 50);
    }
    return box(0, 0, 0, 0);
  });
}

function renderBuilder(list: Action[]) {
  stubLayout();
  stubRects(list);
  loadActions(list);
  return render(
    <BuilderDnd>
      <Palette draggable />
      <ActionList />
    </BuilderDnd>,
  );
}

/** A key's effect may wait for the page to draw the move before it (the moves are paced). */
const nextTask = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function press(code: string, target: Element | Document = document) {
  fireEvent.keyDown(target, { code, key: code });
  await nextTask();
}

const handle = (card: number) => screen.getAllByTestId("card-handle")[card]!;
const durations = () => actions().map((a) => (Array.isArray(a.actions) ? "loop" : a.duration));
const focusedCard = () => document.activeElement?.closest("[data-testid=action-card]");

// jsdom with React's development build is slow on a busy machine.
describe("moving a card with the keyboard", { timeout: 30_000 }, () => {
  const list = () => [
    action("wait", { duration: 1 }),
    loop("loop", [action("wait", { duration: 8 }), action("wait", { duration: 9 })]),
    action("wait", { duration: 3 }),
    action("wait", { duration: 4 }),
  ];

  it("steps a card over the cards of its own list, past a tall loop one card at a time", async () => {
    renderBuilder(list());
    handle(0).focus();
    await press("Space", handle(0));
    // The card is held while it moves, so the list keeps it drawn wherever it scrolls.
    expect(useFrameStore.getState().draggedId).toBe("action-0");
    await press("ArrowDown");
    await press("ArrowDown");
    await press("Space");
    await waitFor(() => expect(durations()).toEqual(["loop", 3, 1, 4]));
    // The nested cards were never a target.
    expect(actions()[0]!.actions).toHaveLength(2);
    expect(useFrameStore.getState().draggedId).toBeNull();
    // The focus stays with the moved card, so the keys can move it on.
    await waitFor(() => expect(focusedCard()).toBe(screen.getAllByTestId("action-card")[2]));

    await press("Space", handle(2));
    await press("ArrowUp");
    await press("Enter");
    await waitFor(() => expect(durations()).toEqual(["loop", 1, 3, 4]));
    await waitFor(() => expect(focusedCard()).toBe(screen.getAllByTestId("action-card")[1]));
  });

  it("moves a tall loop card down past a short one", async () => {
    renderBuilder(list());
    await press("Space", handle(1));
    await press("ArrowDown");
    await press("Space");
    await waitFor(() => expect(durations()).toEqual([1, 3, "loop", 4]));
  });

  it("puts the card back on Escape and leaves the list as it was", async () => {
    renderBuilder(list());
    handle(3).focus();
    await press("Space", handle(3));
    await press("ArrowUp");
    await press("ArrowUp");
    await press("Escape");
    await waitFor(() => expect(useFrameStore.getState().draggedId).toBeNull());
    expect(durations()).toEqual([1, "loop", 3, 4]);
    await waitFor(() => expect(focusedCard()).toBe(screen.getAllByTestId("action-card")[3]));
  });

  it("keeps a nested card within its loop", async () => {
    renderBuilder(list());
    const nestedHandle = () => screen.getAllByTestId("nested-handle");
    await press("Space", nestedHandle()[0]!);
    await press("ArrowDown");
    await press("ArrowDown");
    await press("ArrowDown");
    await press("Space");
    await waitFor(() => expect(useFrameStore.getState().draggedId).toBeNull());
    expect(durations()).toEqual([1, "loop", 3, 4]);
    expect(actions()[1]!.actions).toEqual([
      action("wait", { duration: 9 }),
      action("wait", { duration: 8 }),
    ]);
    await waitFor(() =>
      expect(document.activeElement).toBe(
        within(screen.getAllByTestId("nested-card")[1]!).getByTestId("nested-handle"),
      ),
    );
  });

  // Keys sent in one go, with no task or frame between them: the page lags behind the keys.
  const burst = (first: Element, codes: string[]) =>
    codes.forEach((code, i) => fireEvent.keyDown(i === 0 ? first : document, { code, key: code }));

  it("counts every key that comes before the page has drawn the last move", async () => {
    renderBuilder(list());
    handle(0).focus();
    burst(handle(0), ["Space", "ArrowDown", "ArrowDown", "ArrowDown", "Space"]);
    await waitFor(() => expect(durations()).toEqual(["loop", 3, 4, 1]));
    expect(useFrameStore.getState().draggedId).toBeNull();
  });

  it("puts a card back on an Escape right after the pick-up, and picks it up again", async () => {
    renderBuilder(list());
    handle(2).focus();
    burst(handle(2), ["Space", "ArrowUp", "Escape"]);
    await waitFor(() => expect(useFrameStore.getState().draggedId).toBeNull());
    expect(durations()).toEqual([1, "loop", 3, 4]);
    await waitFor(() => expect(focusedCard()).toBe(screen.getAllByTestId("action-card")[2]));
    burst(handle(2), ["Space", "ArrowDown", "Enter"]);
    await waitFor(() => expect(durations()).toEqual([1, "loop", 4, 3]));
  });

  it("picks up nothing from a palette entry", async () => {
    renderBuilder(list());
    for (const key of ["Space", "Enter"]) {
      await press(key, screen.getByTestId("palette-entry-wait"));
      expect(useFrameStore.getState().draggedId).toBeNull();
    }
  });
});
