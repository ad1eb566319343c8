import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import { useScriptStore } from "../store/scriptStore";
import { installFakeBridge } from "../test/fakeBridge";
import { noticeTexts } from "../test/feedback";
import { CodeView } from "./CodeView";
import { renderScript } from "./render";

const textArea = () => document.getElementById("code-view-text") as HTMLTextAreaElement;
const press = (label: string) => fireEvent.click(screen.getByRole("button", { name: label }));
const updateButton = () => screen.queryByRole("button", { name: "Update script from code" });

function loadDocument(actions = [createAction("click")]): AutomationScript {
  const script: AutomationScript = {
    ...useScriptStore.getState().script,
    name: "Demo",
    actions,
    modified_at: "2024-01-02T00:00:00.000Z",
  };
  act(() => useScriptStore.getState().setScript(script));
  return script;
}

describe("the Code view", () => {
  it("shows the document's text and follows its changes while not edited", () => {
    loadDocument();
    render(<CodeView />);
    expect(textArea().value).toBe(renderScript(useScriptStore.getState().script));
    expect(screen.getByText("1 step")).toBeInTheDocument();
    expect(screen.getByText("Python Code")).toBeInTheDocument();
    expect(updateButton()).toBeNull();

    act(() => useScriptStore.getState().addAction({ ...createAction("wait"), duration: 3 }));
    expect(textArea().value).toContain("    time.sleep(3)\n");
    expect(screen.getByText("2 steps")).toBeInTheDocument();
  });

  it("keeps the user's text through document changes once edited, and shows Update", () => {
    loadDocument();
    render(<CodeView />);
    const edited = textArea().value.replace("mouse.click(0, 0", "mouse.click(40, 50");
    fireEvent.change(textArea(), { target: { value: edited } });
    expect(updateButton()).toBeInTheDocument();
    act(() => useScriptStore.getState().addAction(createAction("wait")));
    expect(textArea().value).toBe(edited);
  });

  it("Update replaces the steps, keeps the other members and follows the document again", () => {
    const bridge = installFakeBridge();
    const before = loadDocument();
    render(<CodeView />);
    const edited = textArea().value.replace(
      "mouse.click(0, 0, button='left')",
      "mouse.click(40, 50, button='right')\n    for i in range(2):\n        keyboard.press('a')",
    );
    fireEvent.change(textArea(), { target: { value: edited } });
    press("Update script from code");

    const after = useScriptStore.getState().script;
    expect(after).toMatchObject({ ...before, actions: expect.anything() });
    expect(after.actions.map((action) => action.type)).toEqual(["click", "loop"]);
    expect(after.actions[0]).toMatchObject({ x: 40, y: 50, button: "right" });
    expect(after.actions[1]).toMatchObject({
      iterations: 2,
      actions: [{ type: "keypress", key: "a" }],
    });
    expect(noticeTexts()).toEqual(["Script updated from code!"]);
    expect(bridge.messages).toEqual([]);
    expect(updateButton()).toBeNull();
    expect(textArea().value).toBe(renderScript(after));
  });

  it("Copy code writes the text to the clipboard and tells the user at once", () => {
    const bridge = installFakeBridge();
    const writeText = vi.fn(() => new Promise<void>(() => {}));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    loadDocument();
    render(<CodeView />);
    press("Copy code");
    expect(writeText).toHaveBeenCalledWith(textArea().value);
    expect(noticeTexts()).toEqual(["Python code copied to clipboard!"]);
    expect(bridge.messages).toEqual([]);
  });

  it("keeps the previous text when a loaded document cannot be rendered", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    loadDocument();
    render(<CodeView />);
    const before = textArea().value;
    const broken = {
      ...useScriptStore.getState().script,
      actions: {},
    } as unknown as AutomationScript;
    act(() => useScriptStore.getState().setScript(broken));
    expect(textArea().value).toBe(before);
    expect(error).toHaveBeenCalledWith("Failed to generate Python code:", expect.any(Error));
  });

  it("colours the text with Python tokens", () => {
    loadDocument([{ ...createAction("wait"), duration: 2 }]);
    const { container } = render(<CodeView />);
    expect(container.querySelector(".token.number")?.textContent).toBe("2");
    expect(container.querySelector(".token.triple-quoted-string")?.textContent).toBe(
      '"""\nDemo\n"""',
    );
  });
});
