import type { LucideIcon } from "lucide-react";
import { FileCode, FolderOpen, Hourglass, Save } from "lucide-react";
import { useBusyStore } from "./busy";
import { buttonClass } from "../button";
import { exportPython, openScript, saveScriptAs } from "./fileCommands";
import { ScriptTitle } from "./ScriptTitle";

function HeaderButton({
  icon: Icon,
  label,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={buttonClass("ghost", "gap-1.5 text-xs text-zinc-200")}
      onClick={onClick}
    >
      <Icon size={14} strokeWidth={2.5} aria-hidden="true" />
      {label}
    </button>
  );
}

/** What a file command has under way, with a still hourglass (an animation would repaint
 * every frame, costly without a GPU); nothing while idle. */
function BusyNote() {
  const task = useBusyStore((store) => store.tasks.at(-1));
  if (task === undefined) return null;
  return (
    <span role="status" className="mr-2 flex items-center gap-1.5 text-xs text-zinc-400">
      <Hourglass size={14} aria-hidden="true" />
      {task}
    </span>
  );
}

export function Header() {
  return (
    <header className="flex items-center justify-between border-b border-zinc-800 bg-zinc-900 px-3 py-1.5">
      <div className="flex items-center gap-2">
        <div className="flex h-7 w-7 items-center justify-center rounded-md bg-gradient-to-br from-blue-600 to-purple-600 text-sm font-bold text-white">
          V
        </div>
        <div className="flex flex-col">
          <h1 className="text-sm font-bold text-zinc-100">Velunda</h1>
          <ScriptTitle />
        </div>
      </div>
      <div className="flex items-center gap-1">
        <BusyNote />
        <HeaderButton icon={FolderOpen} label="Open" onClick={() => void openScript()} />
        <HeaderButton icon={Save} label="Save" onClick={() => void saveScriptAs()} />
        <HeaderButton icon={FileCode} label="Export" onClick={() => void exportPython()} />
      </div>
    </header>
  );
}
