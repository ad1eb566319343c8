"""Playback in the real window: Stop from the toolbar and from the global key while another
window has the keyboard, the running step, Play from a card, and closing the window."""
from __future__ import annotations

import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By

from conftest import alive, answer_file_dialog, descendants, find_windows, type_into, wait_until, xdotool
from test_page_frame import button, cards, new_window, script_file, velunda_windows, wait_for

STOP_KEY = "ctrl+alt+shift+Escape"
# A hang guard only: how long Stop takes is measured by bench/playback_stop.py.
ENDED = 20.0

LONG_LOOP = [{"type": "loop", "iterations": 60, "actions": [{"type": "wait", "duration": 1}]}]


def open_script(page, tmp_path: Path, actions: list[dict]) -> None:
    path = script_file(tmp_path / "script.json", "Playback", actions)
    button(page, "Open").click()
    answer_file_dialog("Open File", path)
    wait_until(lambda: len(cards(page)) == len(actions), message="the opened script")


def playback_programs(page) -> list[int]:
    """The application's running playback programs."""
    found = []
    for pid in descendants(page.app_pid)[1:]:
        try:
            command = Path(f"/proc/{pid}/cmdline").read_bytes()
        except OSError:
            continue
        if b"automation_" in command and alive(pid):
            found.append(pid)
    return found


def step_text(page) -> str | None:
    return page.run("return document.querySelector('[data-testid=playback-step]')?.textContent ?? null;")


def note_text(page) -> str | None:
    return page.run("return document.querySelector('[data-testid=playback-note]')?.textContent ?? null;")


def running_cards(page) -> list[bool]:
    return page.run("return [...document.querySelectorAll('[data-testid=action-card]')]"
                    ".map((card) => card.dataset.running === 'true');")


def start_long_playback(page, tmp_path: Path) -> list[int]:
    """Plays a loop of 60 one-second waits; gives its program's process ids once it runs."""
    open_script(page, tmp_path, LONG_LOOP)
    button(page, "Play").click()
    wait_until(lambda: step_text(page) == "Step 1 of 1", timeout=30, message="the running step")
    assert running_cards(page) == [True]
    return wait_until(lambda: playback_programs(page), message="the playback program")


def assert_stopped(page, programs: list[int], before: set[str]) -> None:
    play = button(page, "Play")
    wait_until(lambda: play.text == "Play" and play.is_enabled(), timeout=ENDED, message="the playback to end")
    assert not any(alive(pid) for pid in programs)
    assert playback_programs(page) == []
    wait_until(lambda: note_text(page) == "Playback stopped", message="the stopped note")
    assert running_cards(page) == [False]
    assert velunda_windows() == before  # a note, not a message box


@pytest.fixture
def runtime(tmp_path, monkeypatch) -> Path:
    """The application's private folder for its programs, one of the test's own."""
    folder = tmp_path / "runtime"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
    return folder / "velunda"


@pytest.fixture
def focus_holder():
    """A small Tk window that takes the keyboard focus and prints every key it gets."""
    code = (
        "import tkinter as tk\n"
        "root = tk.Tk()\n"
        "root.title('Focus holder')\n"
        "root.geometry('300x80+40+40')\n"
        "entry = tk.Entry(root)\n"
        "entry.pack()\n"
        "entry.focus_set()\n"
        # On the entry itself: Tk's own bindings for all widgets take keys pressed with Alt.
        "entry.bind('<Key>', lambda event: print('key', event.keysym, flush=True))\n"
        "root.after(100, lambda: print('ready', flush=True))\n"
        "root.mainloop()\n"
    )
    process = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    keys: queue.Queue = queue.Queue()

    def read() -> None:
        for line in process.stdout:
            keys.put(line.split()[-1])

    threading.Thread(target=read, daemon=True).start()
    assert keys.get(timeout=30) == "ready"
    window = wait_until(lambda: find_windows("^Focus holder$"), message="the Tk window")[0]
    yield keys, window
    process.kill()
    process.wait(10)


def test_stop_button_ends_the_playback_and_its_program(start_velunda, tmp_path, runtime):
    page = start_velunda()
    before = velunda_windows()
    programs = start_long_playback(page, tmp_path)
    stop = wait_for(page, By.CSS_SELECTOR, "button[aria-label='Stop playback']")
    assert "Ctrl+Alt+Shift+Esc" in stop.get_attribute("title")
    stop.click()
    assert_stopped(page, programs, before)
    assert list(runtime.iterdir()) == []


def test_global_key_stops_the_playback_while_another_window_has_the_focus(
        start_velunda, tmp_path, runtime, focus_holder):
    page = start_velunda()
    before = velunda_windows()
    holder, window = focus_holder
    programs = start_long_playback(page, tmp_path)
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "a")
    assert keys_until(holder, "a") == ["a"]  # the holder has the keyboard
    xdotool("key", STOP_KEY)
    assert_stopped(page, programs, before)
    assert list(runtime.iterdir()) == []
    # The window saw the modifiers but not the key itself: that went to the application.
    xdotool("key", "b")
    assert "Escape" not in keys_until(holder, "b")
    # With no playback running the key is let go, and reaches the window again.
    xdotool("key", STOP_KEY)
    assert keys_until(holder, "Escape")[-1] == "Escape"


