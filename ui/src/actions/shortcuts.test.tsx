import { describe, expect, it } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { useScriptStore } from "../store/scriptStore";
import { shortcutCommand } from "./shortcuts";
import { action, actions, loop, renderList } from "./testing";

const keys = (key: string, mods: { ctrl?: boolean; meta?: boolean } = { ctrl: true }) => ({
  key,
  ctrlKey: mods.ctrl === true,
  metaKey: mods.meta === true,
});

describe("shortcut rules", () => {
  // prettier-ignore
  it.each([
    ["Ctrl+C with a selection copies it", keys("c"), 2, false, false, { kind: "copy", index: 2 }],
    ["Command+C does the same", keys("c", { meta: true }), 0, false, false, { kind: "copy", index: 0 }],
    ["Ctrl+C without a selection does nothing", keys("c"), null, true, false, null],
    ["Ctrl+V pastes after the selection", keys("v"), 2, true, false, { kind: "paste", index: 3 }],
    ["Ctrl+V without a selection appends", keys("v"), null, true, false, { kind: "paste" }],
    ["Ctrl+V with an empty clipboard does nothing", keys("v"), 2, false, false, null],
    ["Shift makes the letter capital: no copy", keys("C"), 2, true, false, null],
    ["Shift makes the letter capital: no paste", keys("V"), 2, true, false, null],
    ["a plain c does nothing", keys("c", {}), 2, true, false, null],
    ["Ctrl+X does nothing", keys("x"), 2, true, false, null],
    ["in a text field Ctrl+C stays the field's", keys("c"), 2, true, true, null],
    ["in a text field Ctrl+V stays the field's", keys("v"), 2, true, true, null],
  ])("%s", (_, pressed, selected, clipboardFull, inTextField, command) => {
    expect(shortcutCommand(pressed, selected, clipboardFull, inTextField)).toStrictEqual(command);
  });
});

describe("shortcuts in the window", () => {
  const three = () => [
    action("wait", { duration: 1 }),
    action("wait", { duration: 2 }),
    action("wait", { duration: 3 }),
  ];
  const durations = () => actions().map((a) => a.duration);
  const cards = () => screen.getAllByTestId("action-card");

  it("copies the selected third card and pastes each copy as the fourth", () => {
    renderList([...three(), action("comment", { text: "last" })]);
    fireEvent.click(cards()[2]!);
    expect(fireEvent.keyDown(window, { key: "c", ctrlKey: true })).toBe(false); // default prevented
    expect(useScriptStore.getState().clipboard).toStrictEqual({ type: "wait", duration: 3 });

    fireEvent.keyDown(document.body, { key: "v", ctrlKey: true });
    fireEvent.keyDown(document.body, { key: "v", metaKey: true });
    expect(durations()).toEqual([1, 2, 3, 3, 3, undefined]);
    // Each paste is its own copy.
    expect(actions()[3]).not.toBe(actions()[4]);
  });

  it("leaves the list's clipboard alone when the keys follow a press in the data preview", () => {
    renderList(three());
    const preview = document.createElement("div");
    preview.dataset.testid = "data-preview";
    const cell = preview.appendChild(document.createElement("span"));
    document.body.append(preview);
    fireEvent.click(cards()[0]!);
    fireEvent.mouseDown(cell);
    fireEvent.keyDown(cell, { key: "c", ctrlKey: true });
    expect(useScriptStore.getState().clipboard).toBeNull();
    // A press back in the list gives the keys back to it.
    fireEvent.mouseDown(cards()[1]!);
    fireEvent.click(cards()[1]!);
    fireEvent.keyDown(document.body, { key: "c", ctrlKey: true });
    expect(useScriptStore.getState().clipboard).toStrictEqual({ type: "wait", duration: 2 });
    preview.remove();
  });

  it("keeps the selection on its position: after deleting the selected last card nothing is copied and a paste appends", () => {
    renderList(three());
    fireEvent.click(screen.getAllByTitle("Copy action (Ctrl+C)")[0]!);
    fireEvent.click(cards()[2]!);
    fireEvent.click(screen.getAllByTitle("Delete action")[2]!);
    expect(durations()).toEqual([1, 2]);

    fireEvent.keyDown(window, { key: "c", ctrlKey: true });
    expect(useScriptStore.getState().clipboard).toStrictEqual({ type: "wait", duration: 1 });
    fireEvent.keyDown(window, { key: "v", ctrlKey: true });
    expect(durations()).toEqual([1, 2, 1]);
    // The position is selected again now that a card stands there.
    expect(cards()[2]).toHaveAttribute("data-selected", "true");
  });

  it("does nothing with Shift, and leaves text fields their own copy and paste", () => {
    renderList([loop("loop", [action("keypress", { key: "a" })]), action("wait")]);
    fireEvent.click(cards()[1]!);
    fireEvent.click(screen.getAllByTitle("Copy action (Ctrl+C)")[0]!);
    const before = useScriptStore.getState();

    expect(fireEvent.keyDown(window, { key: "C", ctrlKey: true, shiftKey: true })).toBe(true);
    expect(fireEvent.keyDown(window, { key: "V", ctrlKey: true, shiftKey: true })).toBe(true);

    // The inline editor's field has the focus: its keys are not taken.
    fireEvent.click(within(screen.getByTestId("nested-card")).getByTitle("Edit action"));
    const field = screen.getByLabelText("Key");
    field.focus();
    expect(fireEvent.keyDown(field, { key: "c", ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(field, { key: "v", ctrlKey: true })).toBe(true);
    expect(useScriptStore.getState().script).toBe(before.script);
    expect(useScriptStore.getState().clipboard).toBe(before.clipboard);

    // An editable element counts as a text field too.
    const editable = document.body.appendChild(document.createElement("div"));
    editable.setAttribute("contenteditable", "true");
    const inner = editable.appendChild(document.createElement("span"));
    expect(fireEvent.keyDown(inner, { key: "v", ctrlKey: true })).toBe(true);
    expect(useScriptStore.getState().script).toBe(before.script);

    // Back on the page the shortcut works again.
    field.blur();
    fireEvent.keyDown(document.body, { key: "v", ctrlKey: true });
    expect(actions()).toHaveLength(3);
  });
});
