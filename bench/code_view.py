#!/usr/bin/env python3
"""The Code view with a 5,000-step script in the real window, timed by the page itself
(performance.now and animation frames) under Xvfb:

  switch     the Code button pressed -> the first frame after the highlighted text is there
             (this includes taking down the Builder's list of 5,000 cards)
  keystroke  a key typed with the real keyboard (xdotool) in the middle of the text ->
             the end of the page's handling of it (script) and -> the next painted frame

Figures only, no limits: medians and spreads of a few runs. Starts its own Xvfb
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

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
RUNS = int(os.environ.get("VELUNDA_BENCH_RUNS", "3"))
STEPS = 5000

# Debian's Python has Selenium; a per-user interpreter earlier on PATH may not.
PYTHON = sys.executable
try:
    import selenium  # noqa: F401
except ImportError:
    PYTHON = "/usr/bin/python3"
    if sys.executable == PYTHON:
        raise
if not os.environ.get("DISPLAY"):
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", PYTHON, *sys.argv])
if PYTHON != sys.executable:
    os.execv(PYTHON, [PYTHON, *sys.argv])

import conftest  # noqa: E402
from action_list import App, many_actions, open_script, press_view  # noqa: E402
from conftest import Page, wait_until, xdotool  # noqa: E402

CODE = "#code-view-text"
CARD = "[data-testid=action-card]"

# From the press of the Code button to the frame after the highlighted copy is in place.
WATCH_SWITCH = """
window.__switch = null;
const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Code');
button.addEventListener('click', () => {
  const start = performance.now();
  const look = () => {
    if (document.querySelector('[data-testid=code-view] pre .token')) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { window.__switch = performance.now() - start; };
      channel.port2.postMessage(null);
    } else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

# Per key: its handling (keydown -> the page has handled the input) and the frame that shows
# it (keydown -> the animation frame after it has run and painted).
WATCH_KEYS = """
window.__keys = [];
const area = document.querySelector(arguments[0]);
let current = null;
area.addEventListener('keydown', () => {
  current = {start: performance.now(), handled: null, frame: null};
  const key = current;
  window.__keys.push(key);
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { key.frame = performance.now() - key.start; };
    channel.port2.postMessage(null);
  });
  setTimeout(() => { if (key.handled === null) key.handled = performance.now() - key.start; }, 0);
}, true);
window.addEventListener('input', () => {
  if (current && current.handled === null) current.handled = performance.now() - current.start;
});
"""


def one_run(folder: Path, script: Path) -> dict[str, float | list[dict]]:
    app = App(folder)
    try:
        page = app.page
        open_script(page, script)
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == STEPS,
                   timeout=120)
        time.sleep(1.0)
        page.run(WATCH_SWITCH)
        press_view(page, "Code")
        switch = wait_until(lambda: page.run("return window.__switch;"), timeout=60)
        time.sleep(1.0)

        # The caret in the middle of the text, on a line kept in view.
        page.run("const area = document.querySelector(arguments[0]);"
                 "const middle = area.value.indexOf('\\n', area.value.length / 2) + 1;"
                 "area.focus(); area.setSelectionRange(middle, middle);"
                 "const scroller = document.querySelector('[data-testid=code-scroller]');"
                 "scroller.scrollTop = scroller.scrollHeight / 2 - 200;", CODE)
        time.sleep(0.5)
        page.run(WATCH_KEYS, CODE)
        for text in ("time.sleep(", "2", ")"):
            xdotool("type", "--delay", "150", text)
        for key in ("Return", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "Return"):
            xdotool("key", key)
            time.sleep(0.15)
        xdotool("type", "--delay", "150", "x = 1")
        time.sleep(0.5)
        keys = page.run("return window.__keys;")
        assert page.run("return document.querySelector(\"[title='Update script from code']\") !== null;")
        return {"switch": switch, "keys": keys}
    finally:
        app.close()


def spread(values: list[float]) -> str:
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(len(values) * 0.95))]
    return (f"median {statistics.median(values):5.1f} ms, 95th percentile {p95:5.1f} ms,"
            f" longest {values[-1]:5.1f} ms")


def main() -> None:
    if not conftest.APP.exists():
        sys.exit(f"{conftest.APP} is not built (make build)")
    folder = Path(tempfile.mkdtemp(prefix="velunda-code-bench-"))
    try:
        script = folder / "steps.json"
        script.write_text(json.dumps(many_actions(STEPS)), encoding="utf-8")
        runs = [one_run(folder, script) for _ in range(RUNS)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    switches = [r["switch"] for r in runs]
    keys = [k for r in runs for k in r["keys"] if k["frame"] is not None]
    handled = [k["handled"] for k in keys if k["handled"] is not None]
    print(f"code view, {STEPS} steps, real window under Xvfb, {len(runs)} runs")
    print(f"  switch (Code pressed -> frame with the highlighted text): median {statistics.median(switches):6.1f} ms"
          f"  (runs: {', '.join(f'{v:.1f}' for v in switches)})")
    print(f"  keystroke, handled by the page: {len(handled)} keys, {spread(handled)}")
    print(f"  keystroke, to the next painted frame: {len(keys)} keys, {spread([k['frame'] for k in keys])}")


if __name__ == "__main__":
    main()
