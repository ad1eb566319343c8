import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { createAction } from "../catalog";
import { useRecordingStore, useScriptStore } from "../store/scriptStore";
import { installFakeBridge } from "../test/fakeBridge";
import { editorShortcut, useEditorShortcuts } from "./editorShortcuts";

const keys = (key: string, mods = "ctrl") => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  metaKey: mods.includes("meta"),
  shiftKey: mods.includes("shift"),
  altKey: mods.includes("alt"),
});

describe("editing shortcut rules", () => {
  // prettier-ignore
  it.each([
    ["Ctrl+Z undoes", keys("z"), false, "undo"],
    ["Command+Z undoes", keys("z", "meta"), false, "undo"],
    ["Ctrl+Shift+Z redoes", keys("Z", "ctrl shift"), false, "redo"],
    ["Ctrl+Y redoes", keys("y"), false, "redo"],
    ["Ctrl+O opens", keys("o"), false, "open"],
    ["Ctrl+S saves", keys("s"), false, "save"],
    ["Ctrl+S saves from a text field too", keys("s"), true, "save"],
    ["Ctrl+Z in a text field is the field's", keys("z"), true, null],
    ["Ctrl+Y in a text field is the field's", keys("y"), true, null],
    ["Ctrl+O in a text field does nothing", keys("o"), true, null],
    ["a plain z does nothing", keys("z", ""), false, null],
    ["Ctrl+Alt+Z is someone else's", keys("z", "ctrl alt"), false, null],
    ["Ctrl+Shift+S is not Save", keys("S", "ctrl shift"), false, null],
  ])("%s", (_, pressed, inTextField, command) => {
    expect(editorShortcut(pressed, inTextField)).toBe(command);
  });
});

function Window() {
  useEditorShortcuts();
  return <input aria-label="some field" />;
}

describe("editing shortcuts in the window", () => {
  it("undo and redo from the keyboard, not from a text field and not while recording", () => {
    render(<Window />);
    useScriptStore.getState().addAction(createAction("wait"));
    const count = () => useScriptStore.getState().script.actions.length;
    fireEvent.keyDown(screen.getByLabelText("some field"), { key: "z", ctrlKey: true });
    expect(count()).toBe(1);
    useRecordingStore.getState().setRecording(true);
    fireEvent.keyDown(document.body, { key: "z", ctrlKey: true });
    expect(count()).toBe(1);
    useRecordingStore.getState().setRecording(false);
    fireEvent.keyDown(document.body, { key: "z", ctrlKey: true });
    expect(count()).toBe(0);
    fireEvent.keyDown(document.body, { key: "y", ctrlKey: true });
    expect(count()).toBe(1);
  });

  it("Ctrl+S in a text field saves and keeps the browser's own save away", async () => {
    const bridge = installFakeBridge();
    render(<Window />);
    useScriptStore.getState().openDocument(useScriptStore.getState().script, "/w/a.json");
    const field = screen.getByLabelText("some field");
    field.focus();
    const notPrevented = fireEvent.keyDown(field, { key: "s", ctrlKey: true });
    expect(notPrevented).toBe(false);
    await vi.waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith(
        "save_script",
        expect.objectContaining({ path: "/w/a.json" }),
      ),
    );
    expect(document.activeElement).not.toBe(field); // the field handed its text over first
  });
});
