import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import { useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { errorTexts, feedbackTexts, noticeTexts } from "../test/feedback";
import { Header } from "./Header";

const loaded: AutomationScript = {
  name: "Invoices",
  description: "",
  actions: [{ type: "wait", duration: 2 }],
  created_at: "2024-01-01T00:00:00.000Z",
  modified_at: "2024-01-02T00:00:00.000Z",
  version: "1.0.0",
};

const press = (label: string) => fireEvent.click(screen.getByRole("button", { name: label }));

describe("header", () => {
  it("shows the logo, the title and the script name", () => {
    render(<Header />);
    expect(screen.getByText("V")).toBeInTheDocument();
    expect(screen.getByText("Velunda")).toBeInTheDocument();
    expect(screen.getByTestId("script-name")).toHaveTextContent("Untitled Script");
  });

  it("Open loads the chosen file and replaces the document", async () => {
    const bridge = installFakeBridge((name) => (name === "load_script" ? loaded : null));
    vi.mocked(bridge.dialogs.open).mockResolvedValueOnce("/scripts/invoices.json");
    render(<Header />);
    press("Open");
    await waitFor(() => expect(screen.getByTestId("script-name")).toHaveTextContent("Invoices"));
    expect(bridge.dialogs.open).toHaveBeenCalledWith({
      filters: [{ name: "Automation Script", extensions: ["json"] }],
    });
    expect(bridge.invoke).toHaveBeenCalledWith("load_script", { path: "/scripts/invoices.json" });
    expect(useScriptStore.getState().script).toStrictEqual(loaded);
    expect(feedbackTexts()).toEqual([]);
  });

  it("a cancelled dialog does nothing", async () => {
    const bridge = installFakeBridge();
    render(<Header />);
    for (const label of ["Open", "Save", "Export"]) press(label);
    await waitFor(() => expect(bridge.dialogs.save).toHaveBeenCalledTimes(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(feedbackTexts()).toEqual([]);
  });

  it("a failed load leaves the document and says why", async () => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.open).mockResolvedValueOnce("/bad.json");
    vi.mocked(bridge.dialogs.askSaveChanges).mockResolvedValueOnce("discard");
    bridge.invoke.mockImplementation(async (name) => {
      if (name === "load_script") throw "Failed to parse script: missing field `created_at`";
      return null;
    });
    useScriptStore.getState().addAction(createAction("click"));
    const before = useScriptStore.getState().script;
    render(<Header />);
    press("Open");
    await waitFor(() =>
      expect(errorTexts()).toEqual([
        "Failed to load: Failed to parse script: missing field `created_at`",
      ]),
    );
    expect(bridge.messages).toEqual([]);
    expect(useScriptStore.getState().script).toBe(before);
  });

  // prettier-ignore
  it.each([
    ["Save", "Automation Script", "json", "save_script", "Script saved successfully!", "Failed to save: "],
    ["Export", "Python Script", "py", "export_python", "Python code exported successfully!", "Failed to export: "],
  ])("%s sends the whole document to the chosen path", async (label, filter, ext, command, ok, failPrefix) => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.save).mockResolvedValue("/out/file." + ext);
    useScriptStore.getState().addAction(createAction("comment"));
    render(<Header />);
    press(label);
    await waitFor(() => expect(noticeTexts()).toEqual([ok]));
    expect(bridge.messages).toEqual([]);
    expect(bridge.dialogs.save).toHaveBeenCalledWith({
      filters: [{ name: filter, extensions: [ext] }],
      defaultPath: "Untitled Script." + ext,
    });
    expect(bridge.invoke).toHaveBeenCalledWith(command, {
      script: useScriptStore.getState().script,
      path: "/out/file." + ext,
    });

    bridge.invoke.mockRejectedValueOnce("Permission denied");
    press(label);
    await waitFor(() => expect(errorTexts()).toEqual([failPrefix + "Permission denied"]));
  });

  // prettier-ignore
  it.each([
    ["Open", "load_script", "Opening...", loaded],
    ["Save", "save_script", "Saving...", null],
    ["Export", "export_python", "Exporting...", null],
  ])("%s says what is under way in the header until it is done, whether it succeeds or fails", async (label, command, note, result) => {
    const answers = [deferred(), deferred()];
    const bridge = installFakeBridge(() => answers.shift()!.promise);
    vi.mocked(bridge.dialogs.open).mockResolvedValue("/in.json");
    vi.mocked(bridge.dialogs.save).mockResolvedValue("/out/file");
    const pending = answers.slice();
    render(<Header />);
    expect(screen.queryByRole("status")).toBeNull();

    press(label);
    await waitFor(() => expect(bridge.invoke).toHaveBeenCalledWith(command, expect.anything()));
    expect(screen.getByRole("status")).toHaveTextContent(note);
    expect(document.querySelector("[class*=animate-]")).toBeNull(); // a still busy sign
    pending[0]!.resolve(result);
    await waitFor(() => expect(noticeTexts()).toHaveLength(label === "Open" ? 0 : 1));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    if (result) expect(useScriptStore.getState().script).toStrictEqual(result);

    press(label);
    await waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(2));
    expect(screen.getByRole("status")).toHaveTextContent(note);
    pending[1]!.reject("Disk full");
    await waitFor(() => expect(errorTexts().at(-1)).toMatch(/Disk full$/));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
  });
});
