import { describe, expect, it } from "vitest";
import type { Action, AutomationScript } from "../catalog";
import { createAction } from "../catalog";
import type { RecoveryPart } from "../client";
import { ACTIONS_PER_MESSAGE, RecoveryUpload } from "./recoveryUpload";

/** Keeps parts as the backend does: staged or kept from the last write, all lost on a failure. */
function fakeBackend() {
  let parts = new Map<number, readonly Action[]>();
  const backend = {
    file: null as AutomationScript | null,
    messages: [] as number[],
    failNext: false,
    stageRecoveryParts: async (sent: RecoveryPart[]) => {
      backend.messages.push(sent.reduce((n, [, actions]) => n + actions.length, 0));
      for (const [number, actions] of sent) parts.set(number, actions);
    },
    writeRecoveryParts: async (script: AutomationScript, order: number[], sent: RecoveryPart[]) => {
      await backend.stageRecoveryParts(sent);
      const missing = order.find((number) => !parts.has(number));
      if (missing !== undefined || backend.failNext) {
        backend.failNext = false;
        parts = new Map();
        throw missing === undefined ? "disk full" : `part ${missing} was never sent`;
      }
      backend.file = { ...script, actions: order.flatMap((number) => [...parts.get(number)!]) };
      parts = new Map(order.map((number) => [number, parts.get(number)!]));
    },
    removeRecoveryFile: async () => {
      parts = new Map();
      backend.file = null;
    },
    /** Actions carried by the messages since the last call. */
    sent() {
      const total = backend.messages.reduce((a, b) => a + b, 0);
      const most = Math.max(0, ...backend.messages);
      backend.messages = [];
      return { total, most };
    },
  };
  return backend;
}

const STEPS = 2000;
const wait = (duration: number): Action => ({ ...createAction("wait"), duration });
const script = (actions: Action[]): AutomationScript => ({
  name: "Long",
  description: "",
  actions,
  created_at: "c",
  modified_at: "m",
  version: "1.0.0",
});

// Each change makes a new list that shares the untouched actions, as the store's operations do.
const changes: [string, (a: Action[]) => Action[]][] = [
  ["an edit in the middle", (a) => a.map((x, i) => (i === 1000 ? wait(-1) : x))],
  ["an insertion at the top", (a) => [wait(-2), ...a]],
  ["a deletion", (a) => a.filter((_, i) => i !== 700)],
  ["a far move", (a) => [...a.slice(1, 1500), a[0]!, ...a.slice(1500)]],
  ["an append", (a) => [...a, wait(-3)]],
  ["no change of the actions", (a) => a],
];

describe("recovery writes in parts", () => {
  it("send every action once at first, in messages of bounded size", async () => {
    const backend = fakeBackend();
    const upload = new RecoveryUpload(backend);
    const actions = Array.from({ length: STEPS }, (_, i) => wait(i));
    await upload.writeRecoveryFile(script(actions), "work.json");
    expect(backend.file).toEqual(script(actions));
    const { total, most } = backend.sent();
    expect(total).toBe(STEPS);
    expect(most).toBeLessThanOrEqual(ACTIONS_PER_MESSAGE);
  });

  it.each(changes)("after %s send only the parts it touched", async (_, change) => {
    const backend = fakeBackend();
    const upload = new RecoveryUpload(backend);
    const before = Array.from({ length: STEPS }, (_, i) => wait(i));
    await upload.writeRecoveryFile(script(before), null);
    backend.sent();
    const after = change(before);
    await upload.writeRecoveryFile({ ...script(after), name: "Renamed" }, null);
    expect(backend.file).toEqual({ ...script(after), name: "Renamed" });
    expect(backend.sent().total).toBeLessThan(STEPS / 10);
  });

  it("send everything again after a failed write or a removal", async () => {
    const backend = fakeBackend();
    const upload = new RecoveryUpload(backend);
    const actions = Array.from({ length: STEPS }, (_, i) => wait(i));
    await upload.writeRecoveryFile(script(actions), null);
    backend.failNext = true;
    await expect(upload.writeRecoveryFile(script(actions.slice(1)), null)).rejects.toBe(
      "disk full",
    );
    backend.sent();
    await upload.writeRecoveryFile(script(actions.slice(2)), null);
    expect(backend.file).toEqual(script(actions.slice(2)));
    expect(backend.sent().total).toBe(STEPS - 2);

    await upload.removeRecoveryFile();
    await upload.writeRecoveryFile(script(actions), null);
    expect(backend.file).toEqual(script(actions));
    expect(backend.sent().total).toBe(STEPS);
  });
});
