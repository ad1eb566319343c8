import { useEffect } from "react";
import { ActionList } from "../actions/ActionList";
import { CodeView } from "../codeview/CodeView";
import { EditorDialog } from "../editor/EditorDialog";
import { ErrorDialog } from "../feedback/ErrorDialog";
import { Notices } from "../feedback/Notices";
import { TooltipLayer } from "../feedback/TooltipLayer";
import { Palette } from "../palette/Palette";
import { PreviewPanel } from "../preview/PreviewPanel";
import { BuilderDnd } from "../actions/BuilderDnd";
import { useEditorShortcuts } from "./editorShortcuts";
import type { ViewName } from "../store/frameStore";
import { useFrameStore } from "../store/frameStore";
import { Header } from "./Header";
import { PanelFrame } from "./PanelFrame";
import { Toolbar } from "./Toolbar";
import { ViewSwitch } from "./ViewSwitch";

/** The three panels of one view; built afresh on every view switch. */
function Workspace({ view }: { view: ViewName }) {
  const previewCollapsed = useFrameStore((store) => store.previewCollapsed);
  const right = <PreviewPanel />;
  if (view === "code") {
    return (
      <PanelFrame
        left={<Palette draggable={false} />}
        middle={<CodeView />}
        right={right}
        rightCollapsed={previewCollapsed}
      />
    );
  }
  return (
    <BuilderDnd>
      <PanelFrame
        left={<Palette draggable />}
        middle={<ActionList />}
        right={right}
        rightCollapsed={previewCollapsed}
      />
    </BuilderDnd>
  );
}

export function App() {
  const view = useFrameStore((store) => store.view);
  useEditorShortcuts();
  useEffect(() => {
    // The window's first commit, for the first-paint figure of the benchmarks.
    performance.mark("velunda:first-commit");
  }, []);
  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-zinc-950">
      <Header />
      <main className="flex min-h-0 flex-1 flex-col gap-2 p-2">
        <div className="flex items-center justify-between gap-2">
          <Toolbar />
          <ViewSwitch />
        </div>
        <Workspace key={view} view={view} />
      </main>
      <EditorDialog />
      <Notices />
      <ErrorDialog />
      <TooltipLayer />
    </div>
  );
}
