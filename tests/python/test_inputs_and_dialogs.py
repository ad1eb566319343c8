"""Waiting for a click, and the dialogs' file type lists."""

import threading
import time

import pytest

from pevrin_windows import click, inputs
from pevrin_windows._dialogs import file_types


def click_later(x, y, button="left", delay=0.3):
    thread = threading.Thread(target=lambda: (time.sleep(delay), click(x, y, button=button)))
    thread.start()
    return thread


def test_get_click_answers_the_left_click():
    right = click_later(100, 100, "right", 0.2)  # not a left click: still waiting
    left = click_later(640, 360, "left", 0.5)
    x, y, button = inputs.get_click(timeout=10.0)
    right.join()
    left.join()
    assert (x, y, button) == (640, 360, "left")


def test_get_click_times_out():
    started = time.monotonic()
    with pytest.raises(TimeoutError, match="0.5 seconds"):
        inputs.get_click(timeout=0.5)
    assert time.monotonic() - started < 5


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
