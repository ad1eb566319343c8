import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AutomationScript } from "../catalog";
import { createAction, MAX_LOOP_NESTING } from "../catalog";
import { loopNesting } from "../shared/nested";
import { useScriptStore } from "../store/scriptStore";
import { installFakeBridge } from "../test/fakeBridge";
import { errorTexts, noticeTexts } from "../test/feedback";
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

  it("Update replaces the steps, keeps the other members and follows the document again", async () => {
    const bridge = installFakeBridge();
    const before = loadDocument();
    render(<CodeView />);
    const edited = textArea().value.replace(
      "mouse.click(0, 0, button='left')",
      "mouse.click(40, 50, button='right')\n    for i in range(2):\n        keyboard.press('a')",
    );
    fireEvent.change(textArea(), { target: { value: edited } });
    press("Update script from code");
    await waitFor(() => expect(noticeTexts()).toEqual(["Script updated from code!"]));
    expect(bridge.invoke).toHaveBeenCalledWith("check_python_syntax", { code: edited });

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

  it("Update refuses loops nested past the limit, keeps the edit, and takes them at the limit", async () => {
    installFakeBridge();
    const before = loadDocument();
    render(<CodeView />);
    const loops = (count: number) =>
      Array.from({ length: count }, (_, i) => `${"    ".repeat(i + 1)}for i in range(1):\n`).join(
        "",
      ) + `${"    ".repeat(count + 1)}time.sleep(1)\n`;
    const code = (count: number) =>
      textArea().value.replace(/ {4}mouse\.click\(0, 0, button='left'\)\n/, loops(count));

    const tooDeep = code(MAX_LOOP_NESTING + 1);
    const atTheLimit = code(MAX_LOOP_NESTING);
    fireEvent.change(textArea(), { target: { value: tooDeep } });
    press("Update script from code");
    await waitFor(() =>
      expect(errorTexts()).toEqual([
        `Cannot update from code: Loops may be nested at most ${MAX_LOOP_NESTING} deep`,
      ]),
    );
    expect(useScriptStore.getState().script).toEqual(before);
    expect(textArea().value).toBe(tooDeep);

    fireEvent.change(textArea(), { target: { value: atTheLimit } });
    press("Update script from code");
    await waitFor(() => expect(noticeTexts().at(-1)).toBe("Script updated from code!"));
    expect(loopNesting(useScriptStore.getState().script.actions)).toBe(MAX_LOOP_NESTING);
  });

  it("Update leaves the document as it is when Python refuses the text, naming the line", async () => {
    installFakeBridge((name) =>
      name === "check_python_syntax" ? { line: 12, message: "invalid decimal literal" } : null,
    );
    const before = loadDocument();
    render(<CodeView />);
    const edited = textArea().value.replace("mouse.click(0, 0", "mouse.click(5, 5mouse.click(10,");
    fireEvent.change(textArea(), { target: { value: edited } });
    press("Update script from code");
    await waitFor(() =>
      expect(errorTexts()).toEqual(["Script not updated. Line 12: invalid decimal literal"]),
    );
    expect(useScriptStore.getState().script).toBe(before);
    expect(textArea().value).toBe(edited);
    expect(updateButton()).toBeInTheDocument();
  });

  it("Update refuses steps nested deeper than a document can hold", async () => {
    installFakeBridge();
    const before = loadDocument();
    render(<CodeView />);
    let nested = "";
    for (let depth = 1; depth <= 70; depth++)
      nested += "    ".repeat(depth) + "for i in range(2):\n";
    nested += "    ".repeat(71) + "time.sleep(1)\n";
    fireEvent.change(textArea(), { target: { value: nested } });
    press("Update script from code");
    await waitFor(() =>
      expect(errorTexts()[0]).toMatch(
        /^Script not updated\. Steps nest more than 60 levels deep at line 61$/,
      ),
    );
    expect(useScriptStore.getState().script).toBe(before);
  });

  it("Update after an edit elsewhere gives the untouched steps back exactly", async () => {
    installFakeBridge();
    const wait = { ...createAction("wait"), duration: 0, note: { any: ["member"] } };
    const loop = { ...createAction("loop"), iterations: 0, data_source: "rows.csv", actions: [] };
    const before = loadDocument([wait, loop, createAction("click")]);
    render(<CodeView />);
    const edited = textArea().value.replace("mouse.click(0, 0", "mouse.click(7, 0");
    fireEvent.change(textArea(), { target: { value: edited } });
    press("Update script from code");
    await waitFor(() => expect(noticeTexts()).toEqual(["Script updated from code!"]));
    const after = useScriptStore.getState().script.actions;
    expect(after.slice(0, 2)).toEqual(before.actions.slice(0, 2));
    expect(after[2]).toMatchObject({ type: "click", x: 7, y: 0 });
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
