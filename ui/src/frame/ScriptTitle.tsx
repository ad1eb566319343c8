// The script's name and description in the header, each edited in place: Enter or leaving
// the field stores the text in the document, Escape puts the old text back. Beside the name:
// the unsaved mark and the name of the script's file.
import { useRef, useState } from "react";
import type { KeyboardEvent } from "react";
import { hasUnsavedChanges, useScriptStore } from "../store/scriptStore";
import { baseName } from "./fileCommands";

const FIELD =
  "rounded border border-transparent bg-transparent px-1 text-[10px] leading-none " +
  "hover:border-zinc-700 focus:border-blue-500 focus:bg-zinc-800 focus:outline-none";

/**
 * A text the user edits in place. `draft` is null while the text is not being edited, so
 * the field follows the document (an undo, an opened file) until the user types.
 */
function useDraft(value: string, commit: (text: string) => void) {
  const [draft, setDraftState] = useState<string | null>(null);
  // The draft as the blur that ends the edit sees it, whatever React has drawn by then.
  const pending = useRef<string | null>(null);
  const setDraft = (text: string | null) => {
    pending.current = text;
    setDraftState(text);
  };
  const finish = () => {
    const text = pending.current;
    setDraft(null);
    if (text !== null) commit(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
    if (event.key === "Escape") {
      event.preventDefault();
      setDraft(null); // leaving now stores nothing
      event.currentTarget.blur();
    }
  };
  return { text: draft ?? value, setDraft, finish, onKeyDown };
}

function ScriptName() {
  const name = useScriptStore((store) => store.script.name);
  const [editing, setEditing] = useState(false);
  const draft = useDraft(name, (text) => {
    // A script needs a name; an empty one keeps the old.
    const trimmed = text.trim();
    if (trimmed !== "") useScriptStore.getState().setName(trimmed);
  });
  if (!editing) {
    return (
      <button
        type="button"
        title="Rename the script"
        className="max-w-64 cursor-text truncate rounded px-1 text-left text-[10px] leading-none text-zinc-400 hover:bg-zinc-800"
        data-testid="script-name"
        onClick={() => setEditing(true)}
      >
        {name}
      </button>
    );
  }
  return (
    <input
      autoFocus
      aria-label="Script name"
      className={`${FIELD} w-48 text-zinc-200`}
      value={draft.text}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => draft.setDraft(event.target.value)}
      onKeyDown={draft.onKeyDown}
      onBlur={() => {
        draft.finish();
        setEditing(false);
      }}
    />
  );
}

function ScriptDescription() {
  const description = useScriptStore((store) => store.script.description);
  const draft = useDraft(description, (text) => useScriptStore.getState().setDescription(text));
  return (
    <input
      aria-label="Script description"
      placeholder="Add a description"
      title={description}
      className={`${FIELD} w-56 text-zinc-500 placeholder:text-zinc-600 focus:text-zinc-200`}
      value={draft.text}
      onChange={(event) => draft.setDraft(event.target.value)}
      onKeyDown={draft.onKeyDown}
      onBlur={draft.finish}
    />
  );
}

export function ScriptTitle() {
  const unsaved = useScriptStore(hasUnsavedChanges);
  const filePath = useScriptStore((store) => store.filePath);
  return (
    <div className="flex items-center gap-1">
      <ScriptName />
      {unsaved && (
        <span
          className="text-[10px] leading-none text-amber-400"
          title="Unsaved changes"
          aria-label="Unsaved changes"
          data-testid="unsaved-mark"
        >
          ●
        </span>
      )}
      {filePath !== null && (
        <span
          className="max-w-48 truncate text-[10px] leading-none text-zinc-500"
          title={filePath}
          data-testid="script-file"
        >
          {baseName(filePath)}
        </span>
      )}
      <ScriptDescription />
    </div>
  );
}
