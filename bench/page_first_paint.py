#!/usr/bin/env python3
"""Time from the page's first script to its first paint in the real window, under Xvfb.

Starts the application a few times through WebKitWebDriver (as the end-to-end tests do)
and prints, per start, the milliseconds from the page's "velunda:script-start" mark to the
window's first React commit ("velunda:first-commit") and to the engine's first contentful
paint.
"""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
RUNS = 3

if not os.environ.get("DISPLAY"):
    if not shutil.which("xvfb-run"):
        print("no DISPLAY and no xvfb-run: skipped")
        sys.exit(0)
    sys.exit(subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24",
                              sys.executable, __file__]))

sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import APP, DRIVER, VelundaOptions, _free_port, _wait_for_port, wait_until  # noqa: E402
from selenium import webdriver  # noqa: E402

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
    port = _free_port()
    env = dict(os.environ, HOME=str(folder))
    with open(folder / "driver.log", "wb") as log:
        driver_process = subprocess.Popen([DRIVER, f"--port={port}"], cwd=folder, env=env,
                                          stdout=log, stderr=subprocess.STDOUT)
    try:
        _wait_for_port(port, driver_process)
        options = VelundaOptions()
        options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        try:
            return wait_until(lambda: driver.execute_script(FIGURES), message="the page's marks")
        finally:
            driver.quit()
    finally:
        driver_process.terminate()
        driver_process.wait(10)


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
