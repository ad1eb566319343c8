import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAction } from "../catalog";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { deferred, installFakeBridge } from "../test/fakeBridge";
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

describe("restoring at start", () => {
  const found = {
    script: { ...store().script, name: "Lost work", actions: [{ type: "wait", duration: 3 }] },
    path: "/w/lost.json",
    saved_at: Date.UTC(2026, 0, 2, 3, 4, 5),
  };

  it.each([
    [true, "Lost work", true],
    [false, "Untitled Script", false],
  ])("answering %s", async (answer, name, unsaved) => {
    const bridge = installFakeBridge((command) =>
      command === "read_recovery_file" ? found : null,
    );
    vi.mocked(bridge.dialogs.ask).mockResolvedValueOnce(answer);
    await startRecovery();
    expect(bridge.dialogs.ask).toHaveBeenCalledWith(
      `Restore the unsaved script from ${new Date(found.saved_at).toLocaleString()}?`,
    );
    expect(store().script.name).toBe(name);
    expect(hasUnsavedChanges(store())).toBe(unsaved);
    if (answer) expect(store().filePath).toBe("/w/lost.json");
  });

  it("asks nothing when there is no recovery file", async () => {
    const bridge = installFakeBridge();
    await startRecovery();
    expect(bridge.dialogs.ask).not.toHaveBeenCalled();
  });
});
