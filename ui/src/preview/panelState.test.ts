import { describe, expect, it } from "vitest";
import type { Table } from "../shared/dataFrames";
import type { PanelEvent, PanelState } from "./panelState";
import { LOAD_FAILED, PANEL_START, panelReducer } from "./panelState";

const table: Table = [["name"], ["Bob"], ["Ann"], ["Anna"]];
const run = (events: PanelEvent[], from: PanelState = PANEL_START) =>
  events.reduce(panelReducer, from);
const loaded = (events: PanelEvent[] = []) =>
  run([{ kind: "loadStarted" }, { kind: "loaded", table, frame: "df", step: 0 }, ...events]);

describe("panel state", () => {
  it("saves an edit into the loaded row that the filtered table shows at that position", () => {
    const state = loaded([
      { kind: "toggleValue", column: 0, value: "ann" },
      { kind: "startEdit", cell: { row: 1, column: 0 }, text: "Ann" },
      { kind: "editText", text: "Annie" },
      { kind: "saveEdit" },
    ]);
    expect(state.table).toEqual([["name"], ["Bob"], ["Annie"], ["Anna"]]);
    expect(state.editing).toBeNull();
    expect(state.editText).toBe("");
    // The clicks of the double-click selected the cell.
    expect(state.selected).toEqual({ row: 1, column: 0 });
  });

  it("leaves the table alone on Escape and on a second save after it", () => {
    const state = loaded([
      { kind: "startEdit", cell: { row: 2, column: 0 }, text: "Ann" },
      { kind: "editText", text: "changed" },
      { kind: "cancelEdit" },
      { kind: "saveEdit" }, // the input's blur when it goes away
    ]);
    expect(state.table).toBe(table);
    expect(state.editing).toBeNull();
  });

  it("keeps choices, searches, selection and an edit across a new load", () => {
    const before = loaded([
      { kind: "toggleValue", column: 0, value: "Ann" },
      { kind: "search", column: 0, text: "an" },
      { kind: "select", cell: { row: 2, column: 0 } },
      { kind: "startEdit", cell: { row: 1, column: 0 }, text: "Ann" },
    ]);
    const other: Table = [["name"], ["Zed"]];
    const after = run(
      [{ kind: "loadStarted" }, { kind: "loaded", table: other, frame: "df", step: 0 }],
      before,
    );
    expect(after).toEqual({ ...before, table: other });
  });

  it("shows a failure's text, or a fixed one when it has none, and keeps the old table", () => {
    const failed = loaded([{ kind: "loadStarted" }, { kind: "loadFailed", error: "" }]);
    expect(failed).toMatchObject({ loading: false, error: LOAD_FAILED, table });
    const next = run([{ kind: "loadStarted" }], failed);
    expect(next.error).toBeNull();
    expect(run([{ kind: "loadFailed", error: "Python execution failed: x" }]).error).toBe(
      "Python execution failed: x",
    );
  });

  it("opens one filter menu at a time and closes it on a second press", () => {
    const open = (events: PanelEvent[]) => run(events).openMenu;
    expect(open([{ kind: "toggleMenu", column: 2 }])).toBe(2);
    expect(
      open([
        { kind: "toggleMenu", column: 2 },
        { kind: "toggleMenu", column: 0 },
      ]),
    ).toBe(0);
    expect(
      open([
        { kind: "toggleMenu", column: 2 },
        { kind: "toggleMenu", column: 2 },
      ]),
    ).toBeNull();
  });

  it("clears one column, then every column", () => {
    const state = loaded([
      { kind: "chooseAll", column: 0, values: ["Ann", "Bob"] },
      { kind: "toggleValue", column: 1, value: "x" },
      { kind: "clearColumn", column: 0 },
    ]);
    expect([...state.choices]).toEqual([[1, ["x"]]]);
    expect(run([{ kind: "clearAll" }], state).choices.size).toBe(0);
  });
});
