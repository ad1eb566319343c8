import { describe, expect, it } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";
import type { Operation } from "../catalog";
import { operations } from "../catalog";
import { App } from "../frame/App";
import { useFrameStore } from "../store/frameStore";
import { useScriptStore } from "../store/scriptStore";
import { paletteGroups } from "../shared/paletteGroups";
import { PaletteDragCard } from "../actions/PaletteDragCard";

const op = (id: string, category?: string): Operation => ({
  id,
  name: id,
  icon: "Code",
  color: "bg-gray-500",
  fields: [],
  codeTemplate: "",
  ...(category === undefined ? {} : { category }),
});

describe("palette groups", () => {
  it("puts the shipped catalog into seven groups with their counts", () => {
    const groups = paletteGroups(operations);
    expect(groups.map((g) => [g.label, g.operations.length])).toEqual([
      ["Input", 5],
      ["Flow Control", 4],
      ["Transform", 4],
      ["Output", 2],
      ["File Operations", 1],
      ["Documentation", 1],
      ["Advanced", 1],
    ]);
    // prettier-ignore
    expect(groups[0]!.operations.map((o) => o.name)).toEqual([
      "Click", "Key Press", "Type Text", "Read CSV", "Read Excel",
    ]);
    expect(groups[1]!.operations.map((o) => o.name)).toEqual([
      "Wait",
      "Loop",
      "Loop Columns",
      "Loop Rows",
    ]);
  });

  it("sends an operation without a category to Advanced, hides unknown categories and empty groups", () => {
    const groups = paletteGroups([
      op("a", "output"),
      op("b"),
      op("c", "mystery"),
      op("d", "advanced"),
    ]);
    expect(groups.map((g) => [g.category, g.operations.map((o) => o.id)])).toEqual([
      ["output", ["a"]],
      ["advanced", ["b", "d"]],
    ]);
  });
});

describe("palette in the window", () => {
  const group = (category: string) => screen.getByTestId(`palette-group-${category}`);

  it("shows 18 entries with their counts and collapses groups until the view is switched", () => {
    render(<App />);
    const counts = [
      "input",
      "control",
      "transform",
      "output",
      "file",
      "documentation",
      "advanced",
    ].map((c) => group(c).querySelector("button[aria-expanded]")?.textContent);
    // prettier-ignore
    expect(counts).toEqual([
      "Input(5)", "Flow Control(4)", "Transform(4)", "Output(2)", "File Operations(1)",
      "Documentation(1)", "Advanced(1)",
    ]);
    expect(screen.getAllByTestId(/^palette-entry-/)).toHaveLength(18);

    fireEvent.click(within(group("input")).getByRole("button", { expanded: true }));
    expect(screen.queryByTestId("palette-entry-click")).toBeNull();
    expect(screen.getAllByTestId(/^palette-entry-/)).toHaveLength(13);

    fireEvent.click(screen.getByRole("tab", { name: "Code" }));
    fireEvent.click(screen.getByRole("tab", { name: "Builder" }));
    expect(screen.getAllByTestId(/^palette-entry-/)).toHaveLength(18);
  });

  it.each(["builder", "code"] as const)(
    "double-click appends a new action in the %s view",
    (view) => {
      useFrameStore.setState({ view });
      render(<App />);
      fireEvent.doubleClick(screen.getByTestId("palette-entry-loop"));
      fireEvent.doubleClick(screen.getByTestId("palette-entry-read_csv"));
      expect(useScriptStore.getState().script.actions).toStrictEqual([
        { type: "loop", iterations: 1, data_source: "", actions: [] },
        { type: "read_csv", var_name: "df", file_path: "", delimiter: "auto", encoding: "auto" },
      ]);
    },
  );

  it.each(["builder", "code"] as const)(
    "Enter and Space on a focused entry append its action in the %s view",
    (view) => {
      useFrameStore.setState({ view });
      render(<App />);
      const wait = screen.getByTestId("palette-entry-wait");
      expect(wait).toHaveAttribute("tabindex", "0");
      wait.focus();
      fireEvent.keyDown(wait, { key: "Enter", code: "Enter" });
      const space = fireEvent.keyDown(wait, { key: " ", code: "Space" });
      expect(space).toBe(false); // the palette does not scroll
      fireEvent.keyDown(wait, { key: " ", code: "Space", repeat: true });
      fireEvent.keyDown(wait, { key: "a", code: "KeyA" });
      expect(useScriptStore.getState().script.actions).toStrictEqual([
        { type: "wait", duration: 1 },
        { type: "wait", duration: 1 },
      ]);
      expect(useFrameStore.getState().draggedId).toBeNull(); // not picked up as a card is
    },
  );

  it("makes entries drag sources only in the Builder view", () => {
    render(<App />);
    expect(screen.getByTestId("palette-entry-click")).toHaveAttribute(
      "aria-roledescription",
      "draggable",
    );
    fireEvent.click(screen.getByRole("tab", { name: "Code" }));
    expect(screen.getByTestId("palette-entry-click")).not.toHaveAttribute("aria-roledescription");
  });
});

describe("palette drag overlay", () => {
  it("paints the icon tile in the operation's colour", () => {
    render(<PaletteDragCard dragId="palette-read_csv" />);
    const card = screen.getByTestId("palette-drag-overlay");
    expect(card).toHaveTextContent("Read CSV");
    expect(card.querySelector(".bg-emerald-500")).not.toBeNull();
  });

  it.each([null, "palette-nope", "action-1", "nested-0-1"])("shows nothing for %s", (id) => {
    const { container } = render(<PaletteDragCard dragId={id} />);
    expect(container).toBeEmptyDOMElement();
  });
});
