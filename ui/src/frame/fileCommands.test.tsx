import { describe, expect, it, vi } from "vitest";
import type { AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { installFakeBridge } from "../test/fakeBridge";
import { errorTexts, feedbackTexts } from "../test/feedback";
import {
  confirmUnsavedChanges,
  exportPython,
  openScript,
  saveScript,
  saveScriptAs,
  suggestedFileName,
} from "./fileCommands";

const store = () => useScriptStore.getState();
const dirty = () => hasUnsavedChanges(store());

function onDisk(name: string): AutomationScript {
  return { ...store().script, name, actions: [{ type: "wait", duration: 1 }] };
}

const commandsSent = (bridge: ReturnType<typeof installFakeBridge>) =>
  bridge.invoke.mock.calls.map(([name]) => name);

describe("suggested file names", () => {
  it.each([
    ["Invoices", "json", "Invoices.json"],
    ["Monthly / weekly", "py", "Monthly - weekly.py"],
    ["..hidden", "json", "hidden.json"],
    ["   ", "json", "script.json"],
    ["a\\b", "json", "a-b.json"],
  ])("%j gives %j", (name, extension, file) => {
    expect(suggestedFileName(name, extension)).toBe(file);
  });
});

describe("where the dialogs start", () => {
  // prettier-ignore
  const cases: [string, string | null, string, string | undefined, string, string][] = [
    // case, current file, script name, open's start, Save's suggestion, Export's suggestion
    ["a new script", null, "Untitled Script", undefined, "Untitled Script.json", "Untitled Script.py"],
    ["a script with a file", "/home/ada/scripts/inv.json", "Invoices", "/home/ada/scripts/inv.json", "/home/ada/scripts/inv.json", "/home/ada/scripts/Invoices.py"],
  ];
  it.each(cases)("%s", async (_, file, name, openAt, saveAt, exportAt) => {
    const bridge = installFakeBridge();
    if (file) store().openDocument(onDisk(name), file);
    await openScript();
    await saveScriptAs();
    await exportPython();
    const json = [{ name: "Automation Script", extensions: ["json"] }];
    expect(bridge.dialogs.open).toHaveBeenCalledWith(
      openAt === undefined ? { filters: json } : { filters: json, defaultPath: openAt },
    );
    expect(bridge.dialogs.save).toHaveBeenNthCalledWith(1, { filters: json, defaultPath: saveAt });
    expect(bridge.dialogs.save).toHaveBeenNthCalledWith(2, {
      filters: [{ name: "Python Script", extensions: ["py"] }],
      defaultPath: exportAt,
    });
  });
});

describe("saving", () => {
  it("Ctrl+S writes straight to the current file, quietly, and the script is saved", async () => {
    const bridge = installFakeBridge();
    store().openDocument(onDisk("Mine"), "/home/ada/scripts/mine.json");
    store().addAction(createAction("click"));
    expect(dirty()).toBe(true);
    expect(await saveScript()).toBe(true);
    expect(bridge.dialogs.save).not.toHaveBeenCalled();
    expect(bridge.invoke).toHaveBeenCalledWith("save_script", {
      script: store().script,
      path: "/home/ada/scripts/mine.json",
    });
    expect(feedbackTexts()).toEqual([]);
    expect(dirty()).toBe(false);
  });

  it("without a file asks where, then remembers the path the dialog gave", async () => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce("/home/ada/scripts/handbuilt.json");
    store().addAction(createAction("click"));
    expect(await saveScript()).toBe(true);
    expect(store().filePath).toBe("/home/ada/scripts/handbuilt.json");
    expect(dirty()).toBe(false);
    await saveScript();
    expect(bridge.dialogs.save).toHaveBeenCalledTimes(1); // the second save went straight there
  });

  // prettier-ignore
  it.each([
    ["an untitled script takes the file's name, also in the saved file", "Untitled Script", null, "/home/ada/Q3 invoices.json", "Q3 invoices"],
    ["a script with a name of its own keeps it", "Payroll", null, "/home/ada/other.json", "Payroll"],
    ["a script saved before keeps its name under a new file", "Untitled Script", "/home/ada/a.json", "/home/ada/b.json", "Untitled Script"],
    ["a file named only .json leaves the name", "Untitled Script", null, "/home/ada/.json", "Untitled Script"],
  ])("%s", async (_, name, file, chosen, expected) => {
    const bridge = installFakeBridge();
    if (file === null) store().setName(name);
    else store().openDocument({ ...onDisk(name) }, file);
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce(chosen);
    expect(await saveScriptAs()).toBe(true);
    expect(store().script.name).toBe(expected);
    const sent = bridge.invoke.mock.lastCall![1] as { script: { name: string } };
    expect(sent.script.name).toBe(expected);
    expect(dirty()).toBe(false);
  });

  it("a failed save keeps the unsaved mark and the old file", async () => {
    const bridge = installFakeBridge();
    store().openDocument(onDisk("Mine"), "/home/ada/scripts/mine.json");
    store().addAction(createAction("click"));
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce("/elsewhere/mine.json");
    bridge.invoke.mockRejectedValueOnce("Failed to write file: Permission denied (os error 13)");
    expect(await saveScriptAs()).toBe(false);
    expect(errorTexts()).toEqual([
      "Failed to save: Failed to write file: Permission denied (os error 13)",
    ]);
    expect(dirty()).toBe(true);
    expect(store().filePath).toBe("/home/ada/scripts/mine.json");
  });
});

