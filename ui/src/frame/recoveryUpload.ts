// The recovery file's document goes to the backend in parts, runs of actions cut where the
// undo history cuts them, and a part the backend holds from the last write is named by its
// number instead of being sent again. Handing a 10,000-step document over as one text holds
// the page's thread for longer than a frame; after a small change, only the part it fell in
// travels. A large first write goes in several messages, the page free between them.
import type { AutomationScript } from "../catalog";
import type { RecoveryPart } from "../client";
import { backendClient } from "../client";
import type { Chunk } from "../store/historyCodec";
import { chunkActions } from "../store/historyCodec";

/** Actions per message at most: some tens of kilobytes of JSON, a millisecond or two. */
export const ACTIONS_PER_MESSAGE = 400;

type PartsClient = Pick<
  typeof backendClient,
  "stageRecoveryParts" | "writeRecoveryParts" | "removeRecoveryFile"
>;

export class RecoveryUpload {
  private readonly numbers = new WeakMap<Chunk, number>();
  private lastNumber = 0;
  private chunks: readonly Chunk[] = [];
  /** The parts the backend holds: those of the last write that succeeded. */
  private held = new Set<number>();

  constructor(private readonly client: PartsClient = backendClient) {}

  async writeRecoveryFile(script: AutomationScript, path: string | null): Promise<void> {
    this.chunks = chunkActions(script.actions, this.chunks);
    const order: number[] = [];
    const unsent: RecoveryPart[] = [];
    const queued = new Set<number>();
    for (const chunk of this.chunks) {
      let number = this.numbers.get(chunk);
      if (number === undefined) {
        number = ++this.lastNumber;
        this.numbers.set(chunk, number);
      }
      if (!this.held.has(number) && !queued.has(number)) {
        queued.add(number);
        unsent.push([number, chunk]);
      }
      order.push(number);
    }
    // What the backend holds is unknown until the write answers.
    this.held = new Set();
    const batches = inBatches(unsent);
    const last = batches.pop() ?? [];
    for (const batch of batches) await this.client.stageRecoveryParts(batch);
    await this.client.writeRecoveryParts({ ...script, actions: [] }, order, last, path);
    this.held = new Set(order);
  }

  async removeRecoveryFile(): Promise<void> {
    this.held = new Set();
    await this.client.removeRecoveryFile();
  }
}

/** The parts in order, grouped so that no group holds many more actions than a message should. */
function inBatches(parts: RecoveryPart[]): RecoveryPart[][] {
  const batches: RecoveryPart[][] = [];
  let batch: RecoveryPart[] = [];
  let size = 0;
  for (const part of parts) {
    if (batch.length > 0 && size + part[1].length > ACTIONS_PER_MESSAGE) {
      batches.push(batch);
      batch = [];
      size = 0;
    }
    batch.push(part);
    size += part[1].length;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}
