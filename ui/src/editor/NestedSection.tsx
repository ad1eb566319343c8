// The nested actions of a loop inside the editor dialog: rows with a small inline editor each,
// and quick-add buttons. Every change goes to the dialog's working copy, never to the document.
import { useState } from "react";
import { Plus, Trash2 } from "lucide-react";
import type { Action } from "../catalog";
import { actionName, actionSummary, createAction } from "../catalog";
import { actionIcon } from "../icons";
import { ActionFields, EditPanel } from "../shared/FieldRow";
import { appendNested, nestedActions, removeNested, replaceNested } from "../shared/nested";
import { GHOST_BUTTON, NESTED_INPUT, NESTED_LABEL } from "./styles";

const QUICK_ADD = [
  { id: "click", label: "Click", colour: "bg-blue-600 hover:bg-blue-700" },
  { id: "keypress", label: "Key Press", colour: "bg-purple-600 hover:bg-purple-700" },
  { id: "typetext", label: "Type Text", colour: "bg-green-600 hover:bg-green-700" },
  { id: "wait", label: "Wait", colour: "bg-orange-600 hover:bg-orange-700" },
] as const;

function NestedEditor({
  action,
  onChange,
  onDone,
}: {
  action: Action;
  onChange(action: Action): void;
  onDone(): void;
}) {
  return (
    <EditPanel
      action={action}
      testId="dialog-nested-editor"
      className="mt-2 flex flex-col gap-3 rounded border border-zinc-600 bg-zinc-800/30 p-3"
      doneClassName={`${GHOST_BUTTON} h-7 px-2 text-xs`}
      onDone={onDone}
    >
      <ActionFields
        action={action}
        onChange={onChange}
        className={NESTED_INPUT}
        rows={3}
        rowClassName="flex flex-col gap-1"
        labelClassName={NESTED_LABEL}
      />
    </EditPanel>
  );
}

function NestedRow({
  action,
  open,
  onToggle,
  onDelete,
}: {
  action: Action;
  open: boolean;
  onToggle(): void;
  onDelete(): void;
}) {
  return (
    <div className="flex items-center gap-2 rounded border border-zinc-700 bg-zinc-900/50 p-2">
      <span className="shrink-0">{actionIcon(action)}</span>
      <div className="min-w-0 flex-1">
        <div className="truncate text-xs font-medium text-zinc-200">{actionName(action)}</div>
        <div className="truncate text-[11px] text-zinc-400" data-testid="dialog-nested-summary">
          {actionSummary(action)}
        </div>
      </div>
      <button
        type="button"
        aria-pressed={open}
        className={`h-6 shrink-0 rounded px-2 text-xs ${
          open ? "bg-blue-600 text-white hover:bg-blue-700" : "bg-zinc-700/50 text-zinc-300"
        }`}
        onClick={onToggle}
      >
        Edit
      </button>
      <button
        type="button"
        title="Delete action"
        aria-label="Delete action"
        className="flex h-6 w-6 shrink-0 items-center justify-center rounded text-zinc-300 hover:bg-red-600/50"
        onClick={onDelete}
      >
        <Trash2 size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

export function NestedSection({
  action,
  update,
}: {
  action: Action;
  /** Applies a change to the working copy as it stands when the change is made. */
  update(change: (action: Action) => Action): void;
}) {
  const [openEditor, setOpenEditor] = useState<number | null>(null);
  const nested = nestedActions(action);

  const remove = (index: number) => {
    update((parent) => removeNested(parent, index));
    if (openEditor === index) setOpenEditor(null);
  };

  return (
    <div className="flex flex-col gap-2" data-testid="dialog-nested-section">
      <div className="text-sm font-medium text-zinc-300">Actions in Loop ({nested.length})</div>
      {nested.length === 0 ? (
        <p className="py-4 text-center text-xs text-zinc-500">No actions in loop yet</p>
      ) : (
        <ol className="flex flex-col gap-2">
          {nested.map((child, index) => (
            <li key={index}>
              <NestedRow
                action={child}
                open={openEditor === index}
                onToggle={() => setOpenEditor(openEditor === index ? null : index)}
                onDelete={() => remove(index)}
              />
              {openEditor === index && (
                <NestedEditor
                  action={child}
                  onChange={(next) => update((parent) => replaceNested(parent, index, next))}
                  onDone={() => setOpenEditor(null)}
                />
              )}
            </li>
          ))}
        </ol>
      )}
      <div className="flex flex-wrap gap-2">
        {QUICK_ADD.map(({ id, label, colour }) => (
          <button
            key={id}
            type="button"
            className={`flex items-center gap-1 rounded px-3 py-1.5 text-xs ${colour}`}
            onClick={() => update((parent) => appendNested(parent, createAction(id)))}
          >
            <Plus size={14} aria-hidden="true" /> {label}
          </button>
        ))}
      </div>
    </div>
  );
}
