import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { ErrorDialog } from "./ErrorDialog";
import { Notices } from "./Notices";
import { NOTICE_MS, notifySuccess, showError } from "../shared/feedback";

describe("success notes", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("are announced in a live region that is there before the first note", () => {
    render(<Notices />);
    const region = screen.getByRole("status");
    expect(region).toHaveAttribute("aria-live", "polite");
    expect(region).toBeEmptyDOMElement();
    act(() => notifySuccess("Script saved successfully!"));
    expect(screen.getByRole("status")).toBe(region);
    expect(region).toHaveTextContent("Script saved successfully!");
    // A note asks for nothing: no button, no dialog.
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("go by themselves, each after its own time", () => {
    render(<Notices />);
    act(() => notifySuccess("Script saved successfully!"));
    act(() => vi.advanceTimersByTime(NOTICE_MS / 2));
    act(() => notifySuccess("Python code exported successfully!"));
    expect(screen.getAllByTestId("notice").map((n) => n.textContent)).toEqual([
      "Script saved successfully!",
      "Python code exported successfully!",
    ]);
    act(() => vi.advanceTimersByTime(NOTICE_MS / 2));
    expect(screen.getAllByTestId("notice").map((n) => n.textContent)).toEqual([
      "Python code exported successfully!",
    ]);
    act(() => vi.advanceTimersByTime(NOTICE_MS / 2));
    expect(screen.queryAllByTestId("notice")).toEqual([]);
  });
});

describe("the error dialog", () => {
  it("shows one error at a time, the next after OK, with details folded", () => {
    render(<ErrorDialog />);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    act(() => {
      showError("Failed to save: Disk full");
      showError("Step 2 (Wait): ValueError: bad", {
        title: "Playback error",
        details: "Traceback ...",
      });
    });
    const first = screen.getByRole("alertdialog");
    expect(first).toHaveAccessibleName("Error");
    expect(first).toHaveAccessibleDescription("Failed to save: Disk full");
    expect(screen.queryByText("Details")).toBeNull();
    expect(screen.getByRole("button", { name: "OK" })).toHaveFocus();

    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    const second = screen.getByRole("alertdialog");
    expect(second).toHaveAccessibleName("Playback error");
    expect(second).toHaveTextContent("Step 2 (Wait): ValueError: bad");
    expect(screen.getByText("Details").closest("details")!.open).toBe(false);

    fireEvent.keyDown(second, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});
