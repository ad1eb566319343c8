// How the recovery write, the undo history and the Code view grow with the script: each at
// 100, 1,000 and 10,000 steps, as time and memory per step. A figure per step that stays
// flat (or falls) from 1,000 to 10,000 steps grows no faster than the script. Run by
// bench/scaling.sh (Node with --expose-gc).
import type { AutomationScript } from "../src/catalog";
import type { RecoveryPart } from "../src/client";
import { readCode } from "../src/codeview/read";
import { renderScript } from "../src/codeview/render";
import { RecoveryUpload } from "../src/frame/recoveryUpload";
import { clearHistory, redo, undo } from "../src/store/history";
import { useScriptStore } from "../src/store/scriptStore";
import { editOfEveryKind, makeActions } from "./workload";

const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) throw new Error("run with node --expose-gc");

const SIZES = [100, 1_000, 10_000];

function heap(): number {
  for (let i = 0; i < 3; i++) gc!();
  return process.memoryUsage().heapUsed;
}

function openScript(count: number): AutomationScript {
  const store = useScriptStore.getState();
  store.openDocument({ ...store.script, actions: makeActions(count) }, "scaling.json");
  clearHistory();
  return useScriptStore.getState().script;
}

/** The processor time of this process in milliseconds: waiting for a busy machine's processors is not counted. */
function cpuNow(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

/**
 * The shortest time of `run` in milliseconds over enough runs for about 300 ms in all,
 * counted in processor time: on a machine others share, wall time would mostly count the
 * waits for a processor.
 */
async function fastest(run: () => unknown): Promise<number> {
  let best = Infinity;
  let spent = 0;
  for (let runs = 0; runs < 5 || (spent < 300 && runs < 300); runs++) {
    const start = cpuNow();
    await run();
    const time = cpuNow() - start;
    best = Math.min(best, time);
    spent += time;
  }
  return best;
}

interface Figure {
  what: string;
  unit: "ms" | "bytes";
  values: number[]; // one per size
}
const figures: Figure[] = [];
function record(what: string, unit: Figure["unit"], size: number, value: number) {
  let figure = figures.find((f) => f.what === what);
  if (!figure) figures.push((figure = { what, unit, values: [] }));
  figure.values[SIZES.indexOf(size)] = value;
}

// The backend's side of the bridge as the page sees it: each call's arguments become one
// JSON text, as the shell's bridge sends them.
class CountingClient {
  bytes = 0;
  async stageRecoveryParts(parts: RecoveryPart[]) {
    this.bytes += JSON.stringify({ parts }).length;
  }
  async writeRecoveryParts(
    script: AutomationScript,
    order: number[],
    parts: RecoveryPart[],
    path: string | null,
  ) {
    this.bytes += JSON.stringify({ script, order, parts, path }).length;
  }
  async removeRecoveryFile() {}
}

async function recoveryWrite(size: number) {
  const script = openScript(size);
  const client = new CountingClient();
  record(
    "recovery write, first (whole document)",
    "ms",
    size,
    await fastest(async () => {
      await new RecoveryUpload(client).writeRecoveryFile(script, null);
    }),
  );
  const before = heap();
  const upload = new RecoveryUpload(client);
  await upload.writeRecoveryFile(script, null);
  record("recovery write, what the page keeps of it", "bytes", size, heap() - before);
  // After one edit in the middle only its part travels.
  const store = useScriptStore.getState;
  let edit = 0;
  record(
    "recovery write after one edit",
    "ms",
    size,
    await fastest(async () => {
      const at = Math.floor(size / 2);
      store().updateAction(at, { ...store().script.actions[at]!, note: `edit ${edit++}` });
      await upload.writeRecoveryFile(store().script, null);
    }),
  );
  client.bytes = 0;
  store().updateAction(0, { ...store().script.actions[0]!, note: "last edit" });
  await upload.writeRecoveryFile(store().script, null);
  record("recovery write after one edit, bytes sent", "bytes", size, client.bytes);
}

async function undoHistory(size: number) {
  openScript(size);
  const loaded = heap();
  // 100 steps of every kind, spread over the list; the time is that of the fastest kind.
  const kinds = [0, 0, 0, 0, 0].map(() => Infinity);
  for (let i = 0; i < 100; i++) {
    const start = cpuNow();
    editOfEveryKind(i, size);
    kinds[i % 5] = Math.min(kinds[i % 5]!, cpuNow() - start);
  }
  record("undo history, one edit (slowest kind at its fastest)", "ms", size, Math.max(...kinds));
  record("undo history, memory of 100 steps", "bytes", size, heap() - loaded);
  record(
    "undo history, undo + redo",
    "ms",
    size,
    await fastest(() => {
      undo();
      redo();
    }),
  );
}

async function codeView(size: number) {
  const script = openScript(size);
  let text = "";
  record(
    "Code view, script to text",
    "ms",
    size,
    await fastest(() => (text = renderScript(script))),
  );
  record(
    "Code view, text to script",
    "ms",
    size,
    await fastest(() => readCode(text, Date.now(), script)),
  );
  record("Code view, text (UTF-16 bytes)", "bytes", size, text.length * 2);
}

// Once through at a middle size first, so that no figure carries the compiling of the code.
await recoveryWrite(1_000);
await undoHistory(1_000);
await codeView(1_000);
figures.length = 0;
for (const size of SIZES) {
  await recoveryWrite(size);
  await undoHistory(size);
  await codeView(size);
}

const perStep = (figure: Figure, i: number) => figure.values[i]! / SIZES[i]!;
const show = (figure: Figure, i: number) =>
  figure.unit === "ms"
    ? `${figure.values[i]!.toFixed(2)} ms = ${(perStep(figure, i) * 1000).toFixed(2)} us/step`
    : `${(figure.values[i]! / 1e3).toFixed(1)} KB = ${perStep(figure, i).toFixed(0)} B/step`;
console.log(
  "100 | 1,000 | 10,000 steps, with the figure per step; growth = per step at 10,000 / at 1,000.",
);
console.log(
  "Growth near 1 is linear in the script; one quadratic in it would show about 10. Up to 2 counts as",
);
console.log(
  "linear: caches and garbage collection cost more per step in a larger heap. The 100-step",
);
console.log(
  "figures carry fixed costs, and memory figures that small are within the collector's noise.",
);
for (const figure of figures) {
  const growth = perStep(figure, 2) / perStep(figure, 1);
  console.log(`${figure.what}:`);
  console.log(
    `  ${SIZES.map((_, i) => show(figure, i)).join(" | ")}; growth ${growth.toFixed(2)} ` +
      `(target: no faster than the script: ${growth <= 2 ? "holds" : "MISSED"})`,
  );
}
