#!/usr/bin/env python3
"""Frames with the web view composited and not, side by side in one run, each figure beside
its target, in the real window under Xvfb (software GL: the machines without a GPU that
automation often runs on). Each mode starts the application with VELUNDA_COMPOSITING set:

  scroll     10,000 steps, the card area scrolled by one screen every frame: median frame
             interval (target: at most 33 ms)
  add, duplicate, delete
             10,000 steps: a palette entry's double-click (Add) or a card's button pressed ->
             the next frame after the list's new step count (target: at most 100 ms)
  drag       10,000 steps: the first card's handle pressed and held at the bottom edge of the
             card area -> the frame in which the list has scrolled to its end with its last card
             drawn (target: under 10 s)
  refresh    a 200,000-row CSV previewed: the Refresh press -> the first frame with the table,
             the busy sign seen meanwhile, over the backend command's own time (velunda-cmd
             execute_until_step, run beside each window measurement) (target: at most 1.3x)

Medians of a few runs (VELUNDA_BENCH_RUNS, 2 by default); the machine's other load shows in
them. Starts its own Xvfb (through xvfb-run) when there is no DISPLAY.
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
from _harness import App

RUNS = _harness.runs(2)
_harness.in_window_session()

import conftest
from action_list import SCROLL_FRAMES, WATCH_EDIT, many_actions, open_script
from conftest import wait_until, xdotool
from preview_window import backend_seconds, press_and_time, script_file, table_shown, write_csv
from test_action_list import Pointer, settled
from test_preview import center_of

STEPS = 10_000
CARD = "[data-testid=action-card]"
MODES = ("on", "off")

# A palette entry's double-click -> the step count's change committed -> the next frame, as
# action_list.py's WATCH_EDIT does for a card's buttons.
WATCH_ADD = """
window.__edit = null;
const count = document.querySelector('[data-testid=list-step-count]');
const before = count.textContent;
const entry = document.querySelector(`[data-testid=palette-entry-${arguments[0]}]`);
const start = performance.now();
const seen = new MutationObserver(() => {
  if (count.textContent === before) return;
  seen.disconnect();
  const committed = performance.now() - start;
  requestAnimationFrame(() => { window.__edit = {committed, drawn: performance.now() - start}; });
});
seen.observe(count, {characterData: true, childList: true, subtree: true});
entry.dispatchEvent(new MouseEvent('dblclick', {bubbles: true, cancelable: true}));
"""

# The press on the first card's handle -> the frame in which the card area is at its end and
# its last card is drawn.
WATCH_DRAG = """
window.__drag = null;
const area = document.querySelector('[data-testid=card-area]');
addEventListener('pointerdown', () => {
  const start = performance.now();
  const look = () => {
    const cards = document.querySelectorAll(arguments[0]);
    const last = cards[cards.length - 1];
    const badge = last && last.querySelector('span + span').textContent;
    if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1 && badge === arguments[1]) {
      window.__drag = performance.now() - start;
    } else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

# Whether the Refresh button's busy sign was on the page at some point after the press.
WATCH_BUSY = """
window.__busy = false;
const seen = new MutationObserver(() => {
  if (document.querySelector('[data-testid=refresh-busy]')) { window.__busy = true; seen.disconnect(); }
});
seen.observe(document.body, {childList: true, subtree: true});
"""


def start_app(folder: Path, mode: str) -> App:
    os.environ["VELUNDA_COMPOSITING"] = mode  # the driver passes its environment on
    try:
        return App(folder)
    finally:
        del os.environ["VELUNDA_COMPOSITING"]


def list_run(folder: Path, script: Path, mode: str) -> dict:
    app = start_app(folder, mode)
    try:
        page = app.page
        open_script(page, script)
        wait_until(lambda: page.run("return (document.querySelector('[data-testid=list-step-count]') || {})"
                                    ".textContent;") == f"{STEPS} steps", timeout=300)
        settled(page)
        scroll = page.driver.execute_async_script(SCROLL_FRAMES, 40)
        page.run("document.querySelector('[data-testid=card-area]').scrollTop = 0;")
        settled(page)

        edits = {}
        page.run(WATCH_ADD, "wait")
        edits["add"] = wait_until(lambda: page.run("return window.__edit;"), timeout=60)["drawn"]
        settled(page)
        for name, title in (("duplicate", "Duplicate action"), ("delete", "Delete action")):
            page.run(WATCH_EDIT, f"[title='{title}']", 0)
            edits[name] = wait_until(lambda: page.run("return window.__edit;"), timeout=60)["drawn"]
            settled(page)

        count = int(page.run("return document.querySelector('[data-testid=list-step-count]')"
                             ".textContent.split(' ')[0].replace(/,/g, '');"))
        pointer = Pointer(page)
        area = page.run("const r = document.querySelector('[data-testid=card-area]').getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.bottom - 2];")
        edge = (round(area[0]) + pointer.dx, round(area[1]) + pointer.dy)
        page.run(WATCH_DRAG, CARD, str(count))
        pointer.move(pointer.center("[data-testid=card-handle]", 0))
        xdotool("mousedown", "1")
        for i in range(1, 9):
            pointer.move((edge[0], edge[1] - 200 + 25 * i))
        drag = wait_until(lambda: page.run("return window.__drag;"), timeout=300)
        xdotool("key", "Escape")  # the drag is cancelled: nothing moves
        xdotool("mouseup", "1")
        return {"scroll": statistics.median(scroll), "drag": drag, **edits}
    finally:
        app.close()


def refresh_runs(folder: Path, mode: str) -> tuple[list[float], list[float], bool]:
    """Refresh times in the window and the backend command's, in ms; whether the busy sign showed."""
    csv_path = folder / "rows.csv"
    if not csv_path.exists():
        write_csv(csv_path)
    args = {"actions": json.loads(script_file(folder, csv_path).read_text())["actions"],
            "stepIndex": 0, "varName": "df"}
    window, command, busy = [], [], True
    app = start_app(folder, mode)
    try:
        page = app.page
        open_script(page, script_file(folder, csv_path))
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == 1,
                   timeout=60)
        pointer = Pointer(page)
        for _ in range(RUNS):
            command += [s * 1000 for s in backend_seconds(args, dict(os.environ), runs=1)]
            page.run(WATCH_BUSY)
            window.append(press_and_time(page, pointer, center_of(page, pointer, "button", "Refresh"),
                                         table_shown(), 300))
            busy = busy and page.run("return window.__busy;")
            time.sleep(0.5)
    finally:
        app.close()
    return window, command, busy


def line(label: str, target: str, figures: dict[str, list[float]], unit: str = "ms") -> str:
    cells = []
    for mode in MODES:
        values = figures[mode]
        cells.append(f"{statistics.median(values):9.1f} {unit}" if values else "       - ")
    return f"  {label:<46} {cells[0]:>14} {cells[1]:>14}   target {target}"


def main() -> None:
    if not conftest.APP.exists():
        sys.exit(f"{conftest.APP} is not built (make build)")
    folder = Path(tempfile.mkdtemp(prefix="velunda-compositing-bench-"))
    try:
        script = folder / "steps.json"
        script.write_text(json.dumps(many_actions(STEPS)), encoding="utf-8")
        lists = {mode: [] for mode in MODES}
        refresh = {}
        for _ in range(RUNS):
            for mode in MODES:  # the modes take turns, so both see the same load
                lists[mode].append(list_run(folder, script, mode))
        for mode in MODES:
            refresh[mode] = refresh_runs(folder, mode)

        def of(key: str) -> dict[str, list[float]]:
            return {mode: [run[key] for run in lists[mode]] for mode in MODES}

        print(f"compositing on and off, real window under Xvfb (software GL), {RUNS} runs each,"
              f" medians; the machine's other load shows in them")
        print(f"  {'':<46} {'compositing on':>14} {'off':>14}")
        print(line(f"scroll a screen per frame, {STEPS} steps: frame", "<= 33 ms", of("scroll")))
        print(line("Add (palette double-click) -> next frame", "<= 100 ms", of("add")))
        print(line("Duplicate -> next frame", "<= 100 ms", of("duplicate")))
        print(line("Delete -> next frame", "<= 100 ms", of("delete")))
        print(line("drag held at the edge -> list's end drawn", "< 10 s",
                   {mode: [d / 1000 for d in values] for mode, values in of("drag").items()}, unit="s "))
        print(line("preview Refresh -> table drawn", "-", {m: refresh[m][0] for m in MODES}))
        print(line("  backend command alone", "-", {m: refresh[m][1] for m in MODES}))
        ratios = {m: [statistics.median(refresh[m][0]) / statistics.median(refresh[m][1])] for m in MODES}
        print(line("  ratio Refresh / backend", "<= 1.3x", ratios, unit="x ").replace(" ms", ""))
        print("  busy sign seen during every Refresh: "
              + ", ".join(f"{m}: {'yes' if refresh[m][2] else 'NO'}" for m in MODES))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