def keys_until(keys: queue.Queue, last: str, timeout: float = 10.0) -> list[str]:
    """The keys the holder reports, up to and with `last`."""
    got: list[str] = []
    while not got or got[-1] != last:
        try:
            got.append(keys.get(timeout=timeout))
        except queue.Empty:
            raise AssertionError(f"the holder did not get {last!r}, only {got}") from None
    return got


def click_fresh(page, index: int, selector: str) -> bool:
    """Clicks `selector` inside the card at `index`; False when the card was drawn anew meanwhile."""
    try:
        card = page.driver.find_elements(By.CSS_SELECTOR, "[data-testid=action-card]")[index]
        card.find_element(By.CSS_SELECTOR, selector).click()
        return True
    except StaleElementReferenceException:
        return False


def test_play_from_here_runs_that_step_and_those_after_it(start_velunda, tmp_path, runtime):
    page = start_velunda()
    marks = tmp_path / "marks"
    marks.mkdir()
    actions = [{"type": "custom", "code": f"open({str(marks / str(n))!r}, 'w').close()"} for n in (1, 2, 3, 4)]
    open_script(page, tmp_path, actions)
    # The list may still draw its cards afresh after the open: find the button anew until the
    # click lands.
    wait_until(lambda: click_fresh(page, 2,
                                   "button[title='Play from this step']"), message="the third card's menu")
    wait_for(page, By.XPATH, "//button[normalize-space()='Play from here (data steps before it run first)']").click()
    play = button(page, "Play")
    wait_until(lambda: sorted(p.name for p in marks.iterdir()) == ["3", "4"], timeout=60,
               message="steps 3 and 4 to write their files")
    wait_until(lambda: play.text == "Play" and play.is_enabled(), timeout=ENDED, message="the playback to end")
    assert sorted(p.name for p in marks.iterdir()) == ["3", "4"]
    assert note_text(page) is None


def test_play_from_a_row_loop_first_runs_the_data_steps_before_it(start_velunda, tmp_path, runtime):
    page = start_velunda()
    people = tmp_path / "people.csv"
    people.write_text("name,city\nAnn,Berlin\nBob,Paris\nhannah,berlin\n", encoding="utf-8")
    marks = tmp_path / "marks"
    marks.mkdir()
    ran = tmp_path / "ran.txt"
    actions = [
        {"type": "read_csv", "var_name": "df", "file_path": str(people), "delimiter": "auto", "encoding": "auto"},
        # Not a data step: it must not run when playing from the loop.
        {"type": "custom", "code": f"open({str(ran)!r}, 'w').close()"},
        {"type": "filter", "var_name": "df", "column": "city", "filter_operator": "contains", "filter_value": "Berlin"},
        {"type": "loop_rows", "var_name": "df", "actions": [
            {"type": "custom", "code": f"open({str(marks)!r} + '/' + str(row['name']), 'w').close()"},
        ]},
    ]
    open_script(page, tmp_path, actions)
    wait_until(lambda: click_fresh(page, 3, "button[title='Play from this step']"), message="the loop's menu")
    wait_for(page, By.XPATH, "//button[normalize-space()='Play from here (data steps before it run first)']").click()
    play = button(page, "Play")
    wait_until(lambda: sorted(p.name for p in marks.iterdir()) == ["Ann", "hannah"], timeout=60,
               message="the loop over the filtered rows")
    wait_until(lambda: play.text == "Play" and play.is_enabled(), timeout=ENDED, message="the playback to end")
    assert sorted(p.name for p in marks.iterdir()) == ["Ann", "hannah"]
    assert not ran.exists()
    assert page.run("return document.querySelector('[data-testid=playback-failure-step]') === null;")


def test_closing_the_window_stops_the_playback(start_velunda, tmp_path, runtime):
    page = start_velunda()
    app = page.app_pid
    programs = start_long_playback(page, tmp_path)
    page.driver.close()  # the window goes, as when a person closes it
    wait_until(lambda: not alive(app), timeout=ENDED, message="the application to end")
    assert not any(alive(pid) for pid in programs)
    assert list(runtime.iterdir()) == []


def test_play_asks_before_a_step_that_cannot_work_cancel_keeps_it_play_anyway_runs(velunda, tmp_path):
    ran = tmp_path / "ran.txt"
    open_script(velunda, tmp_path, [
        {"type": "click", "x": 0, "y": 0, "button": "left", "duration": 0},  # still where it was created
        {"type": "custom", "code": f"open({str(ran)!r}, 'w').write('ran')"},
    ])
    before = velunda_windows()
    button(velunda, "Play").click()
    question = new_window("^Velunda$", before)
    time.sleep(0.3)
    type_into(question, "Escape")  # Cancel: nothing runs, nothing opens
    wait_until(lambda: velunda_windows() == before, message="the question to close")
    assert velunda.run("return document.querySelector('[role=dialog]') === null;")
    assert not ran.exists()

    button(velunda, "Play").click()
    question = new_window("^Velunda$", before)
    time.sleep(0.3)
    type_into(question, "Return")  # the offered choice: Play Anyway
    wait_until(ran.exists, timeout=30, message="the playback to run")
    assert ran.read_text() == "ran"
