"""Shared set-up of the package tests: the package on the module path, an X display
(our own Xvfb when none is given), the build folder, and small Tk windows."""

from __future__ import annotations

import os
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))

_xvfb = None


def _end_with_parent():
    """The server ends with this process even when the test run is killed."""
    import ctypes
    import signal

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def pytest_configure(config):
    """pynput connects to the display when imported, so the display comes first."""
    global _xvfb
    if os.environ.get("DISPLAY"):
        return
    read_end, write_end = os.pipe()
    _xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        preexec_fn=_end_with_parent,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number


def pytest_unconfigure(config):
    # Close the package's display connections before their server goes away.
    x11 = sys.modules.get("pevrin_windows._x11")
    if x11 is not None:
        x11._close_controllers()
    if _xvfb is not None:
        _xvfb.terminate()
        _xvfb.wait(timeout=10)


@pytest.fixture(scope="session")
def build_dir() -> Path:
    folder = Path(os.environ.get("VELUNDA_BUILD", REPO / "build"))
    if not (folder / "velunda-cmd").exists():
        pytest.fail(f"velunda-cmd not built in {folder}")
    return folder


def pump(root, seconds: float = 0.3, until=None) -> None:
    """Lets Tk handle the events that arrived, until `until()` holds or time is up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        root.update()
        if until is not None and until():
            return
        time.sleep(0.01)


def run_while_pumping(root, work) -> None:
    """Runs `work` on a helper thread while Tk handles its events here, as a program
    that types into another one would: Tk reads each key while the typing goes on."""
    failure = []

    def run():
        try:
            work()
        except BaseException as error:  # handed back to the test
            failure.append(error)

    thread = threading.Thread(target=run)
    thread.start()
    while thread.is_alive():
        root.update()
        time.sleep(0.005)
    pump(root, 0.2)
    if failure:
        raise failure[0]


@pytest.fixture
def window():
    """A 400x200 Tk window at screen position 200, 150 (Xvfb has no window manager,
    so the position is exact), with an Entry that has the keyboard focus."""
    import tkinter

    root = tkinter.Tk()
    root.geometry("400x200+200+150")
    entry = tkinter.Entry(root, font=("TkFixedFont", 14))
    entry.pack(fill="x", padx=10, pady=10)
    root.update()
    root.deiconify()
    pump(root, 0.2)
    entry.focus_force()
    pump(root, 0.2)
    root.entry = entry
    yield root
    root.destroy()
    del root.entry, root, entry
    # Tk objects must be finalised in this thread: collected later in another thread
    # (a test's helper thread), Tcl aborts the process.
    import gc

    gc.collect()
