// The document store: the script being edited, the one-slot action clipboard, the file the
// script belongs to and whether it has unsaved changes. Views read from it with the hook and
// change it only through the named operations below. Its history (undo and redo) keeps the
// document and its file, never the clipboard.
import type { StateCreator, StoreMutatorIdentifier } from "zustand";
import { create } from "zustand";
import { temporal } from "zundo";
import type { Action, AutomationScript } from "../catalog";
import { isoNow } from "../catalog";
import { decodeScript, encodeScript, HistoryEntry } from "./historyCodec";
import { setRecordingGroup, startsStep, watchTyping } from "./historyGroups";
import * as ops from "./operations";
import type { EditorState } from "./operations";

export interface DocumentFile {
  /** The file the script was opened from or last saved to; null for a script never saved. */
  filePath: string | null;
  /** Changes with every change of the document; undo brings an earlier value back. */
  revision: number;
  /** The revision last opened, saved or started empty: unsaved changes while they differ. */
  savedRevision: number;
}

export interface ScriptStore extends EditorState, DocumentFile {
  setScript(script: AutomationScript): void;
  addAction(action: Action): void;
  /** Inserts at `index`; an index outside the list appends. */
  insertAction(index: number, action: Action): void;
  removeAction(index: number): void;
  updateAction(index: number, action: Action): void;
  clearActions(): void;
  reorderActions(from: number, to: number): void;
  copyAction(index: number): void;
  pasteAction(index?: number): void;
  duplicateAction(index: number): void;
  replaceEditedAction(target: ops.EditTarget, edited: Action): void;
  setName(name: string): void;
  setDescription(description: string): void;
  /** Puts a document read from `path` in place, with nothing unsaved. */
  openDocument(script: AutomationScript, path: string): void;
  /** Notes that the document of `revision` is now on disk at `path`. */
  markSaved(revision: number, path: string): void;
  /** Puts back a document that was never saved (crash recovery): it stays unsaved. */
  restoreDocument(script: AutomationScript, path: string | null): void;
}

type StoreFields = EditorState & DocumentFile;

let lastRevision = 0;
const nextRevision = () => ++lastRevision;

export function initialEditorState(): StoreFields {
  const revision = nextRevision();
  return {
    script: ops.initialScript(isoNow()),
    clipboard: null,
    filePath: null,
    revision,
    savedRevision: revision,
  };
}

// The history's compact form of each version, made once per document value: the state before
// a change is the one after the previous change, so only the new version is encoded.
const encoded = new WeakMap<AutomationScript, HistoryEntry>();
let lastEncoded: HistoryEntry | undefined;

function toEntry(state: StoreFields): HistoryEntry {
  let entry = encoded.get(state.script);
  if (entry === undefined || entry.revision !== state.revision) {
    entry = encodeScript(state.script, state, lastEncoded);
    encoded.set(state.script, entry);
    lastEncoded = entry;
  } else if (entry.filePath !== state.filePath || entry.savedRevision !== state.savedRevision) {
    entry = entry.withFile(state.filePath, state.savedRevision);
  }
  return entry;
}

function fromEntry(entry: HistoryEntry): Partial<StoreFields> {
  const script = decodeScript(entry);
  encoded.set(script, entry);
  const { filePath, savedRevision, revision } = entry;
  return { script, filePath, savedRevision, revision };
}

/** Lets undo and redo hand the store a history entry, which goes in as the document it holds. */
function decodingEntries<S, Mcs extends [StoreMutatorIdentifier, unknown][]>(
  creator: StateCreator<S, [], Mcs>,
): StateCreator<S, [], Mcs> {
  return ((set: (partial: unknown, replace?: boolean) => void, get: unknown, api: unknown) =>
    (creator as (...args: unknown[]) => S)(
      (partial: unknown, replace?: boolean) =>
        set(partial instanceof HistoryEntry ? fromEntry(partial) : partial, replace),
      get,
      api,
    )) as unknown as StateCreator<S, [], Mcs>;
}

/** How many steps undo can go back. */
export const HISTORY_LIMIT = 200;

