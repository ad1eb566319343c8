import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { action, actions, loadActions } from "../actions/testing";
import { App } from "../frame/App";
import { useFrameStore } from "../store/frameStore";
import { useScriptStore } from "../store/scriptStore";
import type { FakeBridge } from "../test/fakeBridge";
import { noticeTexts } from "../test/feedback";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import type { Table } from "../shared/dataFrames";
import { PreviewPanel } from "./PreviewPanel";

const readCsv = (name = "df", path = "people.csv") =>
  action("read_csv", { var_name: name, file_path: path });

const people: Table = [
  ["name", "city"],
  ["Ann", "Berlin"],
  ["Bob", ""],
  ["Anna", "Paris"],
  ["Hannah", "Berlin"],
];

let writeText: ReturnType<typeof vi.fn<(text: string) => Promise<void>>>;

beforeEach(() => {
  writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});

afterEach(() => {
  Reflect.deleteProperty(navigator, "clipboard");
});

function answering(table: Table | ((name: string, args: Record<string, unknown>) => unknown)) {
  return installFakeBridge(typeof table === "function" ? table : () => table);
}

const refresh = () => screen.getByRole("button", { name: /refresh|loading/i });
const frameSelect = () => screen.getByLabelText("Dataframe") as HTMLSelectElement;
const stepSelect = () => screen.queryByLabelText("View at Step") as HTMLSelectElement | null;
const bodyRows = () => within(screen.getByTestId("preview-table")).getAllByRole("row").slice(1);
const firstCells = () => bodyRows().map((row) => within(row).getAllByRole("cell")[1]!.textContent);
const showing = () => screen.getByTestId("preview-showing").textContent;
const headerCell = (name: string) => screen.getByRole("columnheader", { name: new RegExp(name) });

async function loadTable(bridge: FakeBridge) {
  fireEvent.click(refresh());
  await screen.findByTestId("preview-table");
  return bridge;
}

function openMenu(column: string) {
  fireEvent.click(within(headerCell(column)).getByTitle("Filter options"));
  return screen.getByTestId("filter-menu");
}

describe("choosing what to preview", () => {
  it("starts with hints, then chooses the first data frame and its first step", () => {
    answering(people);
    render(<PreviewPanel />);
    expect(
      screen.getByText('Add a "Read CSV" or "Read Excel" action to preview data'),
    ).toBeVisible();
    expect(frameSelect()).toBeDisabled();
    expect(frameSelect().textContent).toBe("No dataframes loaded");
    expect(refresh()).toBeDisabled();
    expect(stepSelect()).toBeNull();

    act(() =>
      loadActions([
        readCsv(),
        action("filter", { var_name: "df" }),
        action("save_csv", { var_name: "df" }),
      ]),
    );
    expect(frameSelect().value).toBe("df");
    expect(Array.from(stepSelect()!.options, (option) => option.text)).toEqual([
      "Step 1: Load CSV",
      "Step 2: Filter",
      "Step 3: Save Csv",
    ]);
    expect(stepSelect()!.value).toBe("0");
    expect(refresh()).toBeEnabled();
    expect(screen.getByText("Select a dataframe to preview")).toBeVisible();
  });

  it("after another data frame is chosen, shows and runs a step of that frame", async () => {
    const bridge = answering(people);
    loadActions([
      readCsv("df"),
      action("filter", { var_name: "df" }),
      readCsv("other", "other.csv"),
      readCsv("df", "again.csv"),
    ]);
    render(<PreviewPanel />);
    expect(Array.from(frameSelect().options, (option) => option.value)).toEqual([
      "df",
      "other",
      "df",
    ]);
    fireEvent.change(stepSelect()!, { target: { value: "1" } });
    fireEvent.change(frameSelect(), { target: { value: "other" } });
    expect(Array.from(stepSelect()!.options, (option) => option.text)).toEqual([
      "Step 3: Load CSV",
      "Step 4: Load CSV",
    ]);
    await waitFor(() => expect(stepSelect()!.value).toBe("2"));
    await loadTable(bridge);
    expect(bridge.invoke).toHaveBeenLastCalledWith("execute_until_step", {
      actions: actions(),
      stepIndex: 2,
      varName: "other",
    });
    // Choosing the other listed step runs that one.
    fireEvent.change(stepSelect()!, { target: { value: "3" } });
    await loadTable(bridge);
    expect(bridge.invoke).toHaveBeenLastCalledWith("execute_until_step", {
      actions: actions(),
      stepIndex: 3,
      varName: "other",
    });
  });
});

