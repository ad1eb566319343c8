import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Action } from "../catalog";
import { getOperation } from "../catalog";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { errorTexts, feedbackTexts } from "../test/feedback";
import { action, actions, loop, renderList } from "./testing";

const nestedCards = () => screen.getAllByTestId("nested-card");
const openEditor = (n: number) =>
  fireEvent.click(within(nestedCards()[n]!).getByTitle("Edit action"));
const nestedOf = (p: number) => actions()[p]!.actions as Action[];
const editor = () => screen.getByTestId("inline-editor");

describe("loop area", () => {
  it("shows the count, the nested cards with their positions, and an empty zone's hint", () => {
    renderList([
      loop("loop", [action("wait"), action("keypress", { key: "enter" })]),
      loop("loop_columns", []),
    ]);
    expect(screen.getByRole("button", { name: "Loop Actions (2)" })).toBeInTheDocument();
    expect(nestedCards().map((card) => card.textContent)).toEqual([
      "1Wait1 s",
      "2Key Pressenter • 0 ms",
    ]);
    expect(screen.getByRole("button", { name: "Loop Actions (0)" })).toBeInTheDocument();
    expect(screen.getByText("Drop actions here")).toBeInTheDocument();
  });

  it("opens one inline editor at a time; Edit again or Done closes it", () => {
    renderList([loop("loop", [action("wait"), action("comment")])]);
    openEditor(0);
    expect(editor()).toHaveTextContent("Edit Wait");
    openEditor(1);
    expect(screen.getAllByTestId("inline-editor")).toHaveLength(1);
    expect(editor()).toHaveTextContent("Edit Comment");
    openEditor(1);
    expect(screen.queryByTestId("inline-editor")).toBeNull();
    openEditor(0);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByTestId("inline-editor")).toBeNull();
  });

  it("stores each field kind as its own value, straight into the document", () => {
    const untouched = action("wait", { duration: 5 });
    renderList([loop("loop", [action("click"), action("typetext"), untouched])]);
    openEditor(0);
    fireEvent.change(screen.getByLabelText("X Position"), { target: { value: "12.5" } });
    fireEvent.change(screen.getByLabelText("Button"), { target: { value: "right" } });
    fireEvent.change(screen.getByLabelText("Duration (seconds)"), { target: { value: "" } });
    fireEvent.blur(screen.getByLabelText("Duration (seconds)"));
    expect(nestedOf(0)[0]).toStrictEqual({
      type: "click",
      x: 12.5,
      y: 0,
      button: "right",
      duration: 0,
    });
    // A cleared number stores 0 and shows 0 once the field is left.
    fireEvent.change(screen.getByLabelText("X Position"), { target: { value: "" } });
    fireEvent.blur(screen.getByLabelText("X Position"));
    expect(nestedOf(0)[0]!.x).toBe(0);
    expect(screen.getByLabelText("X Position")).toHaveValue(0);

    openEditor(1);
    fireEvent.change(screen.getByLabelText("Text"), { target: { value: "Hello\nthere" } });
    expect(screen.getByLabelText("Text").tagName).toBe("TEXTAREA");
    expect(nestedOf(0)[1]).toStrictEqual({
      type: "typetext",
      text: "Hello\nthere",
      interval: 0.05,
    });
    expect(nestedOf(0)[2]).toBe(untouched);
  });

  it("a drop-down falls back to its first option", () => {
    renderList([loop("loop", [action("read_csv", { delimiter: "" })])]);
    openEditor(0);
    expect(screen.getByLabelText("Variable Name")).toHaveValue("df");
    expect(screen.getByLabelText("Delimiter")).toHaveValue("auto");
  });

  // Every field a nested step has is edited in place, file paths and code included; a list of
  // columns is stored as a list, as the top level stores it.
  const fieldCases: [string, Action, string, string, Action[string]][] = [
    [
      "a custom step's code",
      action("custom", { code: "x = 1" }),
      "Python Code",
      "x = 2\ny = 3",
      "x = 2\ny = 3",
    ],
    ["a reader's file path", action("read_csv"), "File Path", "in/sales.csv", "in/sales.csv"],
    ["a writer's file path", action("save_csv"), "File Path", "out.csv", "out.csv"],
    [
      "a list of columns",
      action("select_columns"),
      "Columns (comma-separated)",
      "name, age,",
      ["name", "age"],
    ],
  ];

  it.each(fieldCases)("edits %s from the list", (_, nested, label, typed, stored) => {
    const field = getOperation(nested.type)!.fields.find((f) => f.label === label)!;
    renderList([loop("loop", [action("wait"), nested])]);
    openEditor(1);
    const input = within(editor()).getByLabelText(label);
    fireEvent.change(input, { target: { value: typed } });
    expect(nestedOf(0)[1]![field.name]).toStrictEqual(stored);
    expect(input).toHaveValue(typed);
  });

  it("keeps a negative number as it is typed into a nested field, and stores it", () => {
    renderList([loop("loop", [action("click", { x: 7 })])]);
    openEditor(0);
    const x = screen.getByLabelText("X Position");
    x.focus();
    fireEvent.change(x, { target: { value: "-" } });
    expect(x).toHaveValue(null);
    expect(nestedOf(0)[0]!.x).toBe(7);
    fireEvent.change(x, { target: { value: "-5" } });
    fireEvent.keyDown(x, { key: "Enter" });
    expect(nestedOf(0)[0]!.x).toBe(-5);
    expect(x).toHaveValue(-5);
  });

  it("deleting the nested action under the open editor closes it; deleting an earlier one keeps the index", () => {
    renderList([
      loop("loop", [
        action("wait", { duration: 1 }),
        action("wait", { duration: 2 }),
        action("comment", { text: "c" }),
      ]),
    ]);
    openEditor(1);
    fireEvent.click(within(nestedCards()[0]!).getByTitle("Delete action"));
    expect(nestedOf(0).map((a) => a.type)).toEqual(["wait", "comment"]);
    // Still open on index 1, which now shows the comment.
    expect(editor()).toHaveTextContent("Edit Comment");
    fireEvent.click(within(nestedCards()[1]!).getByTitle("Delete action"));
    expect(screen.queryByTestId("inline-editor")).toBeNull();
  });
});

