import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { BuilderDnd } from "./BuilderDnd";
import { useFrameStore } from "../store/frameStore";
import { useRecordingStore, useScriptStore } from "../store/scriptStore";
import { ActionList } from "./ActionList";
import { applyDrop } from "./dropRules";
import { action, actions, loadActions, loop, renderList } from "./testing";

const cards = () => screen.getAllByTestId("action-card");
const button = (title: string, card: number) => within(cards()[card]!).getAllByTitle(title)[0]!;

describe("action list", () => {
  it("follows the newest step while recording; an edit elsewhere moves nothing", () => {
    renderList(Array.from({ length: 40 }, () => action("wait")));
    const area = screen.getByTestId("card-area");
    const scrolled = vi.fn();
    area.scrollTo = scrolled;
    // jsdom lays nothing out: the area's content is as tall as the cards would make it.
    Object.defineProperty(area, "scrollHeight", { configurable: true, value: 41 * 54 + 100 });
    act(() => useScriptStore.getState().updateAction(3, action("click")));
    expect(scrolled).not.toHaveBeenCalled();

    act(() => useRecordingStore.getState().setRecording(true));
    act(() => useScriptStore.getState().addAction(action("keypress")));
    // Cards of 50 px, 4 px apart: the 41st starts near 40 * 54 and lies in the 600 px view.
    const top = (scrolled.mock.lastCall![0] as ScrollToOptions).top!;
    expect(top + 600).toBeGreaterThanOrEqual(40 * 54 + 50);
    expect(top).toBeLessThanOrEqual(40 * 54);
  });

  it("shows a click's target picture on its card, with the point marked, and not its text", () => {
    renderList([
      action("click", { x: 500, y: 10, image: "iVBORw0KGgo=", window: "Notes" }),
      action("click", { x: 1, y: 2 }),
    ]);
    const [withPicture, plain] = screen.getAllByTestId("card-summary");
    expect(withPicture).toHaveTextContent("500 • 10 • left");
    expect(withPicture).not.toHaveTextContent("iVBOR");
    const pictures = screen.getAllByTestId("target-picture");
    expect(pictures).toHaveLength(1);
    expect(pictures[0]).toHaveAttribute("title", 'Target picture in "Notes"');
    // Centred across, 10 px down: the picture is moved in at the top edge.
    expect(within(pictures[0]!).getByTestId("target-point")).toHaveStyle({
      left: "16.25px",
      top: "5.25px",
    });
    expect(plain).toHaveTextContent("1 • 2 • left");
    expect(withPicture!.textContent).toBe(plain!.textContent!.replace("1 • 2", "500 • 10"));
  });

  it("shows the empty state for a new script, which is the drop target for palette entries", () => {
    renderList();
    const canvas = screen.getByTestId("script-canvas");
    expect(canvas).toHaveTextContent("No Actions");
    expect(canvas).toHaveTextContent("Drag actions or start recording");
    expect(screen.queryByText("Sequence")).toBeNull();
  });

  it("shows one card per action with its position, the operation's name over the summary, and the step counter", () => {
    renderList([
      action("click"),
      action("read_csv", { file_path: "in.csv" }),
      action("typetext", { text: "hi" }),
      loop("loop_rows", []),
      { type: "Mystery" },
    ]);
    expect(screen.getByText("Sequence")).toBeInTheDocument();
    expect(screen.getByTestId("list-step-count")).toHaveTextContent("5 steps");
    expect(cards().map((card) => card.textContent?.replace(/Loop Actions.*/, ""))).toEqual([
      "1Click0 • 0 • left • 0 ms",
      "2Read CSVdf • in.csv • auto • auto",
      "3Type Texthi • 50 ms",
      "4Loop Rowsdf",
      // A type the catalog does not know is named as stored.
      "5MysteryUnknown action",
    ]);
    expect(cards().map((card) => card.dataset.type)).toEqual([
      "click",
      "read_csv",
      "typetext",
      "loop_rows",
      "Mystery",
    ]);
    act(() => loadActions([action("wait")]));
    expect(screen.getByTestId("list-step-count")).toHaveTextContent("1 step");
  });

  it("offers Paste only while the clipboard holds an action; it appends the copy", () => {
    renderList([action("wait", { duration: 1 }), action("wait", { duration: 2 })]);
    expect(screen.queryByTitle("Paste action (Ctrl+V)")).toBeNull();
    fireEvent.click(button("Copy action (Ctrl+C)", 0));
    fireEvent.click(screen.getByTitle("Paste action (Ctrl+V)"));
    expect(actions().map((a) => a.duration)).toEqual([1, 2, 1]);
  });

  it("duplicates and deletes the card the button belongs to, without selecting it", () => {
    renderList([action("wait", { duration: 1 }), loop("loop", [action("wait", { duration: 9 })])]);
    fireEvent.click(button("Duplicate action", 1));
    expect(actions()).toHaveLength(3);
    expect(actions()[2]).toStrictEqual(actions()[1]);
    expect(actions()[2]!.actions).not.toBe(actions()[1]!.actions);
    fireEvent.click(button("Delete action", 0));
    expect(actions().map((a) => a.type)).toEqual(["loop", "loop"]);
    expect(cards().some((card) => card.dataset.selected === "true")).toBe(false);
  });

  it("hands Edit the card's index and action and opens nothing else", () => {
    renderList([action("wait"), action("keypress", { key: "a" })]);
    fireEvent.click(button("Edit action", 1));
    expect(useFrameStore.getState().editing).toStrictEqual({
      index: 1,
      action: { type: "keypress", key: "a", duration: 0 },
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    const onEdit = vi.fn();
    render(
      <BuilderDnd>
        <ActionList onEdit={onEdit} />
      </BuilderDnd>,
    );
    fireEvent.click(
      within(screen.getAllByTestId("script-canvas")[1]!).getAllByTitle("Edit action")[0]!,
    );
    expect(onEdit).toHaveBeenCalledWith(0, { type: "wait", duration: 1 });
  });

  it("selects by position: a click anywhere on a card, its loop area included, and the position stays through a reorder", () => {
    renderList([
      action("wait", { duration: 1 }),
      loop("loop", [action("comment", { text: "n" })]),
      action("wait", { duration: 3 }),
    ]);
    const selected = () => cards().map((card) => card.dataset.selected === "true");

    fireEvent.click(within(screen.getByTestId("nested-card")).getByText("Comment"));
    expect(selected()).toEqual([false, true, false]);
    fireEvent.click(cards()[0]!);
    expect(selected()).toEqual([true, false, false]);
    // The expand toggle and the nested cards' buttons do not select.
    fireEvent.click(screen.getByRole("button", { name: /Loop Actions/ }));
    expect(selected()).toEqual([true, false, false]);

    act(() => applyDrop("action-0", "action-2"));
    expect(actions().map((a) => a.duration)).toEqual([undefined, 3, 1]);
    expect(selected()).toEqual([true, false, false]);
  });
});

describe("loop state belongs to positions", () => {
  it("keeps a collapsed area at its position when another loop moves there", () => {
    renderList([loop("loop", [action("wait")]), loop("loop_rows", [])]);
    expect(screen.getAllByTestId("loop-drop-zone")).toHaveLength(2);
    fireEvent.click(within(cards()[0]!).getByRole("button", { name: "Loop Actions (1)" }));
    // A collapsed loop offers no drop zone.
    expect(screen.getAllByTestId("loop-drop-zone")).toHaveLength(1);

    act(() => applyDrop("action-1", "action-0"));
    expect(actions().map((a) => a.type)).toEqual(["loop_rows", "loop"]);
    expect(within(cards()[0]!).getByRole("button", { name: "Loop Actions (0)" })).toHaveAttribute(
      "aria-expanded",
      "false",
    );
    expect(within(cards()[1]!).getByTestId("loop-drop-zone")).toHaveTextContent("Wait");
    expect(useScriptStore.getState().script.actions[1]!.actions).toHaveLength(1);
  });
});
