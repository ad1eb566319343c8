#!/usr/bin/env python3
"""The Code view with a 5,000-step script in the real window, timed by the page itself
(performance.now and animation frames) under Xvfb:

  open       Return in the Open dialog while the Code view is shown -> the first frame after
             the opened document's highlighted text is there (the backend's load_script and
             the view's own drawing, without the Builder's list)
  switch     the Code button pressed -> the first frame after the highlighted text is there
             (this includes taking down the Builder's list of 5,000 cards)
  keystroke  a key typed with the real keyboard (xdotool) in the middle of the text ->
             the end of the page's handling of it (script) and -> the next painted frame;
             and the processor time the window's processes spend per key, beyond what they
             spend while the caret only blinks (a figure a busy machine inflates less)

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

import _harness
from _harness import App, spread

RUNS = _harness.runs(3)
STEPS = 5000
_harness.in_window_session()

import conftest
from conftest import descendants
from action_list import many_actions, press_view
from conftest import Page, find_windows, wait_until, xdotool

CODE = "#code-view-text"
CARD = "[data-testid=action-card]"

# From the Return that accepts the Open dialog to the frame after the opened document's
# highlighted text is in place, on the system clock that the benchmark shares with the page.
WATCH_OPEN = """
window.__opened = null;
const look = () => {
  const area = document.querySelector('#code-view-text');
  if (area && area.value.length > 100000 && document.querySelector('[data-testid=code-view] pre .token')) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { window.__opened = performance.timeOrigin + performance.now(); };
    channel.port2.postMessage(null);
  } else requestAnimationFrame(look);
};
requestAnimationFrame(look);
"""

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


def cpu_seconds(pids: list[int]) -> float:
    """Processor time (user and system) the processes have used so far."""
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def type_keys(page: Page) -> int:
    """Types a line and some editing keys; gives the number of keys."""
    count = 0
    for text in ("time.sleep(", "2", ")", " # a note"):
        xdotool("type", "--delay", "120", text)
        count += len(text)
    for key in ("Return", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "Return", "Tab"):
        xdotool("key", key)
        time.sleep(0.12)
        count += 1
    return count


def one_run(folder: Path, script: Path) -> dict:
    app = App(folder)
    try:
        page = app.page
        pids = [p for child in conftest._children(app.process.pid) for p in descendants(child)]
        press_view(page, "Code")
        page.run("Array.from(document.querySelectorAll('header button'))"
                 ".find((b) => b.textContent.trim() === 'Open').click();")
        dialog = wait_until(lambda: (find_windows("^Open File$") or [None])[0])
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "ctrl+l")
        time.sleep(0.3)
        xdotool("type", "--delay", "15", str(script))
        time.sleep(0.8)
        page.run(WATCH_OPEN)
        accepted = time.time() * 1000
        xdotool("key", "Return")
        opened = wait_until(lambda: page.run("return window.__opened;"), timeout=120) - accepted

        press_view(page, "Builder")
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == STEPS,
                   timeout=120)
        time.sleep(2.0)
        page.run(WATCH_SWITCH)
        press_view(page, "Code")
        switch = wait_until(lambda: page.run("return window.__switch;"), timeout=60)
        time.sleep(2.0)

        # The caret in the middle of the text, on a line kept in view.
        page.run("const area = document.querySelector(arguments[0]);"
                 "const middle = area.value.indexOf('\\n', area.value.length / 2) + 1;"
                 "area.focus(); area.setSelectionRange(middle, middle);"
                 "const scroller = document.querySelector('[data-testid=code-scroller]');"
                 "scroller.scrollTop = scroller.scrollHeight / 2 - 200;", CODE)
        time.sleep(1.0)
        idle_start, idle_at = cpu_seconds(pids), time.monotonic()
        time.sleep(4.0)
        idle_rate = (cpu_seconds(pids) - idle_start) / (time.monotonic() - idle_at)

        page.run(WATCH_KEYS, CODE)
        typing_start, typing_at = cpu_seconds(pids), time.monotonic()
        count = type_keys(page)
        keys = wait_until(lambda: (lambda k: len(k) >= count and all(x["frame"] is not None for x in k) and k)(
            page.run("return window.__keys;")), timeout=60)
        typing_cpu = cpu_seconds(pids) - typing_start - idle_rate * (time.monotonic() - typing_at)
        assert page.run("return document.querySelector(\"[title='Update script from code']\") !== null;")
        return {"open": opened, "switch": switch, "keys": keys, "cpu_per_key": typing_cpu / count,
                "idle_rate": idle_rate}
    finally:
        app.close()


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
    opens = [r["open"] for r in runs]
    switches = [r["switch"] for r in runs]
    keys = [k for r in runs for k in r["keys"]]
    handled = [k["handled"] for k in keys if k["handled"] is not None]
    load = os.getloadavg()[0]
    print(f"code view, {STEPS} steps, real window under Xvfb, {len(runs)} runs (load average {load:.1f})")
    print(f"  open in the Code view (Return in the Open dialog -> frame with the highlighted text):"
          f" median {statistics.median(opens):6.1f} ms  (runs: {', '.join(f'{v:.1f}' for v in opens)})")
    print(f"  switch (Code pressed -> frame with the highlighted text): median {statistics.median(switches):6.1f} ms"
          f"  (runs: {', '.join(f'{v:.1f}' for v in switches)})")
    print(f"  keystroke, handled by the page: {len(handled)} keys, {spread(handled)}")
    print(f"  keystroke, to the next painted frame: {len(keys)} keys, {spread([k['frame'] for k in keys])}")
    print(f"  keystroke, processor time of the window's processes beyond the idle caret:"
          f" median {statistics.median(r['cpu_per_key'] for r in runs) * 1000:5.1f} ms per key"
          f"  (idle with the caret blinking: {statistics.median(r['idle_rate'] for r in runs) * 100:.0f} % of a core)")


if __name__ == "__main__":
    main()
