#!/usr/bin/env python3
"""The action list with 100, 1,000 and 10,000 actions in the real window, timed by the page
itself (performance.now and animation frames) under Xvfb:

  open     Enter in the Open dialog's path -> the first frame with the list drawn (its last
           step counted in the header of the list and its first card on screen); beside it the
           file read alone (load_script from the page, the answer parsed) and the longest gap
           between two frames while opening, the time the page could not draw
  render   the Builder view's button pressed -> the first frame with the list drawn
  add, delete
           the press of a card's Duplicate or Delete button -> the list's new step count
           committed, and -> the next frame
  scroll   the card area scrolled by one screen every frame: frame intervals
  drag     frame intervals while a card is dragged over the list with the real pointer
  reorder  the release of a dropped card -> the first frame showing the new order
  save, export
           the header's busy note from its appearance (path chosen) to its end (the answer in
           the page, a frame drawn), and the longest gap between two frames meanwhile
  memory   the web process's proportional set size (PSS) with the list shown, and the size of
           the script file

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
from _harness import ROOT, App

RUNS = _harness.runs(3)
_harness.in_window_session()

import conftest
from conftest import Page, answer_file_dialog, wait_until, xdotool
from test_action_list import Pointer, settled

# The same measures at three lengths show whether the cost grows with the script.
COUNTS = tuple(int(c) for c in os.environ.get("VELUNDA_BENCH_COUNTS", "100,1000,10000").split(","))
CARD = "[data-testid=action-card]"
STEPS_SHOWN = "return (document.querySelector('[data-testid=list-step-count]') || {}).textContent || '';"

# The page's own timestamps: the press of the Builder view's button, and the animation
# frame in which the list is there: its step count reads the script's length and its first
# card is on screen. The switch builds the list afresh from the document.
WATCH_RENDER = """
window.__render = null;
const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Builder');
button.addEventListener('click', () => {
  const start = performance.now();
  const look = () => {
    const count = document.querySelector('[data-testid=list-step-count]');
    if (count && count.textContent === arguments[1] + ' steps' && document.querySelector(arguments[0])) {
      window.__render = performance.now() - start;
    } else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

# Opening: the Enter that accepts the dialog's path goes to the dialog, not to the page. The
# script notes the wall time of that key; the page starts its clock when the header's busy
# note appears (the open has begun: load_script goes out on the next frame) and notes the wall
# time too. The open time is the page's own time from there to the frame with the list drawn,
# plus the difference of the two wall times. Frames are watched meanwhile, for the longest gap.
WATCH_OPEN = """
window.__open = null;
const header = document.querySelector('header');
const seen = new MutationObserver(() => {
  if (!header.querySelector('[role=status]')) return;
  seen.disconnect();
  const start = performance.now();
  window.__openSent = Date.now();
  let last = start, longest = 0;
  const look = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    const count = document.querySelector('[data-testid=list-step-count]');
    if (count && count.textContent === arguments[0] + ' steps' && document.querySelector('[data-testid=action-card]')) {
      window.__open = {total: performance.now() - start, longest};
    } else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
});
seen.observe(header, {childList: true, subtree: true});
"""

# A file command: the header's busy note from its appearance to its end (the answer is in and
# the page has drawn a frame since), with the longest gap between frames meanwhile.
WATCH_COMMAND = """
window.__command = null;
const header = document.querySelector('header');
let start = null, last = 0, longest = 0;
const look = (now) => {
  longest = Math.max(longest, now - last);
  last = now;
  if (header.querySelector('[role=status]')) requestAnimationFrame(look);
  else window.__command = {total: now - start, longest};
};
const seen = new MutationObserver(() => {
  if (start !== null || !header.querySelector('[role=status]')) return;
  seen.disconnect();
  start = last = performance.now();
  requestAnimationFrame(look);
});
seen.observe(header, {childList: true, subtree: true});
"""

READ_ONLY = """
const done = arguments[arguments.length - 1];
const start = performance.now();
window.velunda.invoke('load_script', {path: arguments[0]}).then(
  (script) => done({ms: performance.now() - start, count: script.actions.length}),
  (error) => done({error: String(error)}));
"""

# A card button's press -> the step count's change committed (a mutation seen right after
# React's commit) -> the next frame.
WATCH_EDIT = """
window.__edit = null;
const count = document.querySelector('[data-testid=list-step-count]');
const before = count.textContent;
const button = document.querySelectorAll(arguments[0])[arguments[1]];
button.addEventListener('click', () => {
  const start = performance.now();
  const seen = new MutationObserver(() => {
    if (count.textContent === before) return;
    seen.disconnect();
    const committed = performance.now() - start;
    requestAnimationFrame(() => { window.__edit = {committed, drawn: performance.now() - start}; });
  });
  seen.observe(count, {characterData: true, childList: true, subtree: true});
}, {capture: true, once: true});
button.click();
"""

SCROLL_FRAMES = """
const done = arguments[arguments.length - 1];
const area = document.querySelector('[data-testid=card-area]');
area.scrollTop = 0;
const frames = [];
let last = null, steps = 0;
const tick = (now) => {
  if (last !== null) frames.push(now - last);
  last = now;
  if (steps++ < arguments[0]) {
    area.scrollTop += area.clientHeight;
    requestAnimationFrame(tick);
  } else done(frames);
};
requestAnimationFrame(tick);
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


def web_process_pss(app_pids: list[int]) -> int | None:
    """The proportional set size in KiB of the web process that shows the page."""
    for pid in app_pids:
        for child in conftest.descendants(pid):
            try:
                if b"WebKitWebProcess" not in Path(f"/proc/{child}/cmdline").read_bytes():
                    continue
                for line in Path(f"/proc/{child}/smaps_rollup").read_text().splitlines():
                    if line.startswith("Pss:"):
                        return int(line.split()[1])
            except OSError:
                continue
    return None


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


def open_script(page: Page, path: Path) -> float:
    """Opens the file through the dialog; gives back the wall time of the Enter that accepts it."""
    page.run("Array.from(document.querySelectorAll('header button'))"
             ".find((b) => b.textContent.trim() === 'Open').click();")
    return answer_file_dialog("Open File", path)


def one_run(folder: Path, script: Path, count: int) -> dict:
    app = App(folder)
    try:
        page = app.page
        read = page.driver.execute_async_script(READ_ONLY, str(script))
        assert read.get("count") == count, read
        page.run(WATCH_OPEN, count)
        entered = open_script(page, script)
        opened = wait_until(lambda: page.run("return window.__open;"), timeout=120)
        # The dialog's Enter to the send, measured with the wall clock on both sides.
        opened["total"] += max(0.0, page.run("return window.__openSent;") / 1000 - entered) * 1000
        settled(page)
        time.sleep(1.0)
        pss = web_process_pss(app.apps)

        commands = {}
        for command, label, suffix in (("save_script", "Save", "json"), ("export_python", "Export", "py")):
            page.run(WATCH_COMMAND)
            page.run("Array.from(document.querySelectorAll('header button'))"
                     ".find((b) => b.textContent.trim() === arguments[0]).click();", label)
            answer_file_dialog("Save File", folder / f"out-{count}.{suffix}")
            commands[command] = wait_until(lambda: page.run("return window.__command;"), timeout=60)

        press_view(page, "Code")
        wait_until(lambda: page.run("return document.querySelectorAll(arguments[0]).length;", CARD) == 0)
        time.sleep(0.5)
        page.run(WATCH_RENDER, CARD, count)
        press_view(page, "Builder")
        render = wait_until(lambda: page.run("return window.__render;"), timeout=60)
        settled(page)

        edits = {}
        for name, title, card in (("add", "Duplicate action", 0), ("delete", "Delete action", 0)):
            page.run(WATCH_EDIT, f"[title='{title}']", card)
            edits[name] = wait_until(lambda: page.run("return window.__edit;"), timeout=30)
            settled(page)

        scroll = page.driver.execute_async_script(SCROLL_FRAMES, 40)
        page.run("document.querySelector('[data-testid=card-area]').scrollTop = 0;")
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
        try:
            reorder = wait_until(lambda: page.run("return window.__reorder;"), timeout=10)
        except AssertionError:
            reorder = None  # the drop was not seen; reported as missing rather than ending the bench
        return {"read": read["ms"], "open": opened["total"], "open_gap": opened["longest"],
                "render": render, "add": edits["add"], "delete": edits["delete"],
                "save": commands["save_script"], "export": commands["export_python"],
                "scroll": scroll, "frames": frames, "reorder": reorder, "pss": pss,
                "file": script.stat().st_size}
    finally:
        app.close()


def figures(values: list[float]) -> str:
    return f"median {statistics.median(values):7.1f} ms  (runs: {', '.join(f'{v:.1f}' for v in values)})"


def frame_line(frames: list[float]) -> str:
    frames = sorted(frames)
    p95 = frames[int(len(frames) * 0.95)]
    return (f"{len(frames)} frames, median interval {statistics.median(frames):5.1f} ms,"
            f" 95th percentile {p95:5.1f} ms, longest {frames[-1]:5.1f} ms,"
            f" {sum(f > 50 for f in frames)} over 50 ms")


def report(count: int, runs: list[dict]) -> None:
    print(f"action list, {count} actions, real window under Xvfb, {len(runs)} runs")
    print(f"  file read (load_script from the page):           {figures([r['read'] for r in runs])}")
    print(f"  open (dialog's Enter -> list drawn):              {figures([r['open'] for r in runs])}")
    print(f"  longest gap between frames while opening:         {figures([r['open_gap'] for r in runs])}")
    for name in ("save", "export"):
        print(f"  {name:6} (busy note shown -> gone):               {figures([r[name]['total'] for r in runs])}")
        print(f"  {name:6} longest gap between frames:              {figures([r[name]['longest'] for r in runs])}")
    print(f"  render (Builder pressed -> list drawn):           {figures([r['render'] for r in runs])}")
    for edit in ("add", "delete"):
        print(f"  {edit:6} (press -> committed):                    {figures([r[edit]['committed'] for r in runs])}")
        print(f"  {edit:6} (press -> next frame):                   {figures([r[edit]['drawn'] for r in runs])}")
    reorders = [r["reorder"] for r in runs if r["reorder"] is not None]
    if reorders:
        print(f"  reorder (release -> frame with the new order):    {figures(reorders)}"
              f"{'' if len(reorders) == len(runs) else f'; {len(runs) - len(reorders)} drops not seen'}")
    print(f"  scroll by one screen per frame: {frame_line([f for r in runs for f in r['scroll']])}")
    print(f"  drag over the list:             {frame_line([f for r in runs for f in r['frames']])}")
    pss = [r["pss"] for r in runs if r["pss"] is not None]
    if pss:
        print(f"  web process PSS with the list shown: median {statistics.median(pss) / 1024:6.1f} MiB"
              f"  (runs: {', '.join(f'{v / 1024:.1f}' for v in pss)}); script file {runs[0]['file'] / 1024:.0f} KiB")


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
