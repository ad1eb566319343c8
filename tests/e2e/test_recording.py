"""Recording and playback in the real window, driven as a person would with xdotool: what
is recorded is what was done elsewhere on the screen, from the moment the page shows Stop
up to the press on Stop; a failing playback names its step."""

from __future__ import annotations

import shutil
import subprocess
import threading
from pathlib import Path

import pytest

from conftest import Page, wait_until, write_json, xdotool
from test_action_list import Pointer, card_types, open_script, script, texts

REPO = Path(__file__).resolve().parents[2]
RECORD_BUTTON = ("Array.from(document.querySelectorAll('button'))"
                 ".find((b) => /^(Record|Stop|Starting\\.\\.\\.)$/.test(b.textContent.trim()))")


@pytest.fixture
def recording_app(start_velunda, tmp_path) -> Page:
    """The application started in a folder with the recorder at ../python/recorder.py."""
    (tmp_path / "python").mkdir()
    shutil.copy(REPO / "python" / "recorder.py", tmp_path / "python" / "recorder.py")
    return start_velunda(cwd=tmp_path / "run")


def record_label(page: Page) -> str:
    return page.run(f"return {RECORD_BUTTON}.textContent.trim();")


@pytest.fixture
def terminal():
    """An xterm at the right of the screen, outside the application's window."""
    process = subprocess.Popen(["xterm", "-geometry", "40x10+1450+200", "-e", "sh", "-c", "cat > /dev/null"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(process.pid)],
                           capture_output=True, text=True, timeout=20)
    yield found.stdout.split()[0]
    process.terminate()
    process.wait(timeout=10)


def test_a_recording_holds_what_was_done_elsewhere_from_stop_shown_to_stop_pressed(recording_app, terminal):
    page = recording_app
    pointer = Pointer(page)
    rect = page.run(f"const r = {RECORD_BUTTON}.getBoundingClientRect();"
                    " return [r.left + r.width / 2, r.top + r.height / 2];")
    record = (round(rect[0]) + pointer.dx, round(rect[1]) + pointer.dy)
    palette_entry = pointer.center("[data-testid=palette-entry-click]")

    # Clicks start at the very moment the page shows Stop.
    shown = threading.Event()

    def click_as_soon_as_stop_shows():
        wait_until(lambda: record_label(page) == "Stop", timeout=30, interval=0.005, message="Stop")
        shown.set()
        xdotool("mousemove", "1700", "600", "click", "1")
        xdotool("mousemove", "1700", "700", "click", "1")

    clicker = threading.Thread(target=click_as_soon_as_stop_shows)
    clicker.start()
    xdotool("mousemove", *map(str, record), "click", "1")
    clicker.join(timeout=40)
    assert shown.is_set()
    wait_until(lambda: len(card_types(page)) == 2, timeout=10, message="the two clicks")

    # The application's own palette and list are not part of the recording.
    xdotool("mousemove", *map(str, palette_entry), "click", "1")
    xdotool("mousemove", *map(str, pointer.center("[data-testid=action-card]", 1)), "click", "1")

    # Typed into the terminal just before Stop: the text still arrives.
    xdotool("mousemove", "1550", "280", "click", "1")
    xdotool("windowfocus", "--sync", terminal)
    xdotool("type", "hello")
    xdotool("mousemove", *map(str, record), "click", "1")
    wait_until(lambda: record_label(page) == "Record", timeout=20, message="Record again")

    # Stop answers once the recorder's output has reached the window, so Record is the sign
    # that every recorded step is in the list. A loaded machine can leave gaps of over a
    # second between the steps above, which are waits; none comes after the last step.
    cards = [(kind, summary) for kind, summary in zip(card_types(page), texts(page, "[data-testid=card-summary]"))
             if kind != "wait"]
    assert card_types(page)[-1] != "wait", "no wait before Stop"
    # No click on Stop, the palette or the list.
    assert cards == [("click", "1700 • 600 • left"), ("click", "1700 • 700 • left"),
                     ("click", "1550 • 280 • left"), ("typetext", "hello • 50 ms")]


def test_a_failing_playback_names_its_step(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "fails.json", script([
        {"type": "wait", "duration": 0},
        {"type": "custom", "code": "raise ValueError('no such window')"},
    ])))
    wait_until(lambda: card_types(velunda) == ["wait", "custom"], message="the opened script")
    velunda.run("Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Play').click();")
    step = wait_until(lambda: texts(velunda, "[role=alertdialog] [data-testid=error-text]"), timeout=30,
                      message="the failed step")
    assert step == ["Step 2 (Custom): ValueError: no such window"]
    details = velunda.run("return document.querySelector('[role=alertdialog] details pre').textContent;")
    assert details.startswith("Traceback (most recent call last):") and "raise ValueError" in details
