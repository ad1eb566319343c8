"""Waiting for a click, and the dialogs' file type lists."""

import subprocess
import threading
import time

import pytest

from pevrin_windows import click, inputs
from pevrin_windows._dialogs import file_types


def test_get_click_answers_the_left_click():
    # A right click, then a left one, over and over until the call answers: the listener
    # starts when it starts, and whatever it saw first, a right click is no answer.
    answered = threading.Event()

    def clicks():
        while not answered.is_set():
            click(100, 100, button="right")
            time.sleep(0.1)
            click(640, 360, button="left")
            time.sleep(0.2)

    clicker = threading.Thread(target=clicks)
    clicker.start()
    try:
        x, y, button = inputs.get_click(timeout=30.0)
    finally:
        answered.set()
        clicker.join()
    assert (x, y, button) == (640, 360, "left")


def test_get_click_times_out(build_dir):
    # In a process of its own, as the picker runs it: the listener that saw no click
    # ends with the process.
    started = time.monotonic()
    run = subprocess.run(
        [str(build_dir / "py"), "-c", "from pevrin_windows import inputs\ninputs.get_click(timeout=0.5)"],
        capture_output=True,
        text=True,
        timeout=30,
    )
    assert run.returncode == 1
    assert run.stderr.strip().endswith("TimeoutError: No click within 0.5 seconds")
    assert time.monotonic() - started < 10


@pytest.mark.parametrize(
    "filter_name, extensions, expected",
    [
        ("All Files", "*.*", [("All Files", ("*",))]),
        ("CSV Files", "*.csv", [("CSV Files", ("*.csv",)), ("All Files", ("*",))]),
        ("Tables", "*.csv;*.xlsx", [("Tables", ("*.csv", "*.xlsx")), ("All Files", ("*",))]),
        ("Tables", "csv, .xlsx", [("Tables", ("*.csv", "*.xlsx")), ("All Files", ("*",))]),
        ("", "", [("Files", ("*",))]),
    ],
)
def test_dialog_file_types(filter_name, extensions, expected):
    assert file_types(filter_name, extensions) == expected


def run_dialog(build_dir, cwd, call, *keys, text=None):
    """Opens a dialog in a package call through `py`, answers it as a person would
    (type a path, press keys) and returns what the call printed."""
    process = subprocess.Popen(
        [str(build_dir / "py"), "-c", f"from pevrin_windows import *\nprint(repr({call}))"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        cwd=cwd,
    )
    try:
        # No window manager gives the dialog the keyboard focus, so the test does.
        subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^(Select|Save) ", "windowfocus", "--sync"],
            timeout=30,
            check=True,
            stdout=subprocess.DEVNULL,
        )
        time.sleep(0.3)
        if text is not None:
            subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", key], check=True)
            time.sleep(0.3)
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
    assert process.returncode == 0, err
    return out.strip()


def test_dialogs_answer_the_chosen_path_or_empty_text(build_dir, tmp_path):
    (tmp_path / "table.csv").write_text("a\n")
    folder = tmp_path / "chosen folder"
    folder.mkdir()
    chosen = run_dialog(
        build_dir, tmp_path, "select_file(filter_name='CSV', extensions='*.csv')", "Return",
        text=str(tmp_path / "table.csv"))
    assert chosen == repr(str(tmp_path / "table.csv"))
    assert run_dialog(build_dir, tmp_path, "select_file()", "Escape") == "''"
    # Tk's folder dialog opens the typed folder on the first Enter and takes it on the second.
    assert run_dialog(build_dir, tmp_path, "select_folder()", "Return", "Return", text=str(folder)) == repr(str(folder))
    # The proposed name is taken as it stands, with the filter's extension added.
    assert run_dialog(
        build_dir, tmp_path, "save_file_dialog(default_name='report', filter_name='CSV', extensions='*.csv')", "Return"
    ) == repr(str(tmp_path / "report.csv"))
