import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { TIP_DELAY_MS, TooltipLayer } from "./TooltipLayer";

function Controls() {
  const [shown, setShown] = useState(true);
  const [collapsed, setCollapsed] = useState(false);
  return (
    <>
      {shown && (
        <button type="button" title="Edit action" onClick={() => setShown(false)}>
          Edit
        </button>
      )}
      <button
        type="button"
        title={collapsed ? "Expand data preview" : "Collapse data preview"}
        onClick={() => setCollapsed(!collapsed)}
      >
        <svg data-testid="icon" />
      </button>
      <p>elsewhere</p>
    </>
  );
}

function hover(element: Element) {
  fireEvent.mouseOver(element);
  act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
}

const tip = () => screen.queryByRole("tooltip");

describe("tooltips", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <>
        <Controls />
        <TooltipLayer />
      </>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it("show the control's text while the pointer rests on it, and no native tip", () => {
    const edit = screen.getByTitle("Edit action");
    fireEvent.mouseOver(edit);
    expect(tip()).toBeNull();
    // The web view would show its own tip from the title: it finds none.
    expect(edit).not.toHaveAttribute("title");
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
    expect(tip()).toHaveTextContent("Edit action");
  });

  it("go when the pointer leaves, and the title comes back", () => {
    const edit = screen.getByTitle("Edit action");
    hover(edit);
    fireEvent.mouseOut(edit, { relatedTarget: screen.getByText("elsewhere") });
    expect(tip()).toBeNull();
    expect(edit).toHaveAttribute("title", "Edit action");
  });

  it("stay while the pointer moves within the control", () => {
    const collapse = screen.getByTitle("Collapse data preview");
    hover(screen.getByTestId("icon"));
    fireEvent.mouseOut(collapse, { relatedTarget: screen.getByTestId("icon") });
    expect(tip()).toHaveTextContent("Collapse data preview");
  });

  it("go with a control that leaves the page", async () => {
    const edit = screen.getByTitle("Edit action");
    hover(edit);
    fireEvent.mouseDown(edit);
    expect(tip()).toBeNull();
    hover(edit);
    expect(tip()).toHaveTextContent("Edit action");
    // Removed without a press (a keyboard click): the observer sees it go.
    act(() => edit.click());
    await act(async () => {});
    expect(tip()).toBeNull();
  });

  it("go on a press, and follow a text that changes under the pointer", async () => {
    const collapse = screen.getByTitle("Collapse data preview");
    hover(collapse);
    act(() => collapse.click());
    await act(async () => {});
    expect(tip()).toHaveTextContent("Expand data preview");
    expect(collapse).not.toHaveAttribute("title");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(tip()).toBeNull();
    fireEvent.mouseOut(collapse, { relatedTarget: screen.getByText("elsewhere") });
    expect(collapse).toHaveAttribute("title", "Expand data preview");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.body, { key: "Escape" })],
    ["a press", () => fireEvent.mouseDown(screen.getByText("Edit"))],
  ])(
    "put away by %s, hold the title aside while the pointer rests, so no native tip comes",
    (_, putAway) => {
      const edit = screen.getByText("Edit");
      hover(edit);
      putAway();
      expect(tip()).toBeNull();
      // A title back on the control under the resting pointer brings up the web view's tip.
      expect(edit).not.toHaveAttribute("title");
      act(() => vi.advanceTimersByTime(TIP_DELAY_MS * 5));
      expect(tip()).toBeNull();
      fireEvent.mouseOut(edit, { relatedTarget: screen.getByText("elsewhere") });
      expect(edit).toHaveAttribute("title", "Edit action");
      hover(edit);
      expect(tip()).toHaveTextContent("Edit action");
    },
  );
});
