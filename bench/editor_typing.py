#!/usr/bin/env python3
"""The editor dialog over a script of 1,000 actions in the real window, timed by the page
itself (performance.now and animation frames) under Xvfb, beside a script of 30 measured alike:

  open       the Edit button pressed -> the first frame that holds the dialog
  keystroke  a real key press (xdotool) in the dialog's text field -> the frame showing the
             typed character; also the work done in the event itself (key down -> the
             field's new value committed)

Figures only, no limits: medians, 95th percentiles and the longest. Starts its own Xvfb
(through xvfb-run) when there is no DISPLAY.
"""
from __future__ import annotations

import json
import os
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

import _harness
from _harness import App, spread

RUNS = _harness.runs(3)
KEYS = int(os.environ.get("VELUNDA_BENCH_KEYS", "40"))
_harness.in_window_session()

import conftest
from action_list import many_actions, open_script
from conftest import wait_until, xdotool
from test_action_list import Pointer

COUNTS = (1000, 30)
DIALOG = "[data-testid=editor-dialog]"

# The Edit button's press, and the animation frame in which the dialog is there.
WATCH_OPEN = """
window.__open = null;
document.addEventListener('click', () => {
  const start = performance.now();
  const look = () => {
    if (document.querySelector(arguments[0])) window.__open = performance.now() - start;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

# For each key press in the field: the work of the event (key down -> React's commit, read in a
# microtask queued by a listener on the window, which runs after the page's own listener has
# queued its commit) and the frame that shows it (the next animation frame, then a message
# posted from it, which runs after the paint).
WATCH_KEYS = """
window.__keys = [];
let down = null;
window.addEventListener('keydown', () => { down = performance.now(); }, true);
window.addEventListener('input', () => {
  const start = down;
  if (start === null) return;
  down = null;
  const entry = {work: null, frame: null};
  window.__keys.push(entry);
  queueMicrotask(() => { entry.work = performance.now() - start; });
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { entry.frame = performance.now() - start; };
    channel.port2.postMessage(null);
  });
});
"""


def one_run(folder: Path, script: Path, count: int) -> dict[str, float | list[float]]:
    app = App(folder)
    try:
        page = app.page
        open_script(page, script)
        wait_until(lambda: page.run("return document.querySelectorAll('[data-testid=action-card]').length;")
                   == count, timeout=60)
        pointer = Pointer(page)
        # A key press step (catalog order puts one second), whose first field is a text input.
        page.run(WATCH_OPEN, DIALOG)
        pointer.click(pointer.center("[title='Edit action']", 1))
        opened = wait_until(lambda: page.run("return window.__open;"), timeout=30)
        wait_until(lambda: page.run("return document.activeElement && document.activeElement.type === 'text';"),
                   timeout=10)
        page.run(WATCH_KEYS)
        for i in range(KEYS):
            xdotool("type", "--delay", "0", "abcdefghij"[i % 10])
            time.sleep(0.12)  # a brisk typist: about eight keys a second
        keys = wait_until(lambda: (lambda k: k if len(k) == KEYS and all(e["frame"] is not None for e in k)
                                   else None)(page.run("return window.__keys;")), timeout=20)
        typed = page.run("return document.activeElement.value;")
        assert len(typed) == KEYS, f"typed {len(typed)} of {KEYS} keys"
        return {"open": opened, "work": [k["work"] for k in keys], "frame": [k["frame"] for k in keys]}
    finally:
        app.close()


def report(count: int, runs: list[dict]) -> None:
    print(f"{count} actions, {len(runs)} runs of {KEYS} keys:")
    opens = [r["open"] for r in runs]
    print(f"  open (Edit pressed -> frame with the dialog): median {statistics.median(opens):5.1f} ms"
          f"  (runs: {', '.join(f'{v:.1f}' for v in opens)})")
    print(f"  keystroke, key down -> field committed: {spread([v for r in runs for v in r['work']])}")
    print(f"  keystroke, key down -> frame shown:     {spread([v for r in runs for v in r['frame']])}")


def main() -> None:
    if not conftest.APP.exists():
        sys.exit(f"{conftest.APP} is not built (make build)")
    folder = Path(tempfile.mkdtemp(prefix="velunda-editor-bench-"))
    try:
        for count in COUNTS:
            script = folder / f"actions-{count}.json"
            script.write_text(json.dumps(many_actions(count)), encoding="utf-8")
            report(count, [one_run(folder, script, count) for _ in range(RUNS)])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
