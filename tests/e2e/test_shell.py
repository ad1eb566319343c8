"""The shell in the real window: identity, the embedded page, commands, events and
the page's dialogs, driven as a person would (xdotool for the native dialogs)."""
import base64
import json
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import (BUILD, alive, answer_file_dialog, descendants, find_windows, type_into, wait_until,
                      window_geometry, write_json, xdotool)


def main_window() -> str:
    windows = find_windows("^Velunda$")
    assert len(windows) == 1, windows
    return windows[0]


def test_window_title_size_and_limits(velunda):
    window = main_window()
    assert window_geometry(window) == (1400, 900)
    assert velunda.driver.title == "Velunda"
    props = subprocess.run(["xprop", "-id", window], capture_output=True, text=True, check=True).stdout
    assert "program specified minimum size: 1200 by 700" in props
    assert "program specified maximum size" not in props
    assert "bitmap id # to use for icon" in props  # the window's icon is set
    assert 'WM_CLASS(STRING) = "com.pevrin.velunda"' in props
    assert xdotool("getwindowfocus", "-f") == window  # focused at start


def test_closing_the_window_ends_the_program(velunda):
    assert velunda.app_pid
    helpers = descendants(velunda.app_pid)  # the program and WebKit's processes
    velunda.driver.close()  # the window goes, as with its close button
    wait_until(lambda: not any(alive(p) for p in helpers), timeout=10, message="the program to end")


def test_page_comes_from_its_own_origin_and_unknown_paths_are_not_found(velunda):
    assert velunda.run("return location.href") == "velunda://app/index.html"
    statuses = velunda.call(
        "Promise.all(args[0].map((url) => fetch(url).then((r) => r.status, (e) => 'failed')))",
        ["/index.html", "/", "/missing.js", "/assets/none.css", "velunda://elsewhere/index.html"],
    )
    # Another host of the scheme is another origin: refused before it could answer.
    assert statuses["value"][:4] == [200, 200, 404, 404]
    assert statuses["value"][4] in (404, "failed")


@pytest.mark.parametrize("target", ["https://example.com/", "file:///etc/hostname", "velunda://other/index.html"])
def test_the_view_does_not_leave_the_page(velunda, target):
    velunda.run("window.__stayed = true; location.href = arguments[0];", target)
    velunda.run("window.open(arguments[0]);", target)
    time.sleep(0.5)
    # Still the same document (a navigation would have dropped the marker), one window.
    assert velunda.run("return [location.href, window.__stayed === true];") == ["velunda://app/index.html", True]
    assert len(find_windows("^Velunda$")) == 1


def test_command_round_trip_keeps_the_document(velunda, tmp_path):
    document = {
        "name": "Round trip",
        "description": "über",
        "actions": [{"type": "wait", "duration": 1.5}, {"type": "click", "x": 10, "y": -3, "button": "left"}],
        "created_at": "2025-01-31T09:15:02.123Z",
        "modified_at": "2025-01-31T09:15:02.123Z",
        "version": "1.0.0",
    }
    path = write_json(tmp_path / "round trip.json", document)

    loaded = velunda.invoke("load_script", {"path": str(path)})  # a task command
    assert loaded["ok"], loaded
    assert loaded["value"] == document
    # Member order as the page sees it (the driver's own replies do not keep it).
    text = velunda.call("window.velunda.invoke('load_script', {path: args[0]}).then(JSON.stringify)", str(path))
    assert text["value"] == json.dumps(document, separators=(",", ":"), ensure_ascii=False)

    code = velunda.invoke("generate_python_code", {"script": document})  # a direct command
    assert code["ok"], code
    assert "time.sleep(1.5)" in code["value"] or "1.5" in code["value"]


@pytest.mark.parametrize("name", ["no_such_command", "Stop_recording", "stop_recording ", ""])
def test_unknown_command_answers_the_tables_text(velunda, name):
    assert velunda.invoke(name) == {"ok": False, "error": f"command {name} not found"}


@pytest.mark.parametrize(
    "name, args, expected_start, expected_end",
    [
        ("load_script", {}, "invalid args `path` for command `load_script`: ",
         "command load_script missing required key path"),
        ("load_script", {"path": 5}, "invalid args `path` for command `load_script`: invalid type", ""),
        ("execute_until_step", {"actions": [], "stepIndex": -1, "varName": "df"},
         "invalid args `stepIndex` for command `execute_until_step`: ", ""),
        ("execute_until_step", {"actions": [], "stepIndex": 1.5, "varName": "df"},
         "invalid args `stepIndex` for command `execute_until_step`: ", ""),
    ],
)
def test_argument_errors_reach_the_page_as_text(velunda, name, args, expected_start, expected_end):
    answer = velunda.invoke(name, args)
    assert answer["ok"] is False
    assert isinstance(answer["error"], str)
    assert answer["error"].startswith(expected_start)
    assert answer["error"].endswith(expected_end)


def test_events_reach_subscribed_handlers_only(start_velunda, tmp_path):
    # A copy of the application alone in a folder finds no recorder, neither from its own
    # folder nor from the one it starts in, so every start_recording sends the page one
    # "recording-error" event.
    alone = tmp_path / "alone" / "bin" / "velunda"
    alone.parent.mkdir(parents=True)
    shutil.copy2(BUILD / "velunda", alone)
    velunda = start_velunda(cwd=tmp_path / "alone" / "run", app=alone)
    velunda.run("""
        const got = window.__got = {first: [], second: [], other: []};
        window.__stopFirst = window.velunda.listen('recording-error', (p) => got.first.push(p));
        window.velunda.listen('recording-error', (p) => got.second.push(p));
        window.velunda.listen('action-recorded', (p) => got.other.push(p));
    """)

    def got():
        return velunda.run("return window.__got;")

    assert velunda.invoke("start_recording") == {"ok": True, "value": "Recording started"}
    wait_until(lambda: len(got()["second"]) == 1, message="the first event")
    first = got()
    assert first["first"] == first["second"]
    assert isinstance(first["first"][0], str) and first["first"][0]

    velunda.run("window.__stopFirst();")
    assert velunda.invoke("start_recording")["ok"]
    wait_until(lambda: len(got()["second"]) == 2, message="the second event")
    after = got()
    assert len(after["first"]) == 1  # unsubscribed before the second event
    assert after["other"] == []


