import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAction } from "../catalog";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
import { errorTexts, noticeTexts } from "../test/feedback";
import { RecoveryWriter, startRecovery } from "./recovery";

const store = () => useScriptStore.getState();

function fakeClient() {
  const calls: { at: number; kind: "write" | "remove"; name?: string }[] = [];
  let hold: ReturnType<typeof deferred<void>> | null = null;
  const client = {
    writeRecoveryFile: vi.fn(async (script: { name: string }) => {
      calls.push({ at: Date.now(), kind: "write", name: script.name });
      if (hold) await hold.promise;
    }),
    removeRecoveryFile: vi.fn(async () => {
      calls.push({ at: Date.now(), kind: "remove" });
    }),
  };
  return {
    client,
    calls,
    holdNext: () => (hold = deferred<void>()),
    release: () => {
      hold?.resolve();
      hold = null;
    },
  };
}

describe("recovery writes", () => {
  let writer: RecoveryWriter | null = null;
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
  });
  afterEach(() => {
    writer?.stop();
    vi.useRealTimers();
  });

  it("fold a burst of changes into one write of the latest document, a second later", async () => {
    const fake = fakeClient();
    store().addAction(createAction("wait")); // unsaved before the writer starts
    writer = new RecoveryWriter(useScriptStore, fake.client);
    for (let i = 0; i < 20; i++) {
      store().setName(`Name ${i}`);
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(fake.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.calls).toEqual([{ at: 1000, kind: "write", name: "Name 19" }]);
  });

  it("write at most once a second however long the typing goes on, never two at once", async () => {
    const fake = fakeClient();
    writer = new RecoveryWriter(useScriptStore, fake.client);
    let inFlight = 0;
    let most = 0;
    fake.client.writeRecoveryFile.mockImplementation(async (script) => {
      fake.calls.push({ at: Date.now(), kind: "write", name: script.name });
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 700)); // a slow disk
      inFlight--;
    });
    for (let i = 0; i < 50; i++) {
      store().setName(`Name ${i}`);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(5000);
    const times = fake.calls.map((c) => c.at);
    times.slice(1).forEach((t, i) => expect(t - times[i]!).toBeGreaterThanOrEqual(1000));
    expect(most).toBe(1);
    expect(fake.calls.at(-1)!.name).toBe("Name 49"); // the last state reaches the disk
  });

  it("remove the file once nothing is unsaved, and write nothing while nothing changes", async () => {
    const fake = fakeClient();
    writer = new RecoveryWriter(useScriptStore, fake.client);
    await vi.advanceTimersByTimeAsync(1000); // a file of an earlier run may be there
    expect(fake.calls.map((c) => c.kind)).toEqual(["remove"]);
    store().addAction(createAction("wait"));
    await vi.advanceTimersByTimeAsync(1000);
    store().markSaved(store().revision, "/w/s.json");
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(5000);
    expect(fake.calls.map((c) => c.kind)).toEqual(["remove", "write", "remove"]);
  });

  it("a removal waits for the write under way, so it cannot be overtaken", async () => {
    const fake = fakeClient();
    writer = new RecoveryWriter(useScriptStore, fake.client);
    store().addAction(createAction("wait"));
    fake.holdNext();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.calls.map((c) => c.kind)).toEqual(["write"]);
    const discarded = writer.discard();
    await vi.advanceTimersByTimeAsync(3000);
    expect(fake.calls.map((c) => c.kind)).toEqual(["write"]);
    fake.release();
    await discarded;
    expect(fake.calls.map((c) => c.kind)).toEqual(["write", "remove"]);
  });

  it("after a failed write the next change tries again", async () => {
    const fake = fakeClient();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    writer = new RecoveryWriter(useScriptStore, fake.client);
    fake.client.writeRecoveryFile.mockRejectedValueOnce("Failed to write recovery file: disk full");
    store().addAction(createAction("wait"));
    await vi.advanceTimersByTimeAsync(1000);
    expect(logged).toHaveBeenCalledWith(
      "Recovery file:",
      "Failed to write recovery file: disk full",
    );
    store().addAction(createAction("wait"));
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.client.writeRecoveryFile).toHaveBeenCalledTimes(2);
  });
});

describe("telling the user of failed writes", () => {
  let writer: RecoveryWriter | null = null;
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    writer?.stop();
    vi.useRealTimers();
  });

  it("shows a failure once, and again only after a write has succeeded", async () => {
    const fake = fakeClient();
    const report = vi.fn();
    writer = new RecoveryWriter(useScriptStore, fake.client, 1000, report);
    const failures = ["disk full", "disk full", "ok", "read-only file system"];
    for (const outcome of failures) {
      if (outcome !== "ok")
        fake.client.writeRecoveryFile.mockRejectedValueOnce(
          `Failed to write recovery file: ${outcome}`,
        );
      store().addAction(createAction("wait"));
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(fake.client.writeRecoveryFile).toHaveBeenCalledTimes(4);
    expect(report.mock.calls.map(([message]) => message)).toEqual([
      "Unsaved changes cannot be kept for recovery: Failed to write recovery file: disk full\nSave the script to keep your work.",
      "Unsaved changes cannot be kept for recovery: Failed to write recovery file: read-only file system\nSave the script to keep your work.",
    ]);
  });
});

