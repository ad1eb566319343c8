import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./frame/App";
import "./index.css";

// Start of the page's own script, for the first-paint figure of the benchmarks.
performance.mark("velunda:script-start");

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
