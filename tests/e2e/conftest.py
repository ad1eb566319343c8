"""The end-to-end harness: the real executable in a real window, driven through
WebKitWebDriver under the current DISPLAY (scripts/test.sh runs this under xvfb-run).

Fixtures
  velunda        a started application; yields a Page (page.driver is the Selenium driver)
  start_velunda  a factory: start_velunda(cwd=..., home=..., app=..., env=...) -> Page, for
                 tests that need to prepare the folder the application starts in, start
                 another copy of it, or give it more environment
Helpers
  Page.run / Page.call / Page.start + Page.result   run JavaScript in the page
  wait_until                                          poll a condition with a time limit
  xdotool / find_windows / type_into / answer_file_dialog
                                                      drive native windows like a person
"""
from __future__ import annotations

import json
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path
from typing import Any, Callable, Iterator

import pytest
from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VELUNDA_BUILD", ROOT / "build")).resolve()
APP = BUILD / "velunda"
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"


def wait_until(condition: Callable[[], Any], timeout: float = 15.0, interval: float = 0.05,
               message: str = "condition") -> Any:
    """Polls `condition` until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {message}")
        time.sleep(interval)


def xdotool(*args: str) -> str:
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    return done.stdout.strip() if done.returncode == 0 else ""


def find_windows(name_pattern: str) -> list[str]:
    """Ids of the mapped windows whose title matches the regular expression."""
    out = xdotool("search", "--onlyvisible", "--name", name_pattern)
    return out.split() if out else []


def window_geometry(window: str) -> tuple[int, int]:
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def type_into(window: str, *keys: str, text: str | None = None) -> None:
    """Gives `window` the keyboard focus, then types `text` and presses `keys`.
    There is no window manager under Xvfb; the focus is set directly."""
    xdotool("windowfocus", "--sync", window)
    if text is not None:
        xdotool("type", "--delay", "15", text)
    for key in keys:
        xdotool("key", key)


def answer_file_dialog(title: str, path: str | Path) -> float:
    """Types the path into the native file chooser titled `title` ("Open File" or "Save
    File") and accepts it, as a person would: Ctrl+L opens the location field of the open
    dialog; the save dialog's name field takes a whole path, in place of the suggested name.
    The pauses let the chooser's completion settle before Enter. Returns once the dialog
    has closed, with the wall-clock time of the Enter that accepted it."""
    dialog = wait_until(lambda: (find_windows(f"^{title}$") or [None])[0], message=f"the {title} dialog")
    time.sleep(0.5)
    if title == "Open File":
        type_into(dialog, "ctrl+l")
        time.sleep(0.3)  # the location entry appears with a short animation; keys before it are lost
    type_into(dialog, "ctrl+a")
    type_into(dialog, text=str(path))
    time.sleep(0.8)
    type_into(dialog, "Return")
    entered = time.time()
    wait_until(lambda: dialog not in find_windows(f"^{title}$"), message=f"{title} to close")
    return entered


class Page:
    """The page in the application's window."""

    def __init__(self, driver: webdriver.Remote, app_pid: int | None = None):
        self.driver = driver
        self.app_pid = app_pid  # the application's process, started by the driver

    def run(self, script: str, *args: Any) -> Any:
        """Runs a function body in the page; `return` gives a value back."""
        return self.driver.execute_script(script, *args)

    def call(self, expression: str, *args: Any) -> dict:
        """Awaits a promise expression that may use `args`; gives back
        {"ok": True, "value": v} or {"ok": False, "error": e}."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const args = Array.from(arguments).slice(0, -1);"
            f"Promise.resolve().then(() => ({expression}))"
            ".then((value) => done({ok: true, value: value === undefined ? null : value}),"
            "      (error) => done({ok: false, error}));",
            *args,
        )

    def invoke(self, name: str, args: Any = None) -> dict:
        return self.call("window.velunda.invoke(args[0], args[1])", name, {} if args is None else args)

    def start(self, key: str, expression: str, *args: Any) -> None:
        """Starts a promise expression without waiting; see result()."""
        self.driver.execute_script(
            "const key = arguments[0]; const args = Array.from(arguments).slice(1);"
            "window.__e2e = window.__e2e || {};"
            f"Promise.resolve().then(() => ({expression}))"
            ".then((value) => { window.__e2e[key] = {ok: true, value: value === undefined ? null : value}; },"
            "      (error) => { window.__e2e[key] = {ok: false, error}; });",
            key, *args,
        )

    def result(self, key: str, timeout: float = 15.0) -> dict:
        return wait_until(lambda: self.run("return (window.__e2e || {})[arguments[0]] || null;", key),
                          timeout, message=f"the page's result {key!r}")


class VelundaOptions(ArgOptions):
    """Capabilities for WebKitWebDriver: which program to start, with which arguments."""

    def __init__(self, app: Path = APP):
        super().__init__()
        self.app = app

    @property
    def default_capabilities(self) -> dict:
        return {}

    def to_capabilities(self) -> dict:
        return {
            "browserName": "Velunda",
            "webkitgtk:browserOptions": {"binary": str(self.app), "args": self.arguments},
        }


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for_port(port: int, process: subprocess.Popen, timeout: float = 15.0) -> None:
    def ready() -> bool:
        if process.poll() is not None:
            raise AssertionError("WebKitWebDriver ended early")
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_until(ready, timeout, message="WebKitWebDriver")


@pytest.fixture
def start_velunda(tmp_path: Path) -> Iterator[Callable[..., Page]]:
    started: list[tuple[webdriver.Remote, subprocess.Popen]] = []

    def start(cwd: Path | None = None, home: Path | None = None, app: Path = APP,
              env: dict[str, str] | None = None) -> Page:
        if not app.exists():
            pytest.fail(f"{app} is not built (make build)")
        if not os.environ.get("DISPLAY"):
            pytest.fail("no DISPLAY: run the end-to-end tests under xvfb-run (scripts/test.sh does)")
        cwd = cwd or tmp_path / "run"
        home = home or tmp_path / "home"
        cwd.mkdir(parents=True, exist_ok=True)
        home.mkdir(parents=True, exist_ok=True)
        # The state folder (the recovery file) lives in the test's home too.
        env = dict(os.environ, HOME=str(home), XDG_STATE_HOME=str(home / ".local" / "state"), **(env or {}))
        port = _free_port()
        log = open(tmp_path / f"driver-{port}.log", "wb")
        # The application inherits the driver's folder and environment.
        process = subprocess.Popen([DRIVER, f"--port={port}"], cwd=cwd, env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        try:
            _wait_for_port(port, process)
            options = VelundaOptions(app)
            options.add_argument("--automation")  # the application's test-only switch
            driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        except BaseException:
            process.terminate()
            process.wait(10)
            raise
        started.append((driver, process))
        apps = _children(process.pid)
        page = Page(driver, apps[0] if len(apps) == 1 else None)
        # Loaded, bridged, and the page's first render done (React fills #root after load).
        wait_until(lambda: page.run("const root = document.getElementById('root');"
                                    "return document.readyState === 'complete' && !!window.velunda"
                                    " && (!root || root.childElementCount > 0);"),
                   message="the page to load")
        return page

    yield start
    for driver, process in started:
        apps = [p for child in _children(process.pid) for p in descendants(child)]
        try:
            driver.quit()  # closes the window, which ends the application
        except Exception:
            pass
        finally:
            _end(apps)
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def _children(pid: int) -> list[int]:
    try:
        return [int(p) for p in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def alive(pid: int) -> bool:
    """True while the process runs (a zombie waiting for its parent counts as ended)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


def descendants(pid: int) -> list[int]:
    """The process and all its descendants."""
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        try:
            for task in Path(f"/proc/{current}/task").iterdir():
                todo += [int(c) for c in (task / "children").read_text().split()]
        except OSError:
            pass
    return found


def _end(pids: list[int], timeout: float = 10.0) -> None:
    """Waits for the application processes to end (the next test must not see their
    windows), and ends them if they do not."""
    deadline = time.monotonic() + timeout
    while any(alive(p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    for pid in pids:
        if alive(pid):
            os.kill(pid, 9)


@pytest.fixture
def velunda(start_velunda: Callable[..., Page]) -> Page:
    return start_velunda()


def write_json(path: Path, value: Any) -> Path:
    path.write_text(json.dumps(value, indent=2), encoding="utf-8")
    return path
