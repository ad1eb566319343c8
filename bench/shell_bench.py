#!/usr/bin/env python3
"""The shell against a minimal WebKitGTK window of our own (bench/minimal_webview.cpp),
both measured in the same run under the same X server:

  cold start   exec -> the page's document parsed and its first script running
               (velunda_startup_probe: Velunda's shell with its real embedded page)
  round trip   a trivial command from the page and back (a direct one and a task one)
               against a bare script-message echo
  idle memory  resident set of the idle application vs the idle minimal window:
               the UI process alone, and with WebKit's web and network processes

Starts its own Xvfb when there is no DISPLAY. Prints medians of a few runs.
"""
from __future__ import annotations

import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import _harness
from _harness import BUILD

RUNS = _harness.runs(5)


def probe_run(command: list[str], env: dict) -> dict[str, float]:
    """Starts a probe program and reads its reports until "done"."""
    figures: dict[str, float] = {}
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    deadline = start + 60
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            line = process.stdout.readline() if ready else ""
            if not line:
                break
            stamp, _, report = line.strip().partition(" ")
            if report == "ready":
                figures["start_ms"] = (float(stamp) - start) * 1000
            elif report == "done":
                break
            elif " " in report:
                name, value = report.split(" ", 1)
                figures[name] = float(value)
        process.wait(30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return figures


def descendants(pid: int) -> list[int]:
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for task in Path(f"/proc/{p}/task").iterdir():
                todo += [int(c) for c in (task / "children").read_text().split()]
        except OSError:
            pass
    return out


def rss_kib(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def idle_rss(command: list[str], env: dict, settle: float = 4.0) -> tuple[int, int]:
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        time.sleep(settle)
        ui = rss_kib(process.pid)
        total = sum(rss_kib(p) for p in descendants(process.pid))
        return ui, total
    finally:
        process.kill()
        process.wait()
        time.sleep(0.5)  # let WebKit's helper processes go


def main() -> int:
    _harness.in_window_session(needs_selenium=False)
    probe = BUILD / "bench" / "velunda_startup_probe"
    minimal = BUILD / "bench" / "minimal_webview"
    app = BUILD / "velunda"
    for program in (probe, minimal, app):
        if not program.exists():
            print(f"shell_bench: {program} is not built; skipped")
            return 0

    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        velunda_runs, minimal_runs = [], []
        probe_run([str(minimal), "--probe"], env)  # warm the file cache for both alike
        probe_run([str(probe)], env)
        for _ in range(RUNS):  # alternate, so both see the same machine load
            minimal_runs.append(probe_run([str(minimal), "--probe"], env))
            velunda_runs.append(probe_run([str(probe)], env))

        def median(runs: list[dict], key: str) -> float:
            values = [r[key] for r in runs if key in r]
            return statistics.median(values) if values else float("nan")

        start_v, start_m = median(velunda_runs, "start_ms"), median(minimal_runs, "start_ms")
        direct, task = median(velunda_runs, "direct_us"), median(velunda_runs, "task_us")
        echo = median(minimal_runs, "echo_us")
        ui_v, total_v = idle_rss([str(app)], env)
        ui_m, total_m = idle_rss([str(minimal)], env)

    print(f"runs: {RUNS} of each, medians")
    print(f"cold start      velunda {start_v:8.1f} ms   minimal {start_m:8.1f} ms"
          f"   ratio {start_v / start_m:5.2f}  (target <= 1.5)")
    print(f"round trip      direct  {direct:8.1f} us   echo    {echo:8.1f} us"
          f"   ratio {direct / echo:5.2f}  (target <= 2)")
    print(f"                task    {task:8.1f} us   echo    {echo:8.1f} us"
          f"   ratio {task / echo:5.2f}  (target <= 2)")
    print(f"idle RSS, UI    velunda {ui_v / 1024:8.1f} MiB  minimal {ui_m / 1024:8.1f} MiB"
          f"  ratio {ui_v / ui_m:5.2f}  (target <= 1.2)")
    print(f"idle RSS, all   velunda {total_v / 1024:8.1f} MiB  minimal {total_m / 1024:8.1f} MiB"
          f"  ratio {total_v / total_m:5.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
