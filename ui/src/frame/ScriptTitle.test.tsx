import { describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createAction } from "../catalog";
import { undo } from "../store/history";
import { useRecordingStore, useScriptStore } from "../store/scriptStore";
import { Header } from "./Header";
import { Toolbar } from "./Toolbar";

const doc = () => useScriptStore.getState().script;

describe("name and description in the header", () => {
  // prettier-ignore
  it.each([
    ["Enter stores the new name", "Invoices", "{Enter}", "Invoices"],
    ["leaving the field stores it", "Invoices", "{blur}", "Invoices"],
    ["Escape puts the old name back", "Invoices", "{Escape}", "Untitled Script"],
    ["an empty name keeps the old", "   ", "{Enter}", "Untitled Script"],
    ["blanks around the name are dropped", "  Invoices ", "{Enter}", "Invoices"],
  ])("%s", (_, typed, end, name) => {
    render(<Header />);
    fireEvent.click(screen.getByTestId("script-name"));
    const field = screen.getByLabelText("Script name");
    expect(field).toHaveFocus();
    fireEvent.change(field, { target: { value: typed } });
    if (end === "{blur}") fireEvent.blur(field);
    else fireEvent.keyDown(field, { key: end.slice(1, -1) });
    expect(doc().name).toBe(name);
    expect(screen.getByTestId("script-name")).toHaveTextContent(name);
  });

  it("the description is stored on leaving its field, follows undo, and Escape drops a draft", () => {
    render(<Header />);
    const field = screen.getByLabelText("Script description");
    fireEvent.change(field, { target: { value: "Monthly invoices" } });
    expect(doc().description).toBe(""); // not yet: one step per edit, not per key
    fireEvent.blur(field);
    expect(doc().description).toBe("Monthly invoices");
    fireEvent.change(field, { target: { value: "draft" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(doc().description).toBe("Monthly invoices");
    expect(field).toHaveValue("Monthly invoices");
    act(() => undo());
    expect(field).toHaveValue("");
  });

  it("shows the unsaved mark while changes are unsaved, and the file's name once there is one", () => {
    render(<Header />);
    expect(screen.queryByTestId("unsaved-mark")).toBeNull();
    expect(screen.queryByTestId("script-file")).toBeNull();
    act(() => useScriptStore.getState().addAction(createAction("wait")));
    expect(screen.getByTestId("unsaved-mark")).toHaveAttribute("title", "Unsaved changes");
    const store = useScriptStore.getState();
    act(() => store.markSaved(store.revision, "/home/u/Scripts/invoices.json"));
    expect(screen.queryByTestId("unsaved-mark")).toBeNull();
    expect(screen.getByTestId("script-file")).toHaveTextContent("invoices.json");
    expect(screen.getByTestId("script-file")).toHaveAttribute(
      "title",
      "/home/u/Scripts/invoices.json",
    );
  });
});

describe("undo and redo buttons", () => {
  it("have tooltips, follow the history, and rest while recording", () => {
    render(<Toolbar />);
    const undoButton = screen.getByRole("button", { name: "Undo" });
    const redoButton = screen.getByRole("button", { name: "Redo" });
    expect(undoButton).toHaveAttribute("title", "Undo (Ctrl+Z)");
    expect(redoButton).toHaveAttribute("title", "Redo (Ctrl+Shift+Z)");
    expect(undoButton).toBeDisabled();
    expect(redoButton).toBeDisabled();

    act(() => useScriptStore.getState().addAction(createAction("wait")));
    expect(undoButton).toBeEnabled();
    fireEvent.click(undoButton);
    expect(doc().actions).toEqual([]);
    expect(undoButton).toBeDisabled();
    expect(redoButton).toBeEnabled();
    fireEvent.click(redoButton);
    expect(doc().actions).toHaveLength(1);
    act(() => useRecordingStore.getState().setRecording(true));
    expect(undoButton).toBeDisabled();
  });
});
