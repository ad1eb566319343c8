import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { App } from "./App";
import { useFrameStore } from "../store/frameStore";
import { leftWidthAt, rightWidthAt } from "./panelWidths";

describe("panel width rules", () => {
  it.each([
    [100, 0, 120],
    [176, 0, 176],
    [500, 0, 400],
    [300, 100, 200],
  ])("left: pointer %i, frame left %i gives %i", (x, left, width) => {
    expect(leftWidthAt(x, left)).toBe(width);
  });

  it.each([
    [1000, 1200, 300],
    [700, 1200, 500],
    [100, 1200, 800],
  ])("right: pointer %i, frame right %i gives %i", (x, right, width) => {
    expect(rightWidthAt(x, right)).toBe(width);
  });
});

function widths() {
  return [
    screen.getByTestId("panel-left").style.width,
    screen.getByTestId("panel-right").style.width,
  ];
}

describe("panel frame", () => {
  it("resizes while the button is held, clamps, and restores the page on release", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ x: 10, y: 0, width: 1200, height: 800 }),
    );
    render(<App />);
    expect(widths()).toEqual(["176px", "400px"]);

    fireEvent.mouseDown(screen.getByTestId("divider-left"), { button: 0 });
    expect(document.body).toHaveClass("panel-resizing");
    fireEvent.mouseMove(window, { clientX: 260 });
    expect(widths()[0]).toBe("250px");
    fireEvent.mouseMove(window, { clientX: 5000 });
    expect(widths()[0]).toBe("400px");
    fireEvent.mouseMove(window, { clientX: 0 });
    expect(widths()[0]).toBe("120px");
    fireEvent.mouseUp(window);
    expect(document.body).not.toHaveClass("panel-resizing");
    fireEvent.mouseMove(window, { clientX: 300 });
    expect(widths()[0]).toBe("120px");

    fireEvent.mouseDown(screen.getByTestId("divider-right"), { button: 0 });
    fireEvent.mouseMove(window, { clientX: 0 });
    expect(widths()[1]).toBe("800px");
    fireEvent.mouseMove(window, { clientX: 1200 });
    expect(widths()[1]).toBe("300px");
    fireEvent.mouseUp(window);

    // switching views builds the panels afresh
    fireEvent.click(screen.getByRole("tab", { name: "Code" }));
    expect(widths()).toEqual(["176px", "400px"]);
  });

  it("hides the second divider while the preview is collapsed and keeps its width", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ x: 0, y: 0, width: 1200, height: 800 }),
    );
    render(<App />);
    fireEvent.mouseDown(screen.getByTestId("divider-right"), { button: 0 });
    fireEvent.mouseMove(window, { clientX: 700 });
    fireEvent.mouseUp(window);
    expect(widths()[1]).toBe("500px");

    fireEvent.click(screen.getByRole("tab", { name: "Code" })); // view switch resets to 400
    fireEvent.click(screen.getByRole("tab", { name: "Builder" }));
    fireEvent.mouseDown(screen.getByTestId("divider-right"), { button: 0 });
    fireEvent.mouseMove(window, { clientX: 600 });
    fireEvent.mouseUp(window);

    setCollapsed(true);
    expect(screen.queryByTestId("divider-right")).toBeNull();
    expect(widths()[1]).toBe("");
    setCollapsed(false);
    expect(screen.getByTestId("divider-right")).toBeInTheDocument();
    expect(widths()[1]).toBe("600px");
  });
});

function setCollapsed(collapsed: boolean) {
  act(() => useFrameStore.getState().setPreviewCollapsed(collapsed));
}