describe("loading", () => {
  it("shows that it loads, then the first 100 of 250 rows", async () => {
    const table: Table = [
      ["n", "twice"],
      ...Array.from({ length: 250 }, (_, i) => [`r${i + 1}`, `${2 * i}`]),
    ];
    const bridge = answering(people);
    const pending = deferred<Table>();
    bridge.invoke.mockReturnValueOnce(pending.promise);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    fireEvent.click(refresh());
    // The busy sign comes at once, before the request goes out.
    expect(refresh()).toBeDisabled();
    expect(refresh().textContent).toBe("Loading...");
    expect(screen.getByTestId("refresh-busy")).toBeInTheDocument();
    // The busy sign stands still: nothing on the page is animated while it waits.
    expect(document.querySelector("[class*=animate-]")).toBeNull();
    expect(screen.getByText("Loading preview...")).toBeVisible();
    await waitFor(() => expect(bridge.invoke).toHaveBeenCalled());

    await act(async () => pending.resolve(table));
    expect(refresh().textContent).toBe("Refresh");
    expect(bodyRows()).toHaveLength(100);
    expect(
      within(bodyRows()[99]!)
        .getAllByRole("cell")
        .map((cell) => cell.textContent),
    ).toEqual(["100", "r100", "198"]);
    expect(showing()).toBe("Showing 100 of 250 rows");
    expect(screen.getByText("2 columns")).toBeVisible();
    expect(
      within(screen.getByTestId("preview-table")).getAllByRole("columnheader")[0]!.textContent,
    ).toBe("#");
  });

  it("offers Cancel while it loads, which stops the preview and shows why it ended", async () => {
    const bridge = answering(people);
    const pending = deferred<Table>();
    bridge.invoke.mockImplementation((name: string) => {
      if (name === "execute_until_step") return pending.promise;
      if (name === "stop_preview") {
        pending.reject("Preview stopped");
        return Promise.resolve(1);
      }
      return Promise.resolve(people);
    });
    vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    fireEvent.click(refresh());
    // The request goes out after the busy sign is painted; Cancel stops the run it started.
    await waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith("execute_until_step", expect.anything()),
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    expect(bridge.invoke).toHaveBeenCalledWith("stop_preview", {});
    await waitFor(() => expect(refresh().textContent).toBe("Refresh"));
    expect(screen.getByText("Preview stopped")).toBeVisible();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });

  it("shows a Python error's last line first and the whole traceback on a click", async () => {
    const traceback =
      "Python execution failed: Traceback (most recent call last):\n" +
      '  File "pevrin_preview.py", line 6, in <module>\n' +
      "KeyError: 'nope'\n";
    const bridge = answering(people);
    bridge.invoke.mockRejectedValueOnce(traceback);
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    fireEvent.click(refresh());
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Python execution failed: KeyError: 'nope'",
    );
    expect(console).toHaveBeenCalledWith("Failed to load preview:", traceback);
    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    expect(screen.getByTestId("preview-error-details").textContent).toBe(traceback);
  });

  it.each([
    [
      "the backend's text",
      "Failed to read CSV: No such file or directory",
      "Failed to read CSV: No such file or directory",
    ],
    ["a fixed text when the error has none", "", "Failed to load data preview"],
  ])("shows %s in place of an earlier table", async (_, error, shown) => {
    const bridge = answering(people);
    vi.spyOn(console, "error").mockImplementation(() => {});
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    bridge.invoke.mockRejectedValueOnce(error);
    fireEvent.click(refresh());
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(screen.queryByTestId("preview-table")).toBeNull();
  });

  it("without a step looks for a reader of that name and says when there is none", async () => {
    const bridge = answering(people);
    vi.spyOn(console, "error").mockImplementation(() => {});
    // A reader without a name lists as df, but no step names df: nothing is chosen.
    loadActions([action("read_csv", { var_name: "", file_path: "people.csv" })]);
    render(<PreviewPanel />);
    expect(frameSelect().value).toBe("df");
    expect(stepSelect()).toBeNull();
    fireEvent.click(refresh());
    expect(await screen.findByRole("alert")).toHaveTextContent("Dataframe source not found");
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});

describe("the table", () => {
  async function shownPeople() {
    const bridge = answering(people);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    return bridge;
  }

  it("filters rows by the values ticked in a column's menu", async () => {
    await shownPeople();
    const menu = openMenu("name");
    const values = () =>
      Array.from(within(menu).getAllByRole("checkbox"), (box) => box.parentElement!.textContent);
    expect(values()).toEqual(["Ann", "Anna", "Bob", "Hannah"]);
    expect(within(menu).getByText("4 total values")).toBeVisible();

    fireEvent.click(within(menu).getByRole("checkbox", { name: "Ann" }));
    expect(firstCells()).toEqual(["Ann", "Anna", "Hannah"]);
    expect(showing()).toBe("Showing 3 of 3 rows (filtered from 4)Clear Filters");
    expect(within(headerCell("name")).getByTestId("choice-box").textContent).toBe("1 selected");
    expect(within(menu).getByText("1 of 4 selected")).toBeVisible();

    // Unticking the last value leaves an empty entry: every row, still "filtered".
    fireEvent.click(within(menu).getByRole("checkbox", { name: "Ann" }));
    expect(firstCells()).toEqual(["Ann", "Bob", "Anna", "Hannah"]);
    expect(showing()).toBe("Showing 4 of 4 rows (filtered from 4)Clear Filters");
    expect(within(headerCell("name")).queryByTitle("Add as automation step")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Clear Filters" }));
    expect(showing()).toBe("Showing 4 of 4 rows");
  });

  it("searches the menu's values, selects what it lists, and clears", async () => {
    await shownPeople();
    const menu = openMenu("name");
    const search = within(menu).getByPlaceholderText("Search...");
    expect(search).toHaveFocus();
    fireEvent.change(search, { target: { value: "NN" } });
    expect(
      within(menu)
        .getAllByRole("checkbox")
        .map((box) => box.parentElement!.textContent),
    ).toEqual(["Ann", "Anna", "Hannah"]);
    fireEvent.click(within(menu).getByRole("button", { name: "Select All" }));
    expect(within(menu).getByText("3 of 4 selected")).toBeVisible();
    expect(firstCells()).toEqual(["Ann", "Anna", "Hannah"]);
    fireEvent.change(search, { target: { value: "zz" } });
    expect(within(menu).getByText("No values found")).toBeVisible();
    fireEvent.click(within(menu).getByRole("button", { name: "Clear" }));
    expect(within(headerCell("name")).getByTestId("choice-box").textContent).toBe("All");
    expect(showing()).toBe("Showing 4 of 4 rows");

    // Another column's menu replaces this one; its own button closes it.
    openMenu("city");
    expect(screen.getAllByTestId("filter-menu")).toHaveLength(1);
    expect(within(screen.getByTestId("filter-menu")).getByText("2 total values")).toBeVisible();
    fireEvent.click(within(headerCell("city")).getByTitle("Filter options"));
    expect(screen.queryByTestId("filter-menu")).toBeNull();
  });

  it("closes the menu with Escape or a press outside it, not with a press inside", async () => {
    await shownPeople();
    const search = within(openMenu("name")).getByPlaceholderText("Search...");
    fireEvent.pointerDown(search);
    expect(screen.getByTestId("filter-menu")).toBeInTheDocument();
    fireEvent.keyDown(search, { key: "Escape" });
    expect(screen.queryByTestId("filter-menu")).toBeNull();

    openMenu("name");
    fireEvent.pointerDown(screen.getByRole("cell", { name: "Bob" }));
    expect(screen.queryByTestId("filter-menu")).toBeNull();
  });

  it("draws only the values in view of a long list, and follows the scrolling", async () => {
    const ids: Table = [
      ["id"],
      ...Array.from({ length: 5000 }, (_, i) => [`id${String(i).padStart(4, "0")}`]),
    ];
    const bridge = answering(ids);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    const menu = openMenu("id");
    const drawn = () =>
      within(menu)
        .getAllByRole("checkbox")
        .map((box) => box.parentElement!.textContent);
    expect(drawn()[0]).toBe("id0000");
    expect(drawn().length).toBeLessThan(30);
    const list = screen.getByTestId("filter-values");
    list.scrollTop = 24 * 3000;
    fireEvent.scroll(list);
    expect(drawn()).toContain("id3000");
    expect(drawn()).not.toContain("id0000");
    fireEvent.change(within(menu).getByPlaceholderText("Search..."), {
      target: { value: "id4999" },
    });
    expect(drawn()).toEqual(["id4999"]);
    expect(within(menu).getByText("5000 total values")).toBeVisible();
  });

  it("opens the menu of a large table at once and lists its values when they are worked out", async () => {
    const ids: Table = [["id"], ...Array.from({ length: 30000 }, (_, i) => [`n${i}`])];
    const bridge = answering(ids);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    const menu = openMenu("id");
    expect(within(menu).getByText("Loading values...")).toBeVisible();
    expect(within(menu).getByRole("button", { name: "Select All" })).toBeDisabled();
    // Typed while the values are worked out, the search applies once they are there.
    fireEvent.change(within(menu).getByPlaceholderText("Search..."), {
      target: { value: "N2999" },
    });
    expect(
      await within(menu).findByText("30000 total values", {}, { timeout: 20_000 }),
    ).toBeVisible();
    expect(
      within(menu)
        .getAllByRole("checkbox")
        .map((box) => box.parentElement!.textContent),
    ).toEqual([
      "n2999",
      "n29990",
      "n29991",
      "n29992",
      "n29993",
      "n29994",
      "n29995",
      "n29996",
      "n29997",
      "n29998",
      "n29999",
    ]);
    fireEvent.click(within(menu).getByRole("button", { name: "Select All" }));
    expect(within(menu).getByText("11 of 30000 selected")).toBeVisible();
  });

  it("shows empty cells as null and edits the preview's copy in place", async () => {
    await shownPeople();
    const bobCity = () => within(bodyRows()[1]!).getAllByRole("cell")[2]!;
    expect(bobCity()).toHaveTextContent("null");

    fireEvent.doubleClick(bobCity());
    const input = screen.getByLabelText("Cell text");
    expect(input).toHaveFocus();
    expect(input).toHaveValue("");
    fireEvent.change(input, { target: { value: "Rome" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(bobCity()).toHaveTextContent("Rome");

    fireEvent.doubleClick(bobCity());
    fireEvent.change(screen.getByLabelText("Cell text"), { target: { value: "Oslo" } });
    fireEvent.keyDown(screen.getByLabelText("Cell text"), { key: "Escape" });
    expect(bobCity()).toHaveTextContent("Rome");

    fireEvent.doubleClick(bobCity());
    fireEvent.change(screen.getByLabelText("Cell text"), { target: { value: "Lima" } });
    fireEvent.blur(screen.getByLabelText("Cell text"));
    expect(bobCity()).toHaveTextContent("Lima");
    // The edit reaches the menu's values too, and never the document.
    expect(within(openMenu("city")).getByText("3 total values")).toBeVisible();
    expect(actions()).toEqual([readCsv()]);
  });

  it("adds one value as a Filter Data step and several as a Custom step, right after the viewed step", async () => {
    const bridge = await shownPeople();
    act(() => useScriptStore.getState().addAction(action("loop_rows", { var_name: "df" })));
    const menu = openMenu("city");
    fireEvent.click(within(menu).getByRole("checkbox", { name: "Paris" }));
    fireEvent.click(within(headerCell("city")).getByTitle("Add as automation step"));
    expect(actions().map((a) => a.type)).toEqual(["read_csv", "filter", "loop_rows"]);
    expect(actions()[1]).toMatchObject({
      type: "filter",
      var_name: "df",
      column: "city",
      filter_operator: "contains",
      filter_value: "Paris",
    });
    expect(noticeTexts()).toEqual(['Added filter step: city contains "Paris"']);
    expect(bridge.messages).toEqual([]);
    // The new step is the one viewed now, so Refresh shows its effect.
    await waitFor(() => expect(stepSelect()!.value).toBe("1"));
    expect(stepSelect()!.selectedOptions[0]!.text).toBe("Step 2: Filter");

    // Refreshed at the new step, the next one goes after it.
    await loadTable(bridge);
    fireEvent.click(
      within(screen.getByTestId("filter-menu")).getByRole("checkbox", { name: "Berlin" }),
    );
    fireEvent.click(within(headerCell("city")).getByTitle("Add as automation step"));
    expect(actions().map((a) => a.type)).toEqual(["read_csv", "filter", "custom", "loop_rows"]);
    expect(actions()[2]).toEqual({
      type: "custom",
      code: "df = data.filter_data(df, 'city', 'contains', ['Paris', 'Berlin'])",
    });
    expect(noticeTexts()[1]).toBe("Added filter step: city in [Paris, Berlin]");
    await waitFor(() => expect(stepSelect()!.selectedOptions[0]!.text).toBe("Step 3: Custom"));
    // The preview's own choices stay.
    expect(firstCells()).toEqual(["Ann", "Anna", "Hannah"]);

    await loadTable(bridge);
    expect(bridge.invoke).toHaveBeenLastCalledWith("execute_until_step", {
      actions: actions(),
      stepIndex: 2,
      varName: "df",
    });
  });

  it("adds the step after the step the shown table was loaded at, not one chosen since", async () => {
    const bridge = answering(people);
    loadActions([readCsv(), action("wait"), action("loop_rows", { var_name: "df" })]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    fireEvent.change(stepSelect()!, { target: { value: "2" } });
    fireEvent.click(within(openMenu("name")).getByRole("checkbox", { name: "Bob" }));
    fireEvent.click(within(headerCell("name")).getByTitle("Add as automation step"));
    expect(actions().map((a) => a.type)).toEqual(["read_csv", "filter", "wait", "loop_rows"]);
    await waitFor(() => expect(stepSelect()!.value).toBe("1"));
  });

  it("names the first values of a long choice and how many more there are", async () => {
    const many: Table = [["n"], ...Array.from({ length: 5000 }, (_, i) => [`v${i}`])];
    const bridge = answering(many);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
    const menu = openMenu("n");
    await within(menu).findByText("5000 total values");
    fireEvent.click(within(menu).getByText("Select All"));
    fireEvent.click(within(headerCell("n")).getByTitle("Add as automation step"));
    const sorted = many
      .slice(1)
      .map((row) => row[0]!)
      .sort()
      .slice(0, 10);
    expect(noticeTexts()).toEqual([`Added filter step: n in [${sorted.join(", ")}] and 4990 more`]);
  });

  it("keeps its frame, step, table and filters across a switch to the Code view and back", async () => {
    const bridge = answering(people);
    loadActions([readCsv("other", "o.csv"), readCsv(), action("filter", { var_name: "df" })]);
    render(<App />);
    fireEvent.change(frameSelect(), { target: { value: "df" } });
    await waitFor(() => expect(stepSelect()!.value).toBe("1"));
    fireEvent.change(stepSelect()!, { target: { value: "2" } });
    await loadTable(bridge);
    fireEvent.click(within(openMenu("name")).getByRole("checkbox", { name: "Bob" }));
    act(() => useFrameStore.getState().setView("code"));
    await screen.findByTestId("preview-table");
    act(() => useFrameStore.getState().setView("builder"));
    expect(frameSelect().value).toBe("df");
    expect(stepSelect()!.value).toBe("2");
    expect(firstCells()).toEqual(["Bob"]);
    // The whole window is drawn twice here: slow on a loaded machine.
  }, 30_000);

  it("keeps its state while collapsed", async () => {
    await shownPeople();
    fireEvent.click(within(openMenu("name")).getByRole("checkbox", { name: "Bob" }));
    fireEvent.click(screen.getByTitle("Collapse data preview"));
    expect(screen.queryByTestId("data-preview")).toBeNull();
    fireEvent.click(screen.getByTitle("Expand data preview"));
    expect(firstCells()).toEqual(["Bob"]);
    expect(useFrameStore.getState().previewCollapsed).toBe(false);
  });
});

describe("copying a cell", () => {
  afterEach(() => vi.useRealTimers());

  async function withPeople() {
    const bridge = answering(people);
    loadActions([readCsv()]);
    render(<PreviewPanel />);
    await loadTable(bridge);
  }

  it("copies the shown row's cell with a filter active, with a note for two seconds", async () => {
    await withPeople();
    fireEvent.click(within(openMenu("city")).getByRole("checkbox", { name: "Paris" }));
    // Closing the menu takes the focus out of its search field.
    fireEvent.click(within(headerCell("city")).getByTitle("Filter options"));
    fireEvent.click(within(bodyRows()[0]!).getByText("Anna"));
    vi.useFakeTimers();
    expect(fireEvent.keyDown(document.body, { key: "c", ctrlKey: true })).toBe(false);
    expect(writeText).toHaveBeenCalledWith("Anna");
    await act(async () => {});
    expect(screen.getByText("✓ Copied: Anna")).toBeVisible();
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.queryByText("✓ Copied: Anna")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("✓ Copied: Anna")).toBeNull();
    expect(screen.getByText("2 columns")).toBeVisible();
  });

  it("copies an empty cell as empty text and shows no note", async () => {
    await withPeople();
    fireEvent.click(within(bodyRows()[1]!).getByText("null"));
    fireEvent.keyDown(window, { key: "c", metaKey: true });
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(""));
    expect(screen.queryByText(/Copied/)).toBeNull();
  });

  it("leaves the key alone without a selection, with Shift, and in text fields", async () => {
    await withPeople();
    expect(fireEvent.keyDown(window, { key: "c", ctrlKey: true })).toBe(true);
    fireEvent.click(within(bodyRows()[0]!).getByText("Ann"));
    expect(fireEvent.keyDown(window, { key: "C", ctrlKey: true, shiftKey: true })).toBe(true);
    const search = within(openMenu("name")).getByPlaceholderText("Search...");
    expect(fireEvent.keyDown(search, { key: "c", ctrlKey: true })).toBe(true);
    expect(writeText).not.toHaveBeenCalled();
  });

  it("logs a failed clipboard write", async () => {
    await withPeople();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    writeText.mockRejectedValueOnce(new Error("denied"));
    fireEvent.click(within(bodyRows()[0]!).getByText("Ann"));
    fireEvent.keyDown(window, { key: "c", ctrlKey: true });
    await waitFor(() =>
      expect(logged).toHaveBeenCalledWith("Failed to copy to clipboard:", new Error("denied")),
    );
    expect(screen.queryByText(/Copied/)).toBeNull();
  });

  it("in the Builder view also copies the selected card, and works while collapsed", async () => {
    const bridge = answering(people);
    loadActions([readCsv(), action("wait", { duration: 2 })]);
    render(<App />);
    await loadTable(bridge);
    fireEvent.click(screen.getAllByTestId("action-card")[1]!);
    fireEvent.click(within(bodyRows()[2]!).getByText("Paris"));
    fireEvent.click(screen.getByTitle("Collapse data preview"));
    fireEvent.keyDown(document.body, { key: "c", ctrlKey: true });
    expect(writeText).toHaveBeenCalledWith("Paris");
    expect(useScriptStore.getState().clipboard).toEqual(action("wait", { duration: 2 }));
  });
});
