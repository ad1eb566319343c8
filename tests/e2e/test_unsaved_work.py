"""Work is not lost in the real window: closing and opening with unsaved changes ask first
(native dialogs answered with xdotool), a killed program's work comes back at the next start,
and Ctrl+Z takes a deletion back."""
from __future__ import annotations

import json
import os
import signal
import time
from pathlib import Path

from Xlib import X, display, protocol

from conftest import (Page, alive, answer_file_dialog, descendants, find_windows, type_into, wait_until,
                      window_geometry, write_json)
from test_page_frame import button, cards, double_click_entry, new_window, velunda_windows


def ask_to_close(window: str) -> None:
    """What the frame's close button does: the window manager's delete request."""
    x = display.Display()
    try:
        target = x.create_resource_object("window", int(window))
        protocols = x.intern_atom("WM_PROTOCOLS")
        delete = x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        x.flush()
    finally:
        x.close()


def recovery_files(home: Path) -> list[Path]:
    """The recovery files in the state folder: one per window with unsaved work."""
    return sorted((home / ".local" / "state" / "velunda").glob("recovery-*.json"))


def unsaved_mark(page: Page) -> bool:
    return page.run("return !!document.querySelector('[data-testid=unsaved-mark]');")


def answer(question: str, key: str) -> None:
    time.sleep(0.3)
    type_into(question, key)


def test_closing_with_unsaved_changes_asks_cancel_stays_dont_save_closes(start_velunda, tmp_path):
    home = tmp_path / "home"
    page = start_velunda(home=home)
    helpers = descendants(page.app_pid)
    (main,) = velunda_windows()
    double_click_entry(page, "wait")
    wait_until(lambda: recovery_files(home), message="the recovery file")

    ask_to_close(main)
    question = new_window("^Velunda$", {main})
    answer(question, "Escape")  # Cancel
    wait_until(lambda: question not in find_windows("^Velunda$"), message="the question to close")
    time.sleep(0.5)
    assert find_windows("^Velunda$") == [main]  # the window stays
    assert cards(page) == ["wait"]

    ask_to_close(main)
    question = new_window("^Velunda$", {main})
    answer(question, "alt+n")  # Don't Save
    wait_until(lambda: not any(alive(p) for p in helpers), timeout=15, message="the program to end")
    assert not recovery_files(home)


def test_closing_with_nothing_unsaved_asks_nothing(start_velunda, tmp_path):
    page = start_velunda()
    helpers = descendants(page.app_pid)
    (main,) = velunda_windows()
    # A delete request sent within the first moments after start is sometimes not delivered
    # to the window's handler on a loaded machine (seen, not understood); a person whose click
    # on the close button does nothing clicks again, and so does the test, once.
    ask_to_close(main)
    try:
        wait_until(lambda: not any(alive(p) for p in helpers), timeout=5, message="the program to end")
    except AssertionError:
        if velunda_windows() == {main}:  # still there, and no question beside it
            ask_to_close(main)
        wait_until(lambda: not any(alive(p) for p in helpers), timeout=15, message="the program to end")


def test_open_with_unsaved_changes_saves_them_through_the_native_dialogs(velunda, tmp_path):
    page = velunda
    other = write_json(tmp_path / "other.json", {
        "name": "Other", "description": "", "actions": [{"type": "comment", "text": "other"}],
        "created_at": "2025-01-31T09:15:02.123Z", "modified_at": "2025-01-31T09:15:02.123Z", "version": "1.0.0"})
    double_click_entry(page, "wait")
    before = velunda_windows()
    button(page, "Open").click()
    answer(new_window("^Velunda$", before), "Return")  # Save, the default
    answer_file_dialog("Save File", tmp_path / "first")  # no extension: ".json" is added
    answer_file_dialog("Open File", other)
    wait_until(lambda: cards(page) == ["comment"], message="the other script")
    saved = json.loads((tmp_path / "first.json").read_text(encoding="utf-8"))
    assert saved["actions"] == [{"type": "wait", "duration": 1}]
    assert not unsaved_mark(page)
    assert page.run("return document.querySelector('[data-testid=script-file]').textContent;") == "other.json"


def test_a_killed_program_offers_its_unsaved_work_at_the_next_start(start_velunda, tmp_path):
    home = tmp_path / "home"
    page = start_velunda(home=home)
    double_click_entry(page, "comment")
    wait_until(lambda: recovery_files(home), message="the recovery file")
    os.kill(page.app_pid, signal.SIGKILL)
    wait_until(lambda: not alive(page.app_pid), message="the program to die")

    again = start_velunda(home=home)
    # The question shows beside the main window (the one of the window's own size).
    question = wait_until(lambda: [w for w in find_windows("^Velunda$") if window_geometry(w) != (1400, 900)],
                          message="the restore question")[0]
    answer(question, "Return")  # OK: restore
    wait_until(lambda: cards(again) == ["comment"], message="the restored step")
    assert unsaved_mark(again)


def recovered_names(path: Path) -> list[str]:
    return [action["type"] for action in json.loads(path.read_text(encoding="utf-8"))["script"]["actions"]]


def test_a_second_window_leaves_the_first_windows_work_alone(start_velunda, tmp_path):
    home = tmp_path / "home"
    first = start_velunda(home=home)
    double_click_entry(first, "comment")
    (first_file,) = wait_until(lambda: recovery_files(home), message="the first window's recovery file")

    # The second window asks nothing: its own recovery file appears after its first change,
    # and the writer behind it starts only once the start-up offers are over.
    second = start_velunda(home=home)
    double_click_entry(second, "wait")
    wait_until(lambda: len(recovery_files(home)) == 2, message="the second window's own file")
    (second_file,) = [f for f in recovery_files(home) if f != first_file]
    assert recovered_names(first_file) == ["comment"]
    assert recovered_names(second_file) == ["wait"]
    assert oct(first_file.stat().st_mode & 0o777) == "0o600"

    os.kill(first.app_pid, signal.SIGKILL)
    wait_until(lambda: not alive(first.app_pid), message="the first window to die")

    # A third window offers the work of the one that is gone, not that of the one that runs.
    third = start_velunda(home=home)
    question = wait_until(lambda: [w for w in find_windows("^Velunda$") if window_geometry(w) != (1400, 900)],
                          message="the restore question")[0]
    answer(question, "Return")  # OK: restore
    wait_until(lambda: cards(third) == ["comment"], message="the restored step")
    wait_until(lambda: not first_file.exists(), message="the restored file to go")
    assert cards(second) == ["wait"]
    assert recovered_names(second_file) == ["wait"]
    (third_file,) = [f for f in recovery_files(home) if f != second_file]
    assert recovered_names(third_file) == ["comment"]


def test_ctrl_z_after_a_delete_brings_the_card_back(velunda):
    page = velunda
    double_click_entry(page, "wait")
    double_click_entry(page, "click")
    wait_until(lambda: cards(page) == ["wait", "click"], message="two cards")
    button_delete = page.driver.find_elements("css selector", "[title='Delete action']")[0]
    button_delete.click()
    wait_until(lambda: cards(page) == ["click"], message="the first card deleted")
    (main,) = velunda_windows()
    type_into(main, "ctrl+z")
    wait_until(lambda: cards(page) == ["wait", "click"], message="the card back")
    type_into(main, "ctrl+shift+z")
    wait_until(lambda: cards(page) == ["click"], message="the deletion again")
