import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { Action, AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import { clearHistory, redo, undo } from "./history";
import type { ScriptStore } from "./scriptStore";
import { hasUnsavedChanges, useRecordingStore, useScriptStore } from "./scriptStore";

const store = () => useScriptStore.getState();
const doc = () => useScriptStore.getState().script;
const dirty = () => hasUnsavedChanges(useScriptStore.getState());

const comment = (text: string): Action => ({ type: "comment", text });

function loaded(name: string, actions: Action[]): AutomationScript {
  return {
    name,
    description: "from disk",
    actions,
    created_at: "2024-01-01T00:00:00.000Z",
    modified_at: "2024-01-02T00:00:00.000Z",
    version: "1.0.0",
  };
}

/** A document of three actions, one a loop with a nested step, with an empty history. */
function start(): void {
  const loop = { ...createAction("loop"), actions: [comment("inner")] };
  store().openDocument(loaded("Start", [comment("A"), loop, comment("C")]), "/s/start.json");
  clearHistory();
}

// Every kind of document change, as the views make it.
// prettier-ignore
const changes: [string, (s: ScriptStore) => void][] = [
  ["add", (s) => s.addAction(comment("D"))],
  ["delete", (s) => s.removeAction(1)],
  ["duplicate", (s) => s.duplicateAction(1)],
  ["move", (s) => s.reorderActions(0, 2)],
  ["paste", (s) => { s.copyAction(1); s.pasteAction(0); }],
  ["drop into a loop", (s) => s.updateAction(1, { ...s.script.actions[1]!, actions: [comment("inner"), comment("dropped")] })],
  ["edit in place", (s) => s.updateAction(0, comment("A2"))],
  ["clear", (s) => s.clearActions()],
  ["rename", (s) => s.setName("Renamed")],
  ["describe", (s) => s.setDescription("what it does")],
  ["replace from code", (s) => s.setScript({ ...s.script, actions: [comment("from code")] })],
  ["open another file", (s) => s.openDocument(loaded("Other", [comment("X")]), "/s/other.json")],
];

describe("undo and redo", () => {
  it.each(changes)(
    "%s: undo gives the earlier document exactly, redo gives it back",
    (_, change) => {
      start();
      const before = doc();
      const beforeCopy = structuredClone(before);
      const path = store().filePath;
      change(store());
      const after = doc();
      const afterCopy = structuredClone(after);
      const afterPath = store().filePath;
      expect(after).not.toStrictEqual(before);

      undo();
      expect(doc()).toStrictEqual(beforeCopy);
      expect(store().filePath).toBe(path);
      // Untouched actions come back as the very objects they were, not copies.
      expect(doc().actions[2]).toBe(before.actions[2]);
      expect(dirty()).toBe(false);

      redo();
      expect(doc()).toStrictEqual(afterCopy);
      expect(store().filePath).toBe(afterPath);
      expect(before).toStrictEqual(beforeCopy); // history never mutates a version
    },
  );

  it("goes back and forth over several steps, and a new change drops the redo steps", () => {
    start();
    const versions = [doc()];
    for (const text of ["1", "2", "3"]) {
      store().addAction(comment(text));
      versions.push(doc());
    }
    undo();
    undo();
    expect(doc()).toStrictEqual(versions[1]);
    redo();
    expect(doc()).toStrictEqual(versions[2]);
    store().removeAction(0);
    expect(useScriptStore.temporal.getState().futureStates).toEqual([]);
    const latest = doc();
    redo(); // nothing left to redo
    expect(doc()).toBe(latest);
    undo();
    expect(doc()).toStrictEqual(versions[2]);
  });

  it("changes that leave the document alone are no steps", () => {
    start();
    store().copyAction(0);
    store().setName("Start");
    store().setDescription("from disk");
    expect(useScriptStore.temporal.getState().pastStates).toEqual([]);
    expect(store().clipboard).toStrictEqual(comment("A")); // the clipboard is not in the history
  });

  it("a whole recording is one step, and changes after it are steps of their own", () => {
    start();
    const before = doc();
    useRecordingStore.getState().setRecording(true);
    for (const text of ["r1", "r2", "r3"]) store().addAction(comment(text));
    useRecordingStore.getState().setRecording(false);
    const recorded = doc();
    store().addAction(comment("after"));

    undo();
    expect(doc()).toStrictEqual(recorded);
    undo();
    expect(doc()).toStrictEqual(before);
    redo();
    expect(
      doc()
        .actions.map((a) => a.text)
        .slice(-3),
    ).toEqual(["r1", "r2", "r3"]);
  });
});

function Field({ index }: { index: number }) {
  const action = useScriptStore((s) => s.script.actions[index]!);
  return (
    <input
      aria-label={`field ${index}`}
      value={String(action.text)}
      onChange={(e) => store().updateAction(index, { ...action, text: e.target.value })}
    />
  );
}

describe("typing", () => {
  const type = (label: string, value: string) =>
    fireEvent.input(screen.getByLabelText(label), { target: { value } });

  it("groups into one step per field, and ends the step when the field loses the focus", () => {
    start();
    render(
      <>
        <Field index={0} />
        <Field index={2} />
      </>,
    );
    const original = doc();
    for (const text of ["A1", "A12", "A123"]) type("field 0", text);
    for (const text of ["C", "CD"]) type("field 2", text);
    const afterBoth = doc();
    fireEvent.focusOut(screen.getByLabelText("field 2"));
    type("field 2", "CDE");

    undo();
    expect(doc()).toStrictEqual(afterBoth); // the typing after leaving the field
    undo();
    expect([doc().actions[0]!.text, doc().actions[2]!.text]).toEqual(["A123", "C"]);
    undo();
    expect(doc()).toStrictEqual(original);
  });

  it("a change that is not typing ends the group", () => {
    start();
    render(<Field index={0} />);
    type("field 0", "A1");
    store().addAction(comment("between"));
    type("field 0", "A12");
    undo();
    expect(doc().actions[0]!.text).toBe("A1");
    expect(doc().actions).toHaveLength(4);
  });
});

describe("unsaved changes", () => {
  it("start empty and clean; every kind of change makes them, undo back to the saved one ends them", () => {
    expect(dirty()).toBe(false);
    for (const [name, change] of changes) {
      start();
      expect(dirty(), name).toBe(false);
      change(store());
      expect(dirty(), name).toBe(name !== "open another file");
      if (name !== "open another file") {
        undo();
        expect(dirty(), name).toBe(false);
      }
    }
  });

  it("a save ends them for the version it wrote, not for changes made while it ran", () => {
    start();
    store().addAction(comment("D"));
    const sent = store().revision;
    store().addAction(comment("E")); // made while the save is under way
    store().markSaved(sent, "/s/start.json");
    expect(dirty()).toBe(true);
    undo();
    expect(dirty()).toBe(false);
  });

  it("saving under a new name takes the file's earlier versions along", () => {
    start();
    store().addAction(comment("D"));
    store().markSaved(store().revision, "/s/renamed.json");
    expect(store().filePath).toBe("/s/renamed.json");
    undo();
    expect(store().filePath).toBe("/s/renamed.json");
    expect(dirty()).toBe(true);
  });

  it("a restored document keeps its unsaved mark", () => {
    store().restoreDocument(loaded("Recovered", [comment("kept")]), "/s/kept.json");
    expect(dirty()).toBe(true);
    expect(store().filePath).toBe("/s/kept.json");
  });
});
