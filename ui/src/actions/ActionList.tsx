import { memo } from "react";
import { useDroppable } from "@dnd-kit/core";
import { Film } from "lucide-react";
import type { Action } from "../catalog";
import { actionSummary } from "../catalog";
import { actionIcon } from "../icons";
import { stepCount } from "../frame/Toolbar";
import { useScriptStore } from "../store/scriptStore";
import { SCRIPT_CANVAS_ID } from "./dropRules";

/** One row per action; unchanged actions keep their identity, so their rows are skipped. */
const ActionRow = memo(function ActionRow({ action, index }: { action: Action; index: number }) {
  return (
    <li
      data-testid="action-card"
      className="flex items-center gap-1.5 rounded border border-zinc-700 bg-zinc-800/50 px-2.5 py-2"
    >
      <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-zinc-700 text-[10px] font-semibold text-white">
        {index + 1}
      </span>
      {actionIcon(action)}
      <div className="min-w-0 flex-1">
        <div className="text-xs font-medium text-zinc-200">{action.type}</div>
        <div className="truncate text-[11px] text-zinc-400">{actionSummary(action)}</div>
      </div>
    </li>
  );
});

/**
 * The middle panel of the Builder view: the script's top-level actions, and the drop target
 * for new actions dragged from the palette.
 */
export function ActionList() {
  const actions = useScriptStore((store) => store.script.actions);
  const { setNodeRef } = useDroppable({ id: SCRIPT_CANVAS_ID });

  if (actions.length === 0) {
    return (
      <div
        ref={setNodeRef}
        data-testid="script-canvas"
        className="flex h-full flex-col items-center justify-center rounded-lg border-2 border-dashed border-zinc-800 px-6 py-8"
      >
        <Film size={64} strokeWidth={1.5} className="text-zinc-500" aria-hidden="true" />
        <p className="mt-4 text-sm font-medium text-zinc-300">No Actions</p>
        <p className="mt-1 text-xs text-zinc-500">Drag actions or start recording</p>
      </div>
    );
  }

  return (
    <div ref={setNodeRef} data-testid="script-canvas" className="flex h-full flex-col">
      <div className="flex items-center justify-between border-b border-zinc-800 px-2.5 py-2">
        <h2 className="text-xs font-semibold tracking-wide text-zinc-400 uppercase">Sequence</h2>
        <span className="text-[11px] text-zinc-500">{stepCount(actions.length)}</span>
      </div>
      <ol className="flex flex-1 flex-col gap-1 overflow-x-hidden overflow-y-auto p-1.5">
        {actions.map((action, index) => (
          <ActionRow key={index} action={action} index={index} />
        ))}
      </ol>
    </div>
  );
}
