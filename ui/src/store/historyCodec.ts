// The compact form in which the undo history keeps a document.
//
// Every store operation builds a new top-level list that shares the untouched actions, but
// the list itself is one pointer per action: a hundred past versions of a 10,000-step script
// would hold a million pointers, several times the document itself. The history therefore
// keeps the list cut into chunks, and versions share every chunk that an edit did not touch.
//
// Chunk ends are chosen by the actions themselves (a hash of an identity number given to each
// action object), not by position: an insertion or a deletion changes only the chunk it falls
// in, and every chunk after it still lines up with the previous version's and is shared.
import type { Action, AutomationScript } from "../catalog";

export type Chunk = readonly Action[];

/** One version of the document as the history keeps it. */
export class HistoryEntry {
  constructor(
    /** The document's members other than the actions. */
    readonly meta: Readonly<Omit<AutomationScript, "actions">>,
    readonly chunks: readonly Chunk[],
    /** The file this version belongs to, and the revision of it that is on disk there. */
    readonly filePath: string | null,
    readonly savedRevision: number,
    readonly revision: number,
  ) {}

  withFile(filePath: string | null, savedRevision: number): HistoryEntry {
    return new HistoryEntry(this.meta, this.chunks, filePath, savedRevision, this.revision);
  }
}

// A chunk ends after an action whose hash has its top five bits clear: 32 actions on average.
const BOUNDARY_SHIFT = 27;
// A bound on a chunk's length, for the unlikely run of actions without a boundary.
const MAX_CHUNK = 256;

const identities = new WeakMap<object, number>();
let nextIdentity = 1;

function endsChunk(action: Action): boolean {
  if (typeof action !== "object" || action === null) return false;
  let id = identities.get(action);
  if (id === undefined) {
    id = nextIdentity++;
    identities.set(action, id);
  }
  // Fibonacci hashing spreads consecutive identity numbers over the whole range.
  return Math.imul(id, 0x9e3779b1) >>> BOUNDARY_SHIFT === 0;
}

function sameRun(chunk: Chunk, actions: readonly Action[], start: number, end: number): boolean {
  if (chunk.length !== end - start) return false;
  for (let i = 0; i < chunk.length; i++) if (chunk[i] !== actions[start + i]) return false;
  return true;
}

/**
 * The actions cut into chunks; a chunk equal, action for action, to one of `previous` is
 * that very chunk, so versions share their memory.
 */
export function chunkActions(actions: readonly Action[], previous: readonly Chunk[] = []): Chunk[] {
  const byFirst = new Map<Action, Chunk>();
  for (const chunk of previous) if (chunk.length > 0) byFirst.set(chunk[0] as Action, chunk);
  const chunks: Chunk[] = [];
  let start = 0;
  for (let i = 0; i < actions.length; i++) {
    const action = actions[i] as Action;
    const end = i + 1;
    if (!endsChunk(action) && end - start < MAX_CHUNK && end < actions.length) continue;
    const known = byFirst.get(actions[start] as Action);
    chunks.push(known && sameRun(known, actions, start, end) ? known : actions.slice(start, end));
    start = end;
  }
  return chunks;
}

export function joinChunks(chunks: readonly Chunk[]): Action[] {
  let length = 0;
  for (const chunk of chunks) length += chunk.length;
  const actions = new Array<Action>(length);
  let at = 0;
  for (const chunk of chunks) for (const action of chunk) actions[at++] = action;
  return actions;
}

export function encodeScript(
  script: AutomationScript,
  file: { filePath: string | null; savedRevision: number; revision: number },
  previous?: HistoryEntry,
): HistoryEntry {
  const { actions, ...meta } = script;
  const chunks = chunkActions(actions, previous?.chunks);
  return new HistoryEntry(meta, chunks, file.filePath, file.savedRevision, file.revision);
}

export function decodeScript(entry: HistoryEntry): AutomationScript {
  return { ...entry.meta, actions: joinChunks(entry.chunks) } as AutomationScript;
}
