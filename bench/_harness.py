"""What the benchmarks share: the folders, a display to run in, and the application
started under WebKitWebDriver as the end-to-end tests start it.

Not a benchmark itself (scripts/bench.sh passes over bench/_*.py).
"""
from __future__ import annotations

import atexit
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get("VELUNDA_BUILD", ROOT / "build")).resolve()
# Debian's Python, which has the packages of scripts/debian-packages.txt (Selenium, pandas);
# a per-user interpreter earlier on PATH may lack them.
DEBIAN_PYTHON = "/usr/bin/python3"
SCREEN = "-screen 0 1920x1080x24"

# The end-to-end helpers (conftest: the driver, Page, xdotool, dialogs) serve the benchmarks too.
sys.path.insert(0, str(ROOT / "tests" / "e2e"))


def runs(default: int) -> int:
    """How many runs a benchmark makes: VELUNDA_BENCH_RUNS, else its own default."""
    return int(os.environ.get("VELUNDA_BENCH_RUNS", str(default)))


def in_window_session(needs_selenium: bool = True) -> None:
    """Runs this script again, when needed, under Debian's Python (for Selenium) and under
    xvfb-run (when there is no DISPLAY); returns once both are in place."""
    python = sys.executable
    if needs_selenium:
        try:
            import selenium  # noqa: F401 - only whether it can be imported
        except ImportError:
            if sys.executable == DEBIAN_PYTHON:
                raise
            python = DEBIAN_PYTHON
    if not os.environ.get("DISPLAY"):
        # -noreset: the server outlives its first client, as a later window needs it to.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"{SCREEN} -noreset", python, *sys.argv])
    if python != sys.executable:
        os.execv(python, [python, *sys.argv])


def use_display() -> None:
    """An Xvfb of this process's own when there is no DISPLAY, with DISPLAY set to it; it
    ends when this process exits. With a DISPLAY already there, nothing changes."""
    if os.environ.get("DISPLAY"):
        return
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), *SCREEN.split(), "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        os.environ["DISPLAY"] = ":" + reader.readline().strip()

    def end_server() -> None:
        server.terminate()
        server.wait(timeout=10)

    atexit.register(end_server)


def spread(milliseconds: list[float]) -> str:
    """Median, 95th percentile and longest of a list of times in milliseconds."""
    values = sorted(milliseconds)
    p95 = values[min(len(values) - 1, int(len(values) * 0.95))]
    return (f"median {statistics.median(values):5.1f} ms, 95th percentile {p95:5.1f} ms,"
            f" longest {values[-1]:5.1f} ms")


def timed(command: list[str]) -> float:
    """Seconds that a whole run of `command` takes; it must succeed."""
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


class App:
    """The application under WebKitWebDriver, as the end-to-end fixture starts it, with
    `folder`/home as its home folder. `ready` is a script that answers true once the page
    can be driven."""

    READY = "return !!window.velunda && !!document.querySelector('header button');"

    def __init__(self, folder: Path, ready: str = READY):
        import conftest
        from selenium import webdriver

        port = conftest._free_port()
        (folder / "home").mkdir(exist_ok=True)
        env = dict(os.environ, HOME=str(folder / "home"))
        self.process = subprocess.Popen([conftest.DRIVER, f"--port={port}"], cwd=folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        try:
            conftest._wait_for_port(port, self.process)
            options = conftest.VelundaOptions()
            options.add_argument("--automation")
            self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        except BaseException:
            self.process.terminate()
            self.process.wait(10)
            raise
        self.apps = conftest._children(self.process.pid)
        # A loaded machine can take seconds per frame; the page's own measures wait for frames.
        self.driver.set_script_timeout(300)
        self.page = conftest.Page(self.driver)
        conftest.wait_until(lambda: self.page.run(ready))

    def close(self) -> None:
        import conftest

        apps = conftest._children(self.process.pid)
        try:
            self.driver.quit()
        finally:
            conftest._end(apps)
            self.process.terminate()
            self.process.wait(10)