describe("restoring at start", () => {
  const saved_at = Date.UTC(2026, 0, 2, 3, 4, 5);
  const leftOver = (name: string, id: string, others: number) => ({
    script: { ...store().script, name, actions: [{ type: "wait", duration: 3 }] },
    path: `/w/${name}.json`,
    saved_at,
    id,
    others,
  });
  const when = new Date(saved_at).toLocaleString();

  /** A backend holding the given left-over files, newest first; answers the commands. */
  function backend(files: ReturnType<typeof leftOver>[], interrupted: unknown[] = []) {
    const left = [...files];
    const calls: [string, Record<string, unknown>][] = [];
    const bridge = installFakeBridge((command, args) => {
      calls.push([command, args]);
      if (command === "read_recovery_file") return left[0] ?? null;
      if (command === "remove_recovery_file" && args.id !== undefined) {
        const at = left.findIndex((f) => f.id === args.id);
        if (at >= 0) left.splice(at, 1);
      }
      if (command === "list_interrupted_saves") return interrupted;
      if (command === "restore_interrupted_save") return "/w/big.json";
      return null;
    });
    return { bridge, calls, left };
  }

  it.each([
    [true, "Lost work", true],
    [false, "Untitled Script", false],
  ])("answering %s", async (answer, name, unsaved) => {
    const { bridge, calls, left } = backend([leftOver("Lost work", "recovery-7-a", 0)]);
    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(answer);
    await startRecovery();
    expect(bridge.dialogs.ask).toHaveBeenCalledWith(`Restore the unsaved script from ${when}?`);
    expect(bridge.dialogs.ask).toHaveBeenCalledTimes(1);
    expect(store().script.name).toBe(name);
    expect(hasUnsavedChanges(store())).toBe(unsaved);
    if (answer) expect(store().filePath).toBe("/w/Lost work.json");
    // Either way the left-over file goes; when taken, only after this window's own holds it.
    expect(left).toEqual([]);
    const names = calls.map(([command, args]) => (args.id ? `${command} ${args.id}` : command));
    const removal = names.indexOf("remove_recovery_file recovery-7-a");
    expect(removal).toBeGreaterThan(0);
    if (answer) expect(names.slice(0, removal)).toContain("write_recovery_file");
  });

  it("offers several newest first, until one is taken; the rest stay", async () => {
    const { bridge, left } = backend([
      leftOver("Newest", "recovery-3-c", 2),
      leftOver("Middle", "recovery-2-b", 1),
      leftOver("Oldest", "recovery-1-a", 0),
    ]);
    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    await startRecovery();
    expect(vi.mocked(bridge.dialogs.ask).mock.calls.map(([text]) => text)).toEqual([
      `Restore the unsaved script from ${when}? (2 older unsaved scripts are kept too.)`,
      `Restore the unsaved script from ${when}? (1 older unsaved script is kept too.)`,
    ]);
    expect(store().script.name).toBe("Middle");
    expect(left.map((f) => f.script.name)).toEqual(["Oldest"]);
  });

  it("keeps the left-over file when this window's own cannot be written", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, left } = backend([leftOver("Lost work", "recovery-7-a", 0)]);
    const plain = bridge.invoke.getMockImplementation()!;
    bridge.invoke.mockImplementation(async (command, args) => {
      if (command === "write_recovery_file") throw "Failed to write recovery file: disk full";
      return plain(command, args);
    });
    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(true);
    await startRecovery();
    expect(store().script.name).toBe("Lost work");
    expect(left.map((f) => f.id)).toEqual(["recovery-7-a"]);
    expect(errorTexts()).toEqual([
      "Unsaved changes cannot be kept for recovery: Failed to write recovery file: disk full\nSave the script to keep your work.",
    ]);
  });

  it("asks nothing when there is no recovery file", async () => {
    const bridge = installFakeBridge();
    await startRecovery();
    expect(bridge.dialogs.ask).not.toHaveBeenCalled();
  });

  it.each([
    [true, "restore_interrupted_save", ["Put back the content /w/big.json had before the save."]],
    [false, "discard_interrupted_save", []],
  ])("offers the old content of a save cut short: answering %s", async (answer, command, notes) => {
    const { bridge, calls } = backend(
      [],
      [{ id: "41-abcdefgh", path: "/w/big.json", saved_at, size: 12 }],
    );
    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(answer);
    await startRecovery();
    expect(bridge.dialogs.ask).toHaveBeenCalledWith(
      `Saving /w/big.json was cut short at ${when}. Put back the content the file had before?`,
    );
    expect(calls).toContainEqual([command, { id: "41-abcdefgh" }]);
    expect(noticeTexts()).toEqual(notes);
  });
});
