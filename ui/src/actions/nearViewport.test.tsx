import { afterEach, describe, expect, it, vi } from "vitest";
import { act, screen } from "@testing-library/react";
import { action, renderList } from "./testing";

// A stand-in for the browser's IntersectionObserver that a test drives by hand.
class FakeObserver {
  static current: FakeObserver | null = null;
  readonly watched = new Set<Element>();
  constructor(readonly callback: IntersectionObserverCallback) {
    FakeObserver.current = this;
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  /** Reports the cards at these positions as near, all others as far. */
  report(near: number[]) {
    const entries = [...this.watched].map(
      (target) =>
        ({
          target,
          isIntersecting: near.includes(Number((target as HTMLElement).dataset.index)),
        }) as IntersectionObserverEntry,
    );
    act(() => this.callback(entries, this as unknown as IntersectionObserver));
  }
}

afterEach(() => {
  FakeObserver.current = null;
  vi.unstubAllGlobals();
});

const draggable = () =>
  screen
    .getAllByTestId("card-handle")
    .map((handle) => handle.getAttribute("aria-roledescription") === "sortable");

describe("cards near the visible area", () => {
  it("take part in dragging only while near, and keep being watched when they switch", () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    renderList([action("wait"), action("click"), action("keypress"), action("comment")]);
    const observer = FakeObserver.current!;
    expect(observer.watched.size).toBe(4);
    expect(draggable()).toEqual([false, false, false, false]);

    observer.report([0, 1]);
    expect(draggable()).toEqual([true, true, false, false]);
    // A card that switches gets a new element, which is watched in place of the old one.
    expect(observer.watched.size).toBe(4);
    expect([...observer.watched].every((element) => element.isConnected)).toBe(true);

    observer.report([2, 3]);
    expect(draggable()).toEqual([false, false, true, true]);
    expect(screen.getAllByTestId("action-card")).toHaveLength(4);
  });
});