export const useScriptStore = create<ScriptStore>()(
  decodingEntries(
    temporal(
      (set, get) => {
        // Runs one pure operation against the current state; an operation that returns the
        // same state object changed nothing, and the store then notifies nobody.
        const apply = (step: (state: EditorState) => EditorState) =>
          set((store) => {
            const current: EditorState = { script: store.script, clipboard: store.clipboard };
            const next = step(current);
            if (next === current) return store;
            return next.script === store.script ? next : { ...next, revision: nextRevision() };
          });
        return {
          ...initialEditorState(),
          setScript: (script) => apply((s) => ops.setScript(s, script)),
          addAction: (action) => apply((s) => ops.addAction(s, action, isoNow())),
          insertAction: (index, action) =>
            apply((s) => ops.insertAction(s, index, action, isoNow())),
          removeAction: (index) => apply((s) => ops.removeAction(s, index, isoNow())),
          updateAction: (index, action) =>
            apply((s) => ops.updateAction(s, index, action, isoNow())),
          clearActions: () => apply((s) => ops.clearActions(s, isoNow())),
          reorderActions: (from, to) => apply((s) => ops.reorderActions(s, from, to, isoNow())),
          copyAction: (index) => apply((s) => ops.copyAction(s, index)),
          pasteAction: (index) => apply((s) => ops.pasteAction(s, index, isoNow())),
          duplicateAction: (index) => apply((s) => ops.duplicateAction(s, index, isoNow())),
          replaceEditedAction: (target, edited) =>
            apply((s) => ops.replaceEditedAction(s, target, edited, isoNow())),
          setName: (name) => apply((s) => ops.setName(s, name, isoNow())),
          setDescription: (text) => apply((s) => ops.setDescription(s, text, isoNow())),
          openDocument: (script, path) => {
            const revision = nextRevision();
            set({ script, filePath: path, revision, savedRevision: revision });
          },
          markSaved: (revision, path) => {
            const before = get().filePath;
            set({ savedRevision: revision, filePath: path });
            // The versions that belonged to the file move along with it: after an undo the
            // page still knows which file it works on and which version that file holds.
            const move = (entries: Partial<HistoryEntry>[]) =>
              entries.map((e) =>
                e instanceof HistoryEntry && e.filePath === before ? e.withFile(path, revision) : e,
              );
            const history = useScriptStore.temporal;
            const { pastStates, futureStates } = history.getState();
            history.setState({ pastStates: move(pastStates), futureStates: move(futureStates) });
          },
          restoreDocument: (script, path) =>
            set({ script, filePath: path, revision: nextRevision() }),
        };
      },
      {
        partialize: (state) => toEntry(state),
        equality: (past, current) => past.revision === current.revision,
        // zundo hands over its own recorder, typed as a plain setState though it takes the
        // past and current states and the delta.
        handleSet: (record) => (past, replace, current, delta) => {
          if (startsStep()) (record as (...args: unknown[]) => void)(past, replace, current, delta);
        },
        limit: HISTORY_LIMIT,
      },
    ),
  ),
);

/** Whether the document differs from the one last opened, saved or started with. */
export function hasUnsavedChanges(state: DocumentFile): boolean {
  return state.revision !== state.savedRevision;
}

interface RecordingStore {
  isRecording: boolean;
  setRecording(value: boolean): void;
}

interface PlayingStore {
  isPlaying: boolean;
  setPlaying(value: boolean): void;
}

export const useRecordingStore = create<RecordingStore>()((set) => ({
  isRecording: false,
  setRecording: (isRecording) => set({ isRecording }),
}));

export const usePlayingStore = create<PlayingStore>()((set) => ({
  isPlaying: false,
  setPlaying: (isPlaying) => set({ isPlaying }),
}));

// A whole recording is one step of the history.
useRecordingStore.subscribe((state, previous) => {
  if (state.isRecording !== previous.isRecording) setRecordingGroup(state.isRecording);
});
if (typeof window !== "undefined") watchTyping(window);
