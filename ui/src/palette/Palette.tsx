import type { KeyboardEvent } from "react";
import { useState } from "react";
import { useDraggable } from "@dnd-kit/core";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { Operation } from "../catalog";
import { createAction, operations } from "../catalog";
import { useScriptStore } from "../store/scriptStore";
import type { PaletteDragData } from "../shared/paletteGroups";
import { entryIcon, paletteDragId, paletteGroups } from "../shared/paletteGroups";

const ENTRY_CLASS =
  "flex w-full items-center gap-2 rounded border px-2 py-1.5 text-left select-none " +
  "cursor-grab active:cursor-grabbing border-zinc-700 bg-zinc-800/50 " +
  "hover:border-blue-500/50 hover:bg-zinc-800";

function appendNew(operationId: string): void {
  useScriptStore.getState().addAction(createAction(operationId));
}

/** Enter and Space on a focused entry add its action, as a double-click does. */
function addOnKey(operationId: string, event: KeyboardEvent<HTMLElement>): void {
  if ((event.key !== "Enter" && event.key !== " ") || event.repeat) return;
  event.preventDefault(); // Space would scroll the palette
  appendNew(operationId);
}

function EntryContent({ operation }: { operation: Operation }) {
  return (
    <>
      <span className="flex shrink-0 items-center justify-center rounded bg-zinc-700 p-1">
        {entryIcon(operation)}
      </span>
      <span className="truncate text-xs font-medium text-zinc-200">{operation.name}</span>
    </>
  );
}

function DraggableEntry({ operation }: { operation: Operation }) {
  const data: PaletteDragData = { type: "palette-action", operationId: operation.id };
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({
    id: paletteDragId(operation.id),
    data,
  });
  return (
    <div
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      className={`${ENTRY_CLASS} ${isDragging ? "opacity-50" : ""}`}
      data-testid={`palette-entry-${operation.id}`}
      onDoubleClick={() => appendNew(operation.id)}
      onKeyDown={(event) => {
        listeners?.onKeyDown?.(event);
        addOnKey(operation.id, event);
      }}
    >
      <EntryContent operation={operation} />
    </div>
  );
}

function PlainEntry({ operation }: { operation: Operation }) {
  return (
    <div
      role="button"
      tabIndex={0}
      className={ENTRY_CLASS}
      data-testid={`palette-entry-${operation.id}`}
      onDoubleClick={() => appendNew(operation.id)}
      onKeyDown={(event) => addOnKey(operation.id, event)}
    >
      <EntryContent operation={operation} />
    </div>
  );
}

/**
 * The left panel: every catalog operation in collapsible groups. Entries are drag sources
 * only when the palette sits inside the Builder view's drag-and-drop area.
 */
export function Palette({ draggable }: { draggable: boolean }) {
  const groups = paletteGroups(operations);
  const [closed, setClosed] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = (category: string) =>
    setClosed((old) => {
      const next = new Set(old);
      if (!next.delete(category)) next.add(category);
      return next;
    });
  const Entry = draggable ? DraggableEntry : PlainEntry;

  return (
    <div className="flex h-full flex-col">
      <div className="border-b border-zinc-800 px-2.5 py-2">
        <h2 className="text-xs font-semibold tracking-wide text-zinc-400 uppercase">Actions</h2>
      </div>
      {/* A size container: the group names scale with the width left beside the scroll bar. */}
      <div className="@container flex-1 overflow-y-auto px-1 py-1.5">
        <div className="flex flex-col gap-1">
          {groups.map((group) => {
            const open = !closed.has(group.category);
            const Chevron = open ? ChevronDown : ChevronRight;
            return (
              <section key={group.category} data-testid={`palette-group-${group.category}`}>
                <button
                  type="button"
                  className="flex w-full items-center gap-0.5 rounded px-1 py-1.5 hover:bg-zinc-800/50"
                  aria-expanded={open}
                  onClick={() => toggle(group.category)}
                >
                  <Chevron size={14} className="shrink-0 text-zinc-400" aria-hidden="true" />
                  {/* Whole on one line at the default width, scroll bar shown or not; a narrower
                      panel shrinks the name down to 9 px, then wraps it between words (the
                      count goes along in the same line of text), and never cuts it. */}
                  <span className="min-w-0 text-left text-[length:clamp(9px,calc(100cqi/15),11px)] leading-tight font-semibold tracking-normal break-words text-zinc-400 uppercase">
                    {group.label}
                    <wbr />
                    <span className="ml-1 text-[10px] font-normal whitespace-nowrap text-zinc-600">
                      ({group.operations.length})
                    </span>
                  </span>
                </button>
                {open && (
                  <div className="mt-0.5 ml-1 flex flex-col gap-0.5">
                    {group.operations.map((operation) => (
                      <Entry key={operation.id} operation={operation} />
                    ))}
                  </div>
                )}
              </section>
            );
          })}
        </div>
      </div>
    </div>
  );
}