describe("Pick for a nested click", () => {
  it("offers Pick only on the x field of mouse actions", () => {
    renderList([
      loop("loop", [action("click"), action("wait"), { type: "mouse_move", x: 1, y: 2 }]),
    ]);
    openEditor(0);
    expect(within(editor()).getAllByRole("button", { name: "Pick" })).toHaveLength(1);
    expect(screen.getByLabelText("X Position").parentElement).toContainElement(
      screen.getByRole("button", { name: "Pick" }),
    );
    openEditor(1);
    expect(within(editor()).queryByRole("button", { name: "Pick" })).toBeNull();
  });

  it("stores both coordinates in one change to the list as it stood when Pick was pressed", async () => {
    const answer = deferred<[number, number]>();
    const bridge = installFakeBridge(() => answer.promise);
    renderList([loop("loop", [action("click"), action("wait")])]);
    openEditor(0);
    fireEvent.click(screen.getByRole("button", { name: "Pick" }));
    expect(bridge.invoke).toHaveBeenCalledWith("pick_position", {});
    const busy = screen.getByRole("button", { name: "Pick..." });
    expect(busy).toBeDisabled();

    // A change made meanwhile to the same loop is overwritten by the pick's result.
    fireEvent.change(screen.getByLabelText("Duration (seconds)"), { target: { value: "3" } });
    await act(async () => answer.resolve([120, -45]));
    expect(nestedOf(0)).toStrictEqual([
      { type: "click", x: 120, y: -45, button: "left", duration: 0 },
      { type: "wait", duration: 1 },
    ]);
    expect(screen.getByLabelText("Y Position")).toHaveValue(-45);
    expect(screen.getByRole("button", { name: "Pick" })).toBeEnabled();
  });

  it("shows the failure and leaves the action alone", async () => {
    const bridge = installFakeBridge(() => Promise.reject("Invalid output from position picker"));
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    renderList([loop("loop", [action("click", { x: 5 })])]);
    const before = actions();
    openEditor(0);
    fireEvent.click(screen.getByRole("button", { name: "Pick" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Pick" })).toBeEnabled());
    expect(errorTexts()).toEqual(["Failed to pick position: Invalid output from position picker"]);
    expect(bridge.messages).toEqual([]);
    expect(console).toHaveBeenCalledWith(
      "Failed to pick position:",
      "Invalid output from position picker",
    );
    expect(actions()).toBe(before);
  });
});

describe("columns of a loop over rows", () => {
  const script = (nested: Action[], readerType = "read_csv") => [
    action("read_csv", { var_name: "other", file_path: "other.csv" }),
    loop("loop_rows", nested, { var_name: "sales" }),
    action(readerType, { var_name: "sales", file_path: "sales.data" }),
    action("read_csv", { var_name: "sales", file_path: "later.csv" }),
  ];

  it("shows the tip and insert-column buttons only where text can take a column", () => {
    renderList([
      ...script([action("typetext"), action("wait")]),
      loop("loop", [action("typetext")]),
    ]);
    openEditor(0);
    const tip = screen.getByTestId("column-tip");
    // The bulb is drawn, not a character a font may lack.
    expect(tip.textContent).toBe("Tip: Use {column_name} to insert column values");
    expect(tip.querySelector("svg.lucide-lightbulb")).not.toBeNull();
    expect(within(editor()).getAllByTitle("Insert column")).toHaveLength(1);
    openEditor(1);
    expect(editor()).not.toHaveTextContent("Tip:");
    // A plain loop has neither.
    openEditor(2);
    expect(screen.getAllByTestId("inline-editor")[1]).not.toHaveTextContent("Tip:");
    expect(
      within(screen.getAllByTestId("inline-editor")[1]!).queryByTitle("Insert column"),
    ).toBeNull();
  });

  it("loads the names once from the first reader of the variable and appends {city} to the text", async () => {
    const bridge = installFakeBridge((name) =>
      name === "detect_csv_columns" ? ["city", "zip"] : null,
    );
    renderList(script([action("typetext", { text: "Hello " }), action("keypress")], "read_csv"));
    openEditor(0);
    fireEvent.click(screen.getByTitle("Insert column"));
    const menu = await screen.findByRole("listbox", { name: "Columns" });
    expect(
      within(menu)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["{city}", "{zip}"]);
    // Only the header is read, as the reader reads the file; never the whole file.
    expect(bridge.invoke).toHaveBeenCalledWith("detect_csv_columns", {
      path: "sales.data",
      encoding: "auto",
      delimiter: "auto",
    });
    expect(bridge.invoke).not.toHaveBeenCalledWith("load_csv_data", expect.anything());

    fireEvent.click(within(menu).getByText("{city}"));
    expect(nestedOf(1)[0]!.text).toBe("Hello {city}");
    expect(screen.queryByRole("listbox")).toBeNull();

    // Another field opens the menu with the names already loaded: no second load.
    openEditor(1);
    fireEvent.click(screen.getByTitle("Insert column"));
    fireEvent.click(within(screen.getByRole("listbox")).getByText("{zip}"));
    expect(nestedOf(1)[1]!.key).toBe("{zip}");
    // Pressing the button twice closes the menu again.
    fireEvent.click(screen.getByTitle("Insert column"));
    fireEvent.click(screen.getByTitle("Insert column"));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
  });

  it("shows no menu when the load fails or there is no source", async () => {
    const bridge = installFakeBridge(() =>
      Promise.reject("Failed to read CSV: No such file or directory"),
    );
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    renderList([
      ...script([action("typetext")]),
      loop("loop_rows", [action("typetext")], { var_name: "nobody" }),
    ]);
    openEditor(0);
    fireEvent.click(within(editor()).getByTitle("Insert column"));
    await waitFor(() =>
      expect(console).toHaveBeenCalledWith(
        "Failed to load columns:",
        "Failed to read CSV: No such file or directory",
      ),
    );
    expect(screen.queryByRole("listbox")).toBeNull();

    openEditor(1);
    fireEvent.click(within(screen.getAllByTestId("inline-editor")[1]!).getByTitle("Insert column"));
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(feedbackTexts()).toEqual([]);
  });
});