def new_window(before: list[str], pattern: str = "^Velunda$") -> str:
    def appeared():
        fresh = [w for w in find_windows(pattern) if w not in before]
        return fresh[0] if fresh else None
    return wait_until(appeared, message=f"a window named {pattern}")


def wait_gone(window: str, pattern: str = "^Velunda$") -> None:
    wait_until(lambda: window not in find_windows(pattern), message="the dialog to close")


def test_message_box_does_not_hold_the_page_and_closes_with_enter(velunda):
    before = [main_window()]
    # The call answers before anyone looks at the box.
    assert velunda.call("window.velunda.dialogs.message(args[0])", "Failed to save: disk full") == {
        "ok": True, "value": None}
    box = new_window(before)
    assert velunda.invoke("stop_recording")["ok"]  # the page keeps working meanwhile
    type_into(box, "Return")
    wait_gone(box)


@pytest.mark.parametrize("key, answer", [("Return", True), ("Escape", False)])
def test_question_box_answers_ok_or_cancel(velunda, key, answer):
    before = [main_window()]
    velunda.start("ask", "window.velunda.dialogs.ask(args[0])", "Clear all actions?")
    box = new_window(before)
    type_into(box, key)
    assert velunda.result("ask") == {"ok": True, "value": answer}
    wait_gone(box)


def test_open_dialog_answers_the_typed_path(velunda, tmp_path):
    target = tmp_path / "data files" / "People.CSV"
    target.parent.mkdir()
    target.write_text("name,age\n", encoding="utf-8")
    velunda.start("open", "window.velunda.dialogs.open(args[0])",
                  {"filters": [{"name": "CSV Files", "extensions": ["csv"]}]})
    answer_file_dialog("Open File", target)
    assert velunda.result("open") == {"ok": True, "value": str(target)}


def test_open_dialog_cancelled_answers_null(velunda):
    velunda.start("open", "window.velunda.dialogs.open(args[0])", {"filters": []})
    dialog = new_window([], "^Open File$")
    type_into(dialog, "Escape")
    assert velunda.result("open") == {"ok": True, "value": None}


def test_save_dialog_starts_at_the_default_path(velunda, tmp_path):
    wanted = tmp_path / "My Script.json"
    velunda.start("save", "window.velunda.dialogs.save(args[0])",
                  {"filters": [{"name": "Script", "extensions": ["json"]}], "defaultPath": str(wanted)})
    dialog = new_window([], "^Save File$")
    type_into(dialog, "Return")
    assert velunda.result("save") == {"ok": True, "value": str(wanted)}


@pytest.mark.parametrize("message", ["'not json'", "'{\"cmd\": 1}'", "({cmd: 'stop_recording'})", "42", "null"])
def test_malformed_messages_answer_an_error_and_the_bridge_goes_on(velunda, message):
    # Straight to the native handler, past window.velunda, as a faulty page might.
    raw = velunda.call(f"window.webkit.messageHandlers.velunda.postMessage({message}).then(JSON.parse)")
    assert raw["ok"], raw
    assert raw["value"]["ok"] is False
    assert raw["value"]["error"].startswith("Malformed message from the page: ")
    assert velunda.invoke("stop_recording") == {"ok": True, "value": "Recording stopped"}


def test_malformed_dialog_options_are_refused(velunda):
    answer = velunda.call("window.velunda.dialogs.open({filters: 'csv'})")
    assert answer == {"ok": False, "error": 'Malformed message from the page: "filters" is not an array'}


def test_pick_position_through_the_window(velunda):
    # The picker minimises the window, waits for one click anywhere on the screen,
    # then restores and focuses the window. The click goes outside the window, so
    # nothing in the page is touched; it repeats until the picker has heard it.
    velunda.start("pick", "window.velunda.invoke('pick_position', {})")

    def picked():
        xdotool("mousemove", "1700", "1000", "click", "1")
        return velunda.run("return (window.__e2e || {}).pick || null;")

    answer = wait_until(picked, timeout=30, interval=0.5, message="the pick")
    assert answer["ok"] and answer["value"][:2] == [1700, 1000]
    # Then the picture of what is under the point (the bare root window here).
    assert base64.b64decode(answer["value"][2]["image"]).startswith(b"\x89PNG")
    assert find_windows("^Velunda$") == [main_window()]  # back, and still the only one


def test_closing_the_window_stops_a_recording(start_velunda):
    # Started from the build folder, the application finds ../python/recorder.py.
    page = start_velunda(cwd=BUILD)
    assert page.invoke("start_recording") == {"ok": True, "value": "Recording started"}

    def recorder() -> int | None:
        for pid in descendants(page.app_pid):
            try:
                if b"recorder.py" in Path(f"/proc/{pid}/cmdline").read_bytes():
                    return pid
            except OSError:
                pass
        return None
    pid = wait_until(recorder, message="the recorder to start")

    page.driver.close()
    wait_until(lambda: not alive(pid), timeout=15, message="the recorder to end")
