import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { hasShell, setCloseGuard } from "./client";
import { App } from "./frame/App";
import { confirmUnsavedChanges } from "./frame/fileCommands";
import { startRecovery } from "./frame/recovery";
import "./index.css";

// Start of the page's own script, for the first-paint figure of the benchmarks.
performance.mark("velunda:script-start");

const root = document.getElementById("root");
if (root) {
  // The first draw happens before this module finishes, so the window is complete by the
  // time the document's load event fires, and nothing waits on a half-drawn page.
  const reactRoot = createRoot(root);
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}

if (hasShell()) {
  // Closing the window with unsaved changes asks first; with nothing unsaved it just closes.
  setCloseGuard(() => confirmUnsavedChanges("closing"));
  void startRecovery();
}
