import { Code, LayoutGrid } from "lucide-react";
import { buttonClass } from "../button";
import type { ViewName } from "../store/frameStore";
import { useFrameStore } from "../store/frameStore";

const VIEWS = [
  { view: "builder", label: "Builder", icon: LayoutGrid },
  { view: "code", label: "Code", icon: Code },
] as const satisfies readonly { view: ViewName; label: string; icon: unknown }[];

export function ViewSwitch() {
  const current = useFrameStore((store) => store.view);
  const setView = useFrameStore((store) => store.setView);
  return (
    <div className="flex rounded-md border border-zinc-800 bg-zinc-900 p-0.5" role="tablist">
      {VIEWS.map(({ view, label, icon: Icon }) => (
        <button
          key={view}
          type="button"
          role="tab"
          aria-selected={current === view}
          className={buttonClass(current === view ? "primary" : "ghost", "gap-1 text-xs")}
          onClick={() => setView(view)}
        >
          <Icon size={12} aria-hidden="true" />
          {label}
        </button>
      ))}
    </div>
  );
}
