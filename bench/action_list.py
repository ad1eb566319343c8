#!/usr/bin/env python3
"""The action list with 1,000 actions in the real window, timed by the page itself
(performance.now and animation frames) under Xvfb, beside a list of 30 measured alike:

  render   the Builder view's button pressed -> the first frame that holds all 1,000 cards
  drag     frame intervals while a card is dragged over the list with the real pointer
  reorder  the release of a dropped card -> the first frame showing the new order

Figures only, no limits: medians and spreads of a few runs. Starts its own Xvfb
(through xvfb-run) when there is no DISPLAY.
"""
from __future__ import annotations

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
RUNS = int(os.environ.get("VELUNDA_BENCH_RUNS", "3"))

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

from selenium import webdriver  # noqa: E402

import conftest  # noqa: E402
from conftest import Page, answer_file_dialog, find_windows, wait_until, xdotool  # noqa: E402
from test_action_list import Pointer, settled  # noqa: E402

# The list under test, and a short one measured the same way: on a shared machine under
# Xvfb the frames of the short list show what the drawing itself costs.
COUNTS = (1000, 30)
CARD = "[data-testid=action-card]"

# The page's own timestamps: the press of the Builder view's button, and the animation
# frame in which the list is there with all its cards. The switch builds the list afresh
# from the document, which holds the 1,000 actions.
WATCH_RENDER = """
window.__render = null;
const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Builder');
button.addEventListener('click', () => {
  const start = performance.now();
  const look = () => {
    if (document.querySelectorAll(arguments[0]).length === arguments[1]) {
      window.__render = performance.now() - start;
    } else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

def press_view(page: Page, label: str) -> None:
    page.run("Array.from(document.querySelectorAll('button'))"
             ".find((b) => b.textContent.trim() === arguments[0]).click();", label)


RECORD_FRAMES = """
window.__frames = [];
window.__recording = true;
let last = performance.now();
const tick = (now) => {
  window.__frames.push(now - last);
  last = now;
  if (window.__recording) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

WATCH_REORDER = """
window.__reorder = null;
const first = () => document.querySelector('[data-testid=card-type]').textContent;
const before = first();
document.addEventListener('pointerup', () => {
  const released = performance.now();
  const look = () => {
    if (first() !== before) window.__reorder = performance.now() - released;
    else if (performance.now() - released < 2000) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""


def many_actions(count: int) -> dict:
    catalog = json.loads((ROOT / "catalog" / "operations.json").read_text())["operations"]
    actions = []
    for i in range(count):
        operation = catalog[i % len(catalog)]
        action = {"type": operation["id"]}
        for field in operation["fields"]:
            action[field["name"]] = field.get("default", 0 if field["type"] == "number" else "")
        if operation.get("hasNestedActions"):
            action["actions"] = [{"type": "wait", "duration": 1}]
        actions.append(action)
    return {"name": "Thousand", "description": "", "actions": actions,
            "created_at": "2025-01-31T09:15:02.123Z", "modified_at": "2025-01-31T09:15:02.123Z",
            "version": "1.0.0"}


class App:
    """The application under WebKitWebDriver, as the end-to-end fixture starts it."""

    def __init__(self, folder: Path):
        port = conftest._free_port()
        (folder / "home").mkdir(exist_ok=True)
        env = dict(os.environ, HOME=str(folder / "home"))
        self.process = subprocess.Popen([conftest.DRIVER, f"--port={port}"], cwd=folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        conftest._wait_for_port(port, self.process)
        options = conftest.VelundaOptions()
        options.add_argument("--automation")
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        self.page = Page(self.driver)
        wait_until(lambda: self.page.run("return !!window.velunda && !!document.querySelector('header button');"))

    def close(self) -> None:
        apps = conftest._children(self.process.pid)
        try:
            self.driver.quit()
        finally:
            conftest._end(apps)
            self.process.terminate()
            self.process.wait(10)


def open_script(page: Page, path: Path) -> None:
    page.run("Array.from(document.querySelectorAll('header button'))"
             ".find((b) => b.textContent.trim() === 'Open').click();")
    dialog = wait_until(lambda: (find_windows("^Open File$") or [None])[0])
    answer_file_dialog(dialog, str(path))


def one_run(folder: Path, script: Path, count: int) -> dict[str, float | list[float]]:
    app = App(folder)
    try:
        page = app.page
        open_script(page, script)
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == count,
                   timeout=60)
        press_view(page, "Code")
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == 0)
        time.sleep(0.5)
        page.run(WATCH_RENDER, CARD, count)
        press_view(page, "Builder")
        render = wait_until(lambda: page.run("return window.__render;"), timeout=60)
        settled(page)
        pointer = Pointer(page)

        # A drag of the first card down over the cards and back, 16 ms per pointer move.
        start = pointer.center("[data-testid=card-handle]", 0)
        page.run(RECORD_FRAMES)
        pointer.move(start)
        xdotool("mousedown", "1")
        path = [(start[0], start[1] + dy) for dy in list(range(0, 700, 10)) + list(range(700, 0, -10))]
        for point in path:
            pointer.move(point)
            time.sleep(0.016)
        xdotool("key", "Escape")  # cancels the drag: nothing moves
        xdotool("mouseup", "1")
        page.run("window.__recording = false;")
        frames = page.run("return window.__frames.slice(1);")
        settled(page)

        # A reorder: the first card onto the third. The drag above may have scrolled the list.
        page.run("document.querySelector('[data-testid=card-area]').scrollTop = 0;")
        settled(page)
        page.run(WATCH_REORDER)
        pointer.drag(pointer.center("[data-testid=card-handle]", 0), pointer.center(CARD, 2))
        reorder = wait_until(lambda: page.run("return window.__reorder;"), timeout=10)
        return {"render": render, "frames": frames, "reorder": reorder}
    finally:
        app.close()


def report(count: int, runs: list[dict]) -> None:
    renders = [r["render"] for r in runs]
    reorders = [r["reorder"] for r in runs]
    frames = sorted(f for r in runs for f in r["frames"])
    p95 = frames[int(len(frames) * 0.95)]
    print(f"action list, {count} actions, real window under Xvfb, {len(runs)} runs")
    print(f"  render (Builder pressed -> frame with all cards): median {statistics.median(renders):7.1f} ms"
          f"  (runs: {', '.join(f'{v:.1f}' for v in renders)})")
    print(f"  drag over the list: {len(frames)} frames, median interval {statistics.median(frames):5.1f} ms,"
          f" 95th percentile {p95:5.1f} ms, longest {frames[-1]:5.1f} ms,"
          f" {sum(f > 25 for f in frames)} frames over 25 ms;"
          f" {1000 / statistics.mean(frames):4.1f} frames per second on average")
    print(f"  reorder (release -> frame with the new order): median {statistics.median(reorders):5.1f} ms"
          f"  (runs: {', '.join(f'{v:.1f}' for v in reorders)})")


def main() -> None:
    if not conftest.APP.exists():
        sys.exit(f"{conftest.APP} is not built (make build)")
    folder = Path(tempfile.mkdtemp(prefix="velunda-list-bench-"))
    try:
        for count in COUNTS:
            script = folder / f"actions-{count}.json"
            script.write_text(json.dumps(many_actions(count)), encoding="utf-8")
            report(count, [one_run(folder, script, count) for _ in range(RUNS)])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
