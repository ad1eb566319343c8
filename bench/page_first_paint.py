#!/usr/bin/env python3
"""Time from the page's first script to its first paint in the real window, under Xvfb.

Starts the application a few times through WebKitWebDriver (as the end-to-end tests do)
and prints, per start, the milliseconds from the page's "velunda:script-start" mark to the
window's first React commit ("velunda:first-commit") and to the engine's first contentful
paint.
"""
from __future__ import annotations

import sys
import tempfile
from pathlib import Path

import _harness
from _harness import App

RUNS = _harness.runs(3)
_harness.in_window_session()

from conftest import APP, wait_until

FIGURES = """
const start = performance.getEntriesByName('velunda:script-start')[0];
const commit = performance.getEntriesByName('velunda:first-commit')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0];
if (!start || !commit) return null;
return {commit: commit.startTime - start.startTime,
        paint: paint ? paint.startTime - start.startTime : null,
        script: start.startTime};
"""


def one_start(folder: Path) -> dict | None:
    app = App(folder, ready="return true;")
    try:
        return wait_until(lambda: app.page.run(FIGURES), message="the page's marks")
    finally:
        app.close()


def main() -> int:
    if not APP.exists():
        print(f"{APP} is not built: skipped")
        return 0
    for run in range(RUNS):
        with tempfile.TemporaryDirectory() as folder:
            figures = one_start(Path(folder))
        paint = "n/a" if figures["paint"] is None else f"{figures['paint']:.1f} ms"
        print(f"start {run + 1}: script starts {figures['script']:.1f} ms after navigation; "
              f"first commit {figures['commit']:.1f} ms and first contentful paint {paint} after it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