describe("unsaved changes guard", () => {
  // prettier-ignore
  const cases: [string, boolean, "save" | "discard" | "cancel" | null, string | null, boolean, string[]][] = [
    // case, unsaved, answer, path the save dialog gives, may go on, commands sent
    ["nothing unsaved asks nothing", false, null, null, true, []],
    ["Cancel stops", true, "cancel", null, false, []],
    ["Don't Save goes on and drops the recovery file", true, "discard", null, true, ["remove_recovery_file"]],
    ["Save goes on once saved", true, "save", "/w/kept.json", true, ["save_script"]],
    ["Save whose dialog is cancelled stops", true, "save", null, false, []],
  ];

  it.each(cases)("%s", async (_, unsaved, answer, savePath, goesOn, commands) => {
    const bridge = installFakeBridge();
    if (answer) vi.mocked(bridge.dialogs.askSaveChanges).mockResolvedValueOnce(answer);
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce(savePath);
    if (unsaved) store().addAction(createAction("wait"));
    expect(await confirmUnsavedChanges("closing")).toBe(goesOn);
    if (answer) {
      expect(bridge.dialogs.askSaveChanges).toHaveBeenCalledWith(
        "Save changes to “Untitled Script” before closing?",
      );
    } else {
      expect(bridge.dialogs.askSaveChanges).not.toHaveBeenCalled();
    }
    expect(commandsSent(bridge)).toEqual(commands);
    expect(feedbackTexts()).toEqual([]);
  });

  it("Save whose save fails stops and says why", async () => {
    const bridge = installFakeBridge();
    vi.mocked(bridge.dialogs.askSaveChanges).mockResolvedValueOnce("save");
    vi.mocked(bridge.dialogs.save).mockResolvedValueOnce("/w/x.json");
    bridge.invoke.mockRejectedValueOnce("Failed to write file: No space left on device");
    store().addAction(createAction("wait"));
    expect(await confirmUnsavedChanges("closing")).toBe(false);
    expect(errorTexts()).toEqual(["Failed to save: Failed to write file: No space left on device"]);
    expect(dirty()).toBe(true);
  });

  it("Open with unsaved changes saves them first when asked, then opens the other file", async () => {
    const bridge = installFakeBridge((name) => (name === "load_script" ? onDisk("Other") : null));
    store().openDocument(onDisk("Mine"), "/w/mine.json");
    store().addAction(createAction("wait"));
    const edited = store().script;
    vi.mocked(bridge.dialogs.askSaveChanges).mockResolvedValueOnce("save");
    vi.mocked(bridge.dialogs.open).mockResolvedValueOnce("/w/other.json");
    await openScript();
    expect(bridge.dialogs.askSaveChanges).toHaveBeenCalledWith(
      "Save changes to “Mine” before opening another script?",
    );
    expect(bridge.invoke).toHaveBeenNthCalledWith(1, "save_script", {
      script: edited,
      path: "/w/mine.json",
    });
    expect(bridge.invoke).toHaveBeenNthCalledWith(2, "load_script", { path: "/w/other.json" });
    expect(store().script.name).toBe("Other");
    expect(store().filePath).toBe("/w/other.json");
    expect(dirty()).toBe(false);
  });
});
