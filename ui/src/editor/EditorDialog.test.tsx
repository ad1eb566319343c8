import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { Action } from "../catalog";
import { getOperation, operations } from "../catalog";
import { BuilderDnd } from "../actions/BuilderDnd";
import { ActionList } from "../actions/ActionList";
import { action, actions, loadActions, loop } from "../actions/testing";
import { useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { useEditorShortcuts } from "../frame/editorShortcuts";
import { errorTexts, feedbackTexts } from "../test/feedback";
import { EditorDialog, STEP_GONE_MESSAGE } from "./EditorDialog";

const OLD = "2020-01-01T00:00:00.000Z";

/** The Builder's list with the dialog above it; the Edit button of card `index` is pressed. */
function openOn(list: Action[], index: number) {
  loadActions(list);
  useScriptStore.setState((s) => ({ script: { ...s.script, modified_at: OLD } }));
  return showEditorOn(index);
}

/** The same for the document as it stands, with the window's shortcuts listening. */
function showEditorOn(index: number) {
  render(
    <>
      <WindowShortcuts />
      <BuilderDnd>
        <ActionList />
      </BuilderDnd>
      <EditorDialog />
    </>,
  );
  fireEvent.click(screen.getAllByTitle("Edit action")[index]!);
  return screen.getByTestId("editor-dialog");
}

function WindowShortcuts() {
  useEditorShortcuts();
  return null;
}

const dialog = () => screen.queryByTestId("editor-dialog");
const field = (label: string) => within(dialog()!).getByLabelText(label);
const press = (name: string | RegExp) =>
  fireEvent.click(within(dialog()!).getByRole("button", { name }));
/** Types `value` into the field and leaves it, as a click on another control does. */
const type = (label: string, value: string) => {
  fireEvent.change(field(label), { target: { value } });
  fireEvent.blur(field(label));
};
const script = () => useScriptStore.getState().script;

describe("opening and closing", () => {
  it("opens on the card's action with its title, the focus in the first field", () => {
    openOn([action("wait"), action("click", { x: 5 })], 1);
    expect(within(dialog()!).getByRole("heading")).toHaveTextContent("Edit Click Action");
    expect(field("X Position")).toHaveFocus();
    expect(field("X Position")).toHaveValue(5);
  });

  it("stays open on Escape, a click beside it and Enter in a field", () => {
    openOn([action("keypress")], 0);
    fireEvent.keyDown(field("Key"), { key: "Escape" });
    fireEvent.pointerDown(screen.getByTestId("editor-overlay"));
    fireEvent.keyDown(field("Key"), { key: "Enter" });
    expect(dialog()).toBeInTheDocument();
  });

  it("keeps the focus inside: Tab from the last button wraps, focus sent outside comes back", () => {
    openOn([action("wait")], 0);
    const save = within(dialog()!).getByRole("button", { name: "Save Changes" });
    save.focus();
    fireEvent.keyDown(save, { key: "Tab" });
    expect(within(dialog()!).getByRole("button", { name: "Close" })).toHaveFocus();
    act(() => screen.getAllByTitle("Delete action")[0]!.focus());
    expect(dialog()!.contains(document.activeElement)).toBe(true);
  });

  // how it closes, whether the edit reaches the document
  const closers: [string, boolean][] = [
    ["Cancel", false],
    ["Close", false],
    ["Save Changes", true],
  ];
  it.each(closers)("%s closes it", (button, saved) => {
    const before = script();
    openOn([action("keypress", { key: "a" })], 0);
    const opened = script();
    type("Key", "enter");
    expect(script()).toBe(opened); // nothing reaches the document while it is open
    press(button);
    expect(dialog()).toBeNull();
    if (saved) {
      expect(actions()).toEqual([{ type: "keypress", key: "enter", duration: 0 }]);
      expect(script().modified_at).not.toBe(OLD);
    } else {
      expect(script()).toBe(opened);
      expect(before.actions).not.toBe(opened.actions);
    }
  });

  it("Save Changes without edits still stamps the document", () => {
    const wait = action("wait");
    openOn([wait], 0);
    press("Save Changes");
    expect(actions()[0]).toBe(wait);
    expect(script().modified_at).not.toBe(OLD);
  });

  it("shows Unknown Operation for a type the catalog lacks, with Close only", () => {
    openOn([{ type: "teleport", x: 1 }], 0);
    expect(within(dialog()!).getByRole("heading")).toHaveTextContent("Unknown Operation");
    expect(within(dialog()!).queryByText("Save Changes")).toBeNull();
    press("Close");
    expect(dialog()).toBeNull();
    expect(actions()).toEqual([{ type: "teleport", x: 1 }]);
  });

  it("saves over the step it was opened on after a paste shifted the list", () => {
    const [first, edited, last] = [
      action("wait"),
      action("comment", { text: "mine" }),
      action("wait"),
    ];
    openOn([first, edited, last], 1);
    type("Comment", "changed");
    act(() => {
      useScriptStore.getState().copyAction(2);
      useScriptStore.getState().pasteAction(0); // pasted before the edited step
    });
    press("Save Changes");
    expect(actions().map((a) => a.type)).toEqual(["wait", "wait", "comment", "wait"]);
    expect(actions()[2]).toEqual({ type: "comment", text: "changed" });
    expect(actions()[1]).toEqual(last);
    expect(actions()[3]).toBe(last);
  });
});

describe("modal for the document", () => {
  // prettier-ignore
  const presses: [string, { key: string; shiftKey?: boolean }][] = [
    ["Ctrl+Z", { key: "z" }],
    ["Ctrl+Shift+Z", { key: "Z", shiftKey: true }],
    ["Ctrl+Y", { key: "y" }],
    ["Ctrl+O", { key: "o" }],
    ["Ctrl+S", { key: "s" }],
    ["Ctrl+V", { key: "v" }],
  ];
  it.each(presses)("%s on a button of the dialog leaves the document alone", async (_, key) => {
    const bridge = installFakeBridge();
    loadActions([action("wait")]);
    // Something to undo, to redo and to paste, and unsaved changes for Open to ask about.
    act(() => useScriptStore.getState().addAction(action("comment", { text: "a" })));
    act(() => useScriptStore.getState().addAction(action("comment", { text: "b" })));
    act(() => useScriptStore.getState().copyAction(0));
    act(() => useScriptStore.temporal.getState().undo());
    const before = script();
    showEditorOn(1);
    const cancel = within(dialog()!).getByRole("button", { name: "Cancel" });
    cancel.focus();
    fireEvent.keyDown(cancel, { ...key, ctrlKey: true });
    // A file command asks its first question at once; the store changes at once.
    await act(async () => {});
    expect(script()).toBe(before);
    expect(bridge.dialogs.askSaveChanges).not.toHaveBeenCalled();
    expect(bridge.dialogs.open).not.toHaveBeenCalled();
    expect(bridge.dialogs.save).not.toHaveBeenCalled();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(dialog()).toBeInTheDocument();
  });

  it("refuses Save Changes when another script was opened meanwhile, and closes", () => {
    installFakeBridge();
    openOn([action("click"), action("keypress", { key: "a" })], 1);
    type("Key", "enter");
    const other = { ...script(), name: "B", actions: [action("click")] };
    act(() => useScriptStore.getState().openDocument(other, "/w/b.json"));
    press("Save Changes");
    expect(dialog()).toBeNull();
    expect(script()).toBe(other);
    expect(errorTexts()).toEqual([STEP_GONE_MESSAGE]);
  });

  it("refuses Save Changes on a step undone meanwhile", () => {
    installFakeBridge();
    loadActions([action("wait")]);
    act(() => useScriptStore.getState().addAction(action("comment", { text: "new" })));
    showEditorOn(1);
    act(() => useScriptStore.temporal.getState().undo());
    const undone = script();
    type("Comment", "changed");
    press("Save Changes");
    expect(script()).toBe(undone);
    expect(actions()).toEqual([action("wait")]);
    expect(errorTexts()).toEqual([STEP_GONE_MESSAGE]);
  });
});

describe("field editors", () => {
  // Each field kind has its own element; file, code and select are checked through every
  // operation of the catalog, so a field the dialog forgets shows here.
  const expected: Record<string, [string, string | null]> = {
    number: ["INPUT", "number"],
    text: ["INPUT", "text"],
    file: ["INPUT", "text"],
    textarea: ["TEXTAREA", null],
    code: ["TEXTAREA", null],
    select: ["SELECT", null],
  };
  it.each(operations.map((op) => [op.id]))("every field of %s gets its editor", (id) => {
    openOn([action(id)], 0);
    // A picture is shown, not typed: it has a test of its own.
    for (const f of getOperation(id)!.fields.filter((f) => f.type !== "image")) {
      const input = field(f.label);
      expect([input.tagName, input.getAttribute("type")]).toEqual(expected[f.type]);
      if (f.required) expect(input).toBeRequired();
    }
  });

  it("stores what each kind of editor holds", () => {
    openOn([action("read_csv"), action("custom"), action("click", { x: 3 })], 2);
    type("X Position", "");
    type("Y Position", "12.5");
    type("Button", "middle");
    type("Duration (seconds)", "abc");
    press("Save Changes");
    expect(actions()[2]).toStrictEqual({
      type: "click",
      x: 0,
      y: 12.5,
      button: "middle",
      duration: 0,
    });
  });

  it("shows a drop-down's first option for an empty value and a list joined by commas", () => {
    openOn(
      [action("select_columns", { columns: ["a", "b"] }), action("read_csv", { encoding: "" })],
      1,
    );
    expect(field("Encoding")).toHaveValue("auto");
    press("Cancel");
    fireEvent.click(screen.getAllByTitle("Edit action")[0]!);
    expect(field("Columns (comma-separated)")).toHaveValue("a, b");
  });

  it("a code field is monospace without spell checking", () => {
    openOn([action("custom")], 0);
    expect(field("Python Code")).toHaveAttribute("spellcheck", "false");
    expect(field("Python Code")).toHaveAttribute("rows", "6");
  });

  it("typing into the columns field stores a list and keeps the text as typed", () => {
    openOn([action("select_columns")], 0);
    type("Columns (comma-separated)", "name, age,");
    expect(field("Columns (comma-separated)")).toHaveValue("name, age,");
    press("Save Changes");
    expect(actions()[0]!.columns).toEqual(["name", "age"]);
  });
});

describe("the Key field", () => {
  it("offers the package's key names and marks a name no key has", () => {
    openOn([action("keypress", { key: "Ente" })], 0);
    const key = field("Key");
    expect(key).toHaveAttribute("aria-invalid", "true");
    const list = dialog()!.querySelector(`datalist#${CSS.escape(key.getAttribute("list")!)}`)!;
    const names = Array.from(list.querySelectorAll("option"), (o) => o.value);
    expect(names).toContain("enter");
    expect(names).toContain("page_up");
    type("Key", "Enter");
    expect(key).not.toHaveAttribute("aria-invalid");
    type("Key", "ctrl+shift+entr");
    expect(key).toHaveAttribute("aria-invalid", "true");
    expect(key).toHaveAttribute("title", "Unknown key 'entr'");
    type("Key", "");
    expect(key).not.toHaveAttribute("aria-invalid");
  });
});

describe("Pick", () => {
  it("sits beside X only, and stores both numbers in one change", async () => {
    const answer = deferred<[number, number]>();
    installFakeBridge(() => answer.promise);
    openOn([action("click")], 0);
    const picks = within(dialog()!).getAllByRole("button", { name: /Pick/ });
    expect(picks).toHaveLength(1);
    expect(within(screen.getByTestId("field-x")).getByRole("button", { name: /Pick/ })).toBe(
      picks[0],
    );

    fireEvent.click(picks[0]!);
    expect(picks[0]).toHaveTextContent("Picking...");
    expect(picks[0]).toBeDisabled();
    type("Duration (seconds)", "2"); // typed while the pick runs, kept afterwards
    await act(async () => answer.resolve([120, -45]));
    expect(field("X Position")).toHaveValue(120);
    expect(field("Y Position")).toHaveValue(-45);
    expect(picks[0]).toHaveTextContent("Pick");
    press("Save Changes");
    expect(actions()[0]).toMatchObject({ x: 120, y: -45, duration: 2 });
  });

  it("shows the failure and leaves the fields alone", async () => {
    const bridge = installFakeBridge(() => {
      throw "Python execution failed: no display";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    openOn([action("click", { x: 7, y: 8 })], 0);
    press(/Pick/);
    await waitFor(() =>
      expect(errorTexts()).toEqual([
        "Failed to pick position: Python execution failed: no display",
      ]),
    );
    expect(bridge.messages).toEqual([]);
    expect(log).toHaveBeenCalledWith(
      "Failed to pick position:",
      "Python execution failed: no display",
    );
    expect(field("X Position")).toHaveValue(7);
    expect(field("Y Position")).toHaveValue(8);
    await waitFor(() =>
      expect(within(dialog()!).getByRole("button", { name: /Pick/ })).toBeEnabled(),
    );
  });
});

describe("target picture", () => {
  // A 1x1 PNG: the page shows whatever picture the step holds.
  const PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVQI12P4z8AAAAMBAQAYvqgxAAAAAElFTkSuQmCC";
  const shown = () => within(dialog()!).queryByRole("img", { name: "Target picture" });

  it("Pick keeps the picture and window the pick took, and drops the old point's otherwise", async () => {
    const answers: unknown[] = [
      [300, 400, { image: PNG, window: "Calculator" }],
      [5, 6],
    ];
    installFakeBridge(() => answers.shift());
    openOn([action("click", { x: 1, y: 2 })], 0);
    expect(shown()).toBeNull();
    expect(within(dialog()!).getByTestId("field-image")).toHaveTextContent(/No picture/);

    press(/Pick/);
    await waitFor(() => expect(shown()).not.toBeNull());
    expect(shown()).toHaveAttribute("src", `data:image/png;base64,${PNG}`);
    expect(within(dialog()!).getByTestId("field-image")).toHaveTextContent('In "Calculator"');
    press(/Pick/);
    await waitFor(() => expect(field("X Position")).toHaveValue(5));
    expect(shown()).toBeNull();
    press("Save Changes");
    expect(actions()[0]).not.toHaveProperty("image");
    expect(actions()[0]).toMatchObject({ x: 5, y: 6 });
  });

  it("Recapture sits beside Pick and takes the picture at the position in the fields", async () => {
    const bridge = installFakeBridge((name) =>
      name === "capture_target" ? { image: PNG, window: "Notes" } : null,
    );
    openOn([action("click", { x: 10, y: 20, image: "AAAA", window: "old" })], 0);
    type("X Position", "640");
    fireEvent.click(
      within(screen.getByTestId("field-x")).getByRole("button", { name: /Recapture/ }),
    );
    await waitFor(() =>
      expect(within(dialog()!).getByTestId("field-image")).toHaveTextContent('In "Notes"'),
    );
    expect(bridge.invoke).toHaveBeenCalledWith("capture_target", { x: 640, y: 20 });
    press("Save Changes");
    expect(actions()[0]).toMatchObject({ x: 640, y: 20, image: PNG, window: "Notes" });
  });

  it("offers the fallback choice, the recorded position first", () => {
    openOn([action("click")], 0);
    const choice = field("If the target is not found");
    expect([...choice.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "use recorded position",
      "fail",
    ]);
    fireEvent.change(choice, { target: { value: "fail" } });
    press("Save Changes");
    expect(actions()[0]).toMatchObject({ fallback: "fail" });
  });
});

describe("Detect", () => {
  const reader = action("read_csv", { var_name: "sales", file_path: "/data/sales.csv" });

  it("offers the names to the column field as suggestions", async () => {
    const bridge = installFakeBridge(() => ["region", "total"]);
    openOn([reader, action("filter", { var_name: "sales" })], 1);
    press("Detect columns");
    await waitFor(() => expect(dialog()!.querySelectorAll("datalist option")).toHaveLength(2));
    expect(bridge.invoke).toHaveBeenCalledWith("detect_csv_columns", {
      path: "/data/sales.csv",
      encoding: "auto",
      delimiter: "auto",
    });
    const list = dialog()!.querySelector("datalist")!;
    expect(field("Column")).toHaveAttribute("list", list.id);
    expect(Array.from(list.querySelectorAll("option"), (o) => o.value)).toEqual([
      "region",
      "total",
    ]);
  });

  it("ticks and unticks names in the columns box", async () => {
    installFakeBridge(() => ["name", "age", "city"]);
    openOn([reader, action("select_columns", { var_name: "sales" })], 1);
    press("Detect columns");
    const box = await screen.findByTestId("column-checklist");
    expect(box).toHaveTextContent("Select columns:");
    const tick = (name: string) => fireEvent.click(within(box).getByLabelText(name));
    tick("name");
    tick("age");
    expect(field("Columns (comma-separated)")).toHaveValue("name, age");
    tick("name");
    expect(within(box).getByLabelText("name")).not.toBeChecked();
    expect(within(box).getByLabelText("age")).toBeChecked();
    press("Save Changes");
    expect(actions()[1]!.columns).toEqual(["age"]);
  });

  it("uses the reader that runs before the step, not a later one", async () => {
    const bridge = installFakeBridge(() => ["a"]);
    const later = action("read_csv", { var_name: "sales", file_path: "/data/later.csv" });
    openOn([reader, action("filter", { var_name: "sales" }), later], 1);
    press("Detect columns");
    await waitFor(() => expect(bridge.invoke).toHaveBeenCalled());
    expect(bridge.invoke).toHaveBeenCalledWith("detect_csv_columns", {
      path: "/data/sales.csv",
      encoding: "auto",
      delimiter: "auto",
    });
  });

  it("reads a workbook's names through a preview of its reader", async () => {
    const bridge = installFakeBridge(() => [
      ["month", "amount"],
      ["jan", "1"],
    ]);
    const book = action("read_excel", { var_name: "sales", file_path: "/data/q.xlsx" });
    openOn([book, action("select_columns", { var_name: "sales" })], 1);
    press("Detect columns");
    const box = await screen.findByTestId("column-checklist");
    expect(within(box).getAllByRole("checkbox")).toHaveLength(2);
    expect(bridge.invoke.mock.calls[0]![0]).toBe("execute_until_step");
  });

  // name, document, edited index, backend answer, the message shown
  const failures: [string, Action[], number, () => unknown, string][] = [
    [
      "no source",
      [action("filter", { var_name: "sales" })],
      0,
      () => ["x"],
      'No dataframe found. Please add a "Read CSV" or "Read Excel" action with the same variable name first.',
    ],
    [
      "a CSV that cannot be read",
      [reader, action("filter", { var_name: "sales" })],
      1,
      () => {
        throw "Failed to read CSV: No such file or directory";
      },
      "Failed to detect columns. Make sure the file is a valid CSV.",
    ],
    [
      "a workbook that cannot be read",
      [
        action("read_excel", { var_name: "sales", file_path: "/q.xlsx" }),
        action("filter", { var_name: "sales" }),
      ],
      1,
      () => {
        throw "Python execution failed: not a zip file";
      },
      "Failed to detect columns. Make sure the file is a valid Excel workbook.",
    ],
  ];
  it.each(failures)("tells the user about %s", async (_, list, index, answer, message) => {
    const bridge = installFakeBridge(answer);
    vi.spyOn(console, "error").mockImplementation(() => {});
    openOn(list, index);
    press("Detect columns");
    await waitFor(() => expect(errorTexts()).toEqual([message]));
    expect(bridge.messages).toEqual([]);
    expect(dialog()!.querySelector("datalist")).toBeNull();
  });
});

describe("Browse", () => {
  it("puts the chosen path into the field; cancelling changes nothing", async () => {
    const bridge = installFakeBridge();
    const open = vi.mocked(bridge.dialogs.open);
    open.mockResolvedValueOnce("/home/u/people.csv").mockResolvedValueOnce(null);
    openOn([action("read_csv")], 0);
    press("Browse");
    await waitFor(() => expect(field("File Path")).toHaveValue("/home/u/people.csv"));
    expect(open).toHaveBeenCalledWith({ filters: [{ name: "CSV", extensions: ["csv"] }] });
    press("Browse");
    await waitFor(() => expect(open).toHaveBeenCalledTimes(2));
    expect(field("File Path")).toHaveValue("/home/u/people.csv");
  });

  it("asks where to save for a step that writes a file", async () => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce("/out/book.xlsx");
    openOn([action("save_excel")], 0);
    press("Browse");
    await waitFor(() => expect(field("File Path")).toHaveValue("/out/book.xlsx"));
    expect(bridge.dialogs.open).not.toHaveBeenCalled();
  });

  it("writes a failing dialog to the console only", async () => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.open).mockRejectedValueOnce("no portal");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    openOn([action("copy_file", { file_path: "/a" })], 0);
    press("Browse");
    await waitFor(() =>
      expect(log).toHaveBeenCalledWith("Failed to open file dialog:", "no portal"),
    );
    expect(feedbackTexts()).toEqual([]);
    expect(field("Source Path")).toHaveValue("/a");
  });
});

