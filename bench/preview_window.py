#!/usr/bin/env python3
"""The data preview with a 200,000-row CSV of 10 columns in the real window, timed by the
page itself (performance.now and animation frames) under Xvfb:

  refresh  the Refresh press -> the first frame that shows the table's rows, beside the
           backend command's own time for the same preview (velunda-cmd, run beside each
           window measurement, and the bridge call timed in the page without the panel);
           once more with the busy icon held still, since under Xvfb its frames are drawn
           in software and take CPU from the Python process the preview waits for
  menu     a column's filter-menu button pressed -> the first frame with the menu, for
           columns of 100,000 and 200,000 distinct texts and one of 50: at once after the
           load (the values are still being prepared in idle slices: the menu opens, and
           -> the first frame that lists the values, worked out first), a few seconds later
           (prepared), and opened again
  search   a key typed into the open menu's search field (the 200,000-value column) ->
           the page done with it (the list narrowed), and -> the next frame laid out

Figures only, no limits: medians and all runs. Starts its own Xvfb (through xvfb-run) when
there is no DISPLAY.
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

import _harness
from _harness import App

ROWS = 200_000
RUNS = _harness.runs(3)
_harness.in_window_session()

import conftest
from action_list import open_script
from conftest import Page, wait_until, xdotool
from test_action_list import Pointer
from test_preview import center_of, header_button

# Seconds between the table shown and the first menu opened.
IDLE_AFTER_LOAD = float(os.environ.get("VELUNDA_BENCH_IDLE", "3"))
COLUMNS = ["id", "name", "city", "country", "amount", "note", "date", "flag", "category", "email"]

# Times a press: from the press (a capture listener on the page) to the first animation
# frame in which each of the checks `arguments[1]` holds, with layout forced in that frame.
WATCH = """
window.__took = null;
const [eventName, checks] = [arguments[0], arguments[1].map((body) => new Function(body))];
addEventListener(eventName, () => {
  const start = performance.now();
  const times = [];
  const look = () => {
    while (times.length < checks.length && checks[times.length]()) {
      document.body.offsetHeight;
      times.push(performance.now() - start);
    }
    if (times.length === checks.length) window.__took = times;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

# Times one key typed into the search field: keydown -> the page done with the input event
# (React has drawn the narrowed list by then), and keydown -> the next frame laid out.
WATCH_KEY = """
window.__key = null;
let start = 0;
addEventListener('keydown', () => { start = performance.now(); }, {capture: true, once: true});
addEventListener('input', () => {
  const done = performance.now();
  requestAnimationFrame(() => {
    document.body.offsetHeight;
    window.__key = [done - start, performance.now() - start];
  });
}, {once: true});
"""


HOLD_SPIN = """
document.getElementById('bench-hold-spin')?.remove();
if (arguments[0]) {
  const style = document.createElement('style');
  style.id = 'bench-hold-spin';
  style.textContent = '.animate-spin { animation: none !important; }';
  document.head.appendChild(style);
}
"""

BRIDGE_CALL = """
const done = arguments[arguments.length - 1];
const start = performance.now();
window.velunda.invoke('execute_until_step', arguments[0])
  .then((rows) => done([performance.now() - start, rows.length]), (error) => done([0, String(error)]));
"""


def write_csv(path: Path) -> None:
    cities = [f"City {i}" for i in range(50)]
    with path.open("w", encoding="utf-8", newline="") as f:
        f.write(",".join(COLUMNS) + "\n")
        for i in range(ROWS):
            f.write(f"{i},Customer {i * 7 % 100000},{cities[i % 50]},{['DE', 'FR', 'IT', 'ES'][i % 4]},"
                    f"{i % 9973}.{i % 100},note {i % 1000},2024-{1 + i % 12:02d}-{1 + i % 28:02d},"
                    f"{'True' if i % 3 else 'False'},cat{i % 17},user{i}@example.com\n")


def script_file(folder: Path, csv_path: Path) -> Path:
    actions = [{"type": "read_csv", "var_name": "df", "file_path": str(csv_path),
                "delimiter": "auto", "encoding": "auto"}]
    path = folder / "preview.json"
    path.write_text(json.dumps({"name": "Preview", "description": "", "actions": actions,
                                "created_at": "2025-01-31T09:15:02.123Z",
                                "modified_at": "2025-01-31T09:15:02.123Z", "version": "1.0.0"}))
    return path


def backend_seconds(args: dict, env: dict, runs: int) -> list[float]:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run([str(conftest.BUILD / "velunda-cmd"), "execute_until_step", json.dumps(args)],
                              capture_output=True, env=env, check=False, cwd=conftest.BUILD)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"velunda-cmd failed: {done.stderr.decode(errors='replace')}")
    return times


def press_and_time(page: Page, pointer: Pointer, point: tuple[int, int], check: str, timeout: float) -> float:
    return press_and_times(page, pointer, point, [check], timeout)[0]


def press_and_times(page: Page, pointer: Pointer, point: tuple[int, int], checks: list[str],
                    timeout: float) -> list[float]:
    page.run(WATCH, "click", checks)
    pointer.click(point)
    return wait_until(lambda: page.run("return window.__took;"), timeout=timeout, message=checks[-1])


def table_shown() -> str:
    return ("return document.querySelectorAll('[data-testid=preview-table] tbody tr').length === 100"
            " && !document.body.textContent.includes('Loading preview...');")


def menu_shown() -> str:
    return "return !!document.querySelector('[data-testid=filter-values] label');"


def menu_opened() -> str:
    return "return !!document.querySelector('[data-testid=filter-menu] input');"


def main() -> None:
    if not conftest.APP.exists():
        sys.exit(f"{conftest.APP} is not built (make build)")
    folder = Path(tempfile.mkdtemp(prefix="velunda-preview-bench-"))
    try:
        csv_path = folder / "rows.csv"
        write_csv(csv_path)
        env = dict(os.environ)
        args = {"actions": json.loads(script_file(folder, csv_path).read_text())["actions"],
                "stepIndex": 0, "varName": "df"}
        command: list[float] = []

        app = App(folder)
        try:
            page = app.page
            open_script(page, script_file(folder, csv_path))
            wait_until(lambda: page.run("return document.querySelectorAll('[data-testid=action-card]').length;") == 1,
                       timeout=60)
            pointer = Pointer(page)
            bridge, refresh, still, keys = [], [], [], []
            early_menu, early_values, first_menu, again_menu, small_menu = [], [], [], [], []
            for _ in range(RUNS):
                # The command alone, run beside each window measurement so that both see
                # the same load on a shared machine.
                command += backend_seconds(args, env, runs=1)
                # The command alone through the bridge, the page's panel not involved: timed
                # in the page, up to the answer read into rows.
                took = page.driver.execute_async_script(BRIDGE_CALL, args)
                assert took[1] == ROWS + 1, took
                bridge.append(took[0] / 1000)

                refresh.append(press_and_time(page, pointer, center_of(page, pointer, "button", "Refresh"),
                                              table_shown(), 180))
                # The same with the busy icon held still: under Xvfb every frame is drawn in
                # software, and the spinning icon's frames compete with Python for the CPU.
                page.run(HOLD_SPIN, True)
                still.append(press_and_time(page, pointer, center_of(page, pointer, "button", "Refresh"),
                                            table_shown(), 180))
                page.run(HOLD_SPIN, False)
                # The second column's menu (100,000 distinct texts) at once: its values are
                # not prepared yet, so the menu opens and lists them when they are.
                name = header_button(page, pointer, "name", "Filter options")
                opened, listed = press_and_times(page, pointer, name, [menu_opened(), menu_shown()], 30)
                early_menu.append(opened)
                early_values.append(listed)
                pointer.click(name)
                # A person looks at the table before reaching for a menu; meanwhile the
                # columns' values are worked out.
                time.sleep(IDLE_AFTER_LOAD)
                button = header_button(page, pointer, "id", "Filter options")
                first_menu.append(press_and_time(page, pointer, button, menu_shown(), 30))
                time.sleep(0.3)
                for text in "1994":
                    page.run(WATCH_KEY)
                    xdotool("type", text)
                    keys.append(wait_until(lambda: page.run("return window.__key;"), timeout=10))
                    time.sleep(0.15)
                for _ in "1994":
                    xdotool("key", "BackSpace")
                    time.sleep(0.15)
                pointer.click(button)  # closes it
                time.sleep(0.3)
                again_menu.append(press_and_time(page, pointer, button, menu_shown(), 30))
                pointer.click(button)
                time.sleep(0.3)
                city = header_button(page, pointer, "city", "Filter options")
                small_menu.append(press_and_time(page, pointer, city, menu_shown(), 30))
                pointer.click(city)
                time.sleep(0.3)
        finally:
            app.close()

        def line(label: str, values: list[float]) -> str:
            return (f"  {label}: median {statistics.median(values):8.1f} ms"
                    f"  (runs: {', '.join(f'{v:.1f}' for v in values)})")

        def ms(seconds: list[float]) -> list[float]:
            return [s * 1000 for s in seconds]

        size = csv_path.stat().st_size / 1e6
        print(f"data preview, {ROWS} rows x {len(COLUMNS)} columns ({size:.1f} MB CSV), real window under Xvfb,"
              f" {RUNS} runs")
        print(line("backend command alone (velunda-cmd execute_until_step)", ms(command)))
        print(line("the same command through the page's bridge          ", ms(bridge)))
        print(line("Refresh pressed -> frame with the table              ", refresh))
        print(line("the same, the busy icon held still                 ", still))
        print(f"  ratio Refresh / backend command: {statistics.median(refresh) / statistics.median(ms(command)):.2f}"
              f"  (/ bridge call: {statistics.median(refresh) / statistics.median(ms(bridge)):.2f});"
              f" icon held still: {statistics.median(still) / statistics.median(ms(command)):.2f}")
        print(line("filter menu, 100,000 values, at once after the load ", early_menu))
        print(line("  the same, until its values are listed             ", early_values))
        print(line(f"filter menu, 200,000 values, {IDLE_AFTER_LOAD:g} s after the load   ", first_menu))
        print(line("filter menu, 200,000 values, opened again           ", again_menu))
        print(line("filter menu, 50 values                              ", small_menu))
        print(line("search key -> page done with it (200,000 values)    ", [k[0] for k in keys]))
        print(line("search key -> next frame laid out                   ", [k[1] for k in keys]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