describe("nested actions of a loop", () => {
  const rows = () =>
    within(screen.getByTestId("dialog-nested-section")).queryAllByTestId("dialog-nested-summary");

  it("quick-adds two waits that reach the document only on Save", () => {
    openOn([loop("loop", [])], 0);
    expect(dialog()).toHaveTextContent("Actions in Loop (0)");
    expect(dialog()).toHaveTextContent("No actions in loop yet");
    press("Wait");
    press("Wait");
    expect(dialog()).toHaveTextContent("Actions in Loop (2)");
    expect(rows().map((r) => r.textContent)).toEqual(["1 s", "1 s"]);
    expect(actions()[0]!.actions).toEqual([]);
    press("Save Changes");
    expect(actions()[0]!.actions).toEqual([
      { type: "wait", duration: 1 },
      { type: "wait", duration: 1 },
    ]);
  });

  it("edits and deletes nested actions in the working copy", () => {
    openOn([loop("loop", [action("click"), action("keypress"), action("wait")])], 0);
    const edit = (n: number) =>
      fireEvent.click(within(dialog()!).getAllByRole("button", { name: "Edit" })[n]!);
    edit(1);
    const inline = screen.getByTestId("dialog-nested-editor");
    expect(inline).toHaveTextContent("Edit Key Press");
    fireEvent.change(within(inline).getByLabelText("Key"), { target: { value: "tab" } });
    fireEvent.change(within(inline).getByLabelText("Duration (seconds)"), {
      target: { value: "" },
    });
    fireEvent.blur(within(inline).getByLabelText("Duration (seconds)"));
    expect(rows()[1]).toHaveTextContent("tab • 0 ms");

    // Deleting an earlier row keeps the editor on its index; deleting that row closes it.
    fireEvent.click(within(dialog()!).getAllByRole("button", { name: "Delete action" })[0]!);
    expect(screen.getByTestId("dialog-nested-editor")).toHaveTextContent("Edit Wait");
    fireEvent.click(within(dialog()!).getAllByRole("button", { name: "Delete action" })[1]!);
    expect(screen.queryByTestId("dialog-nested-editor")).toBeNull();
    expect(within(dialog()!).queryByText(/Pick/)).toBeNull();

    press("Save Changes");
    expect(actions()[0]!.actions).toEqual([{ type: "keypress", key: "tab", duration: 0 }]);
  });

  it("edits every field of a nested step: code, file path, a list of columns", () => {
    openOn([loop("loop", [action("custom"), action("read_csv"), action("select_columns")])], 0);
    const edit = (n: number) =>
      fireEvent.click(within(dialog()!).getAllByRole("button", { name: "Edit" })[n]!);
    const change = (label: string, value: string) =>
      fireEvent.change(within(screen.getByTestId("dialog-nested-editor")).getByLabelText(label), {
        target: { value },
      });
    edit(0);
    change("Python Code", "print('hi')");
    edit(1);
    change("File Path", "data/in.csv");
    edit(2);
    change("Columns (comma-separated)", "name, age");
    press("Save Changes");
    expect(actions()[0]!.actions).toMatchObject([
      { type: "custom", code: "print('hi')" },
      { type: "read_csv", file_path: "data/in.csv" },
      { type: "select_columns", columns: ["name", "age"] },
    ]);
  });

  it("keeps a minus sign typed into a number and saves the number once the field is left", () => {
    openOn([action("click", { x: 7 })], 0);
    fireEvent.change(field("X Position"), { target: { value: "-" } });
    expect(field("X Position")).toHaveValue(null);
    fireEvent.change(field("X Position"), { target: { value: "-5" } });
    fireEvent.keyDown(field("X Position"), { key: "Enter" });
    expect(dialog()).toBeInTheDocument();
    fireEvent.change(field("Y Position"), { target: { value: "-" } });
    fireEvent.blur(field("Y Position"));
    press("Save Changes");
    expect(actions()[0]).toMatchObject({ x: -5, y: 0 });
  });

  it("has no nested section for an operation without nested actions", () => {
    openOn([action("wait")], 0);
    expect(screen.queryByTestId("dialog-nested-section")).toBeNull();
  });
});
