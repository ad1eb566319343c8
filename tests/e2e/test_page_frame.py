"""The page's frame in the real window: header file commands through native dialogs, the
toolbar's Play, Clear and Record, the step counter, the palette and the panel dividers."""
from __future__ import annotations

import json
import shutil
import subprocess
import sys
import time
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from conftest import ROOT, answer_file_dialog, find_windows, type_into, wait_until, write_json, xdotool


def button(page, label: str):
    return wait_for(page, By.XPATH, f"//button[normalize-space()='{label}']")


def wait_for(page, by: str, selector: str):
    """The element, once the page has drawn it (the first draw follows the load)."""
    return wait_until(lambda: page.driver.find_elements(by, selector), message=selector)[0]


def cards(page) -> list[str]:
    """The operation id of each card of the action list, in order."""
    return page.run(
        "return [...document.querySelectorAll('[data-testid=action-card]')]"
        ".map((card) => card.dataset.type);"
    )


def step_counter(page) -> str:
    return page.run("return document.querySelector('[data-testid=toolbar-step-count]')?.textContent ?? null;")


def script_name(page) -> str:
    return page.run("return document.querySelector('[data-testid=script-name]').textContent;")


def screen_point(page, element) -> tuple[int, int]:
    """The centre of a page element on the screen: the window's place plus the element's
    (the web view fills the whole window)."""
    x, y = page.run("arguments[0].scrollIntoView({block: 'center'});"
                    "const r = arguments[0].getBoundingClientRect();"
                    "return [window.screenX + r.left + r.width / 2, window.screenY + r.top + r.height / 2];",
                    element)
    return int(x), int(y)


def double_click_entry(page, operation_id: str) -> None:
    """Double-clicks a palette entry with the real mouse, as a person would."""
    entry = wait_for(page, By.CSS_SELECTOR, f"[data-testid='palette-entry-{operation_id}']")
    x, y = screen_point(page, entry)
    xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
    # Keep the next double-click from counting on as a third and fourth click.
    time.sleep(0.6)


def new_window(pattern: str, before: set[str], timeout: float = 15.0) -> str:
    """Waits for a mapped window whose title matches and that was not there before."""
    def fresh():
        return [w for w in find_windows(pattern) if w not in before]
    return wait_until(fresh, timeout, message=f"a new window {pattern!r}")[0]


def expect_notice(page, text: str, before: set[str]) -> None:
    """A success shows as a note in the page's live region, clear of the toolbar, and opens no
    window of its own."""
    # An earlier note may still be showing: wait for this one.
    wait_until(lambda: any(text in note for note in page.run(
        "return [...document.querySelectorAll('[role=status][aria-live] [data-testid=notice]')]"
        ".map((n) => n.textContent);")), message=f"the note {text!r}")
    overlap = page.run(
        "const a = document.querySelector('[data-testid=notice]').getBoundingClientRect();"
        "const b = document.querySelector('[data-testid=toolbar-step-count]').parentElement"
        ".getBoundingClientRect();"
        "return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;")
    assert overlap is False
    assert velunda_windows() == before


def dismiss_error(page, text: str) -> None:
    """An error shows in the page's own dialog; Enter on its focused OK closes it."""
    dialog = "[role=alertdialog][data-testid=error-dialog]"
    shown = wait_until(lambda: page.run(
        f"return document.querySelector('{dialog}')?.textContent ?? null;"), message="the error dialog")
    assert text in shown
    xdotool("key", "Return")
    wait_until(lambda: not page.run(f"return !!document.querySelector('{dialog}');"),
               message="the error dialog to close")


def velunda_windows() -> set[str]:
    return set(find_windows("^Velunda$"))


def script_file(path: Path, name: str, actions: list[dict]) -> Path:
    return write_json(path, {
        "name": name,
        "description": "",
        "actions": actions,
        "created_at": "2025-01-31T09:15:02.123Z",
        "modified_at": "2025-01-31T09:15:02.123Z",
        "version": "1.0.0",
    })


def test_save_export_and_open_through_native_dialogs(velunda, tmp_path):
    page = velunda
    double_click_entry(page, "wait")
    double_click_entry(page, "comment")
    wait_until(lambda: cards(page) == ["wait", "comment"], message="two cards")

    saved = tmp_path / "saved-script.json"
    before = velunda_windows()
    button(page, "Save").click()
    answer_file_dialog("Save File", saved)
    expect_notice(page, "Script saved successfully!", before)
    document = json.loads(saved.read_text(encoding="utf-8"))
    # The untitled script took its file's name at its first save.
    assert document["name"] == "saved-script"
    assert script_name(page) == "saved-script"
    assert document["actions"] == [{"type": "wait", "duration": 1}, {"type": "comment", "text": ""}]

    exported = tmp_path / "exported-program.py"
    before = velunda_windows()
    button(page, "Export").click()
    answer_file_dialog("Save File", exported)
    expect_notice(page, "Python code exported successfully!", before)
    compiled = subprocess.run([sys.executable, "-m", "py_compile", str(exported)],
                              capture_output=True, text=True)
    assert compiled.returncode == 0, compiled.stderr
    assert "time.sleep(1)" in exported.read_text(encoding="utf-8")

    opened = script_file(tmp_path / "to-open.json", "Opened Script", [
        {"type": "click", "x": 5, "y": 6, "button": "left", "duration": 0},
        {"type": "keypress", "key": "enter", "duration": 0},
        {"type": "typetext", "text": "hello", "interval": 0.05},
    ])
    button(page, "Open").click()
    answer_file_dialog("Open File", opened)
    wait_until(lambda: script_name(page) == "Opened Script", message="the opened script's name")
    assert cards(page) == ["click", "keypress", "typetext"]
    assert step_counter(page) == "3 steps"


def test_a_failed_open_shows_a_message_and_keeps_the_document(velunda, tmp_path):
    page = velunda
    double_click_entry(page, "click")
    broken = tmp_path / "broken.json"
    broken.write_text('{"name": "x"', encoding="utf-8")
    before = velunda_windows()
    button(page, "Open").click()
    question = new_window("^Velunda$", before)  # the unsaved click: save it first?
    time.sleep(0.3)
    type_into(question, "alt+n")  # the mnemonic of "Do_n't Save"
    answer_file_dialog("Open File", broken)
    dismiss_error(page, "Failed to load: ")
    assert velunda_windows() == before
    assert script_name(page) == "Untitled Script"
    assert cards(page) == ["click"]


def test_play_runs_the_script(velunda, tmp_path):
    page = velunda
    marker = tmp_path / "played.txt"
    opened = script_file(tmp_path / "play.json", "Writes a file", [
        {"type": "custom", "code": f"open({str(marker)!r}, 'w').write('played')"},
    ])
    button(page, "Open").click()
    answer_file_dialog("Open File", opened)
    wait_until(lambda: step_counter(page) == "1 step", message="the opened script")
    before = velunda_windows()
    play = button(page, "Play")
    play.click()
    # The file exists a moment before its text is in it.
    wait_until(lambda: marker.exists() and marker.read_text() == "played", timeout=60,
               message="the played script to write its file")
    wait_until(lambda: play.text == "Play" and play.is_enabled(), timeout=30,
               message="the playing state to end")
    assert velunda_windows() == before  # success shows no message


def test_clear_asks_first(velunda, tmp_path):
    page = velunda
    clear = wait_for(page, By.CSS_SELECTOR, "button[aria-label='Clear all actions']")
    assert not clear.is_enabled()
    double_click_entry(page, "wait")
    double_click_entry(page, "click")
    wait_until(lambda: step_counter(page) == "2 steps", message="two steps")

    # The two steps are not saved, so the question offers to save them first.
    before = velunda_windows()
    clear.click()
    box = new_window("^Velunda$", before)
    time.sleep(0.3)
    type_into(box, "Escape")  # Cancel
    wait_until(lambda: box not in find_windows("^Velunda$"), message="the question to close")
    assert cards(page) == ["wait", "click"]

    clear.click()
    box = new_window("^Velunda$", before)
    time.sleep(0.3)
    type_into(box, "alt+n")  # the mnemonic of the box's "Do_n't Save" button
    wait_until(lambda: step_counter(page) == "0 steps", message="the list to be cleared")
    assert cards(page) == []

    # A saved script is only asked whether to clear it, with OK and Cancel.
    double_click_entry(page, "wait")
    wait_until(lambda: step_counter(page) == "1 step", message="one step")
    (main,) = velunda_windows()
    type_into(main, "ctrl+s")  # no file yet: Ctrl+S asks where, as Save does
    answer_file_dialog("Save File", tmp_path / "cleared")
    wait_until(lambda: (tmp_path / "cleared.json").exists(), message="the script saved with .json added")
    wait_until(lambda: not page.driver.find_elements(By.CSS_SELECTOR, "[data-testid=unsaved-mark]"),
               message="the unsaved mark to go")
    clear.click()
    box = new_window("^Velunda$", before)
    time.sleep(0.3)
    type_into(box, "alt+o")  # the mnemonic of the box's "_OK" button
    wait_until(lambda: step_counter(page) == "0 steps", message="the list to be cleared")


def test_palette_double_clicks_append_in_both_views_and_count_steps(velunda):
    page = velunda
    wait_until(lambda: step_counter(page) == "0 steps", message="the empty document")
    double_click_entry(page, "loop")
    wait_until(lambda: step_counter(page) == "1 step", message="one step")
    button(page, "Code").click()
    double_click_entry(page, "read_csv")
    wait_until(lambda: step_counter(page) == "2 steps", message="two steps")
    button(page, "Builder").click()
    assert cards(page) == ["loop", "read_csv"]


def test_panel_dividers_clamp_at_their_limits(velunda):
    page = velunda

    wait_for(page, By.CSS_SELECTOR, "[data-testid=panel-left]")

    def width(panel: str) -> float:
        return page.run(
            f"return document.querySelector('[data-testid=panel-{panel}]').getBoundingClientRect().width;")

    def drag(divider: str, dx: int) -> None:
        handle = page.driver.find_element(By.CSS_SELECTOR, f"[data-testid=divider-{divider}]")
        ActionChains(page.driver).click_and_hold(handle).move_by_offset(dx, 0).release().perform()

    assert (width("left"), width("right")) == (176, 400)
    # The width follows the pointer, which grabs the 4 px divider somewhere across it.
    drag("left", 60)
    assert 236 <= width("left") <= 240
    drag("left", 600)
    assert width("left") == 400
    drag("left", -350)
    assert width("left") == 120
    drag("right", -200)
    assert 596 <= width("right") <= 604
    drag("right", -600)
    assert width("right") == 800
    drag("right", 700)
    assert width("right") == 300
    assert page.run("return document.body.className") == ""  # the resize ended on release


def test_palette_group_names_stay_whole(velunda):
    page = velunda
    wait_for(page, By.CSS_SELECTOR, "[data-testid=palette-group-file]")
    scroller = "document.querySelector('[data-testid=palette-group-file]').closest('.overflow-y-auto')"

    def names() -> list[dict]:
        """Each group name: its text, its lines, whether it is cut, its font size."""
        return page.run("""
            return [...document.querySelectorAll('[data-testid^=palette-group-] > button > span:first-of-type')]
              .map((label) => {
                const style = getComputedStyle(label);
                return {
                  text: label.textContent,
                  lines: Math.round(label.getBoundingClientRect().height / parseFloat(style.lineHeight)),
                  cut: label.scrollWidth > label.clientWidth,
                  size: parseFloat(style.fontSize),
                };
              });""")

    def scroll_bar_shows() -> bool:
        return page.run(f"const s = {scroller};"
                        "return s.scrollHeight > s.clientHeight && s.offsetWidth > s.clientWidth;")

    def open_groups(open: bool) -> None:
        for group in page.driver.find_elements(By.CSS_SELECTOR, "[data-testid^=palette-group-] > button"):
            if (group.get_attribute("aria-expanded") == "true") != open:
                group.click()

    # At the start width, with the scroll bar (every group open in a short window) and
    # without it (every group closed), and scrolled down: each name on one line, whole.
    page.driver.set_window_size(1280, 560)
    wait_until(scroll_bar_shows, message="the palette's scroll bar")
    page.run(f"{scroller}.scrollTop = 1e6;")
    assert [name["lines"] for name in names()] == [1] * 7
    assert not any(name["cut"] for name in names())
    assert "File Operations(1)" in [name["text"] for name in names()]
    open_groups(False)
    wait_until(lambda: not scroll_bar_shows(), message="no scroll bar")
    assert [(name["lines"], name["cut"], name["size"]) for name in names()] == [(1, False, 11)] * 7

    # At the narrowest width the names shrink, then wrap, and are never cut.
    open_groups(True)
    handle = page.driver.find_element(By.CSS_SELECTOR, "[data-testid=divider-left]")
    ActionChains(page.driver).click_and_hold(handle).move_by_offset(-100, 0).release().perform()
    wait_until(lambda: page.run(
        "return document.querySelector('[data-testid=panel-left]').getBoundingClientRect().width") == 120)
    narrow = names()
    assert not any(name["cut"] for name in narrow)
    assert all(9 <= name["size"] < 11 for name in narrow)


def test_record_appends_what_the_user_does(start_velunda, tmp_path):
    # The application finds the recorder at ../python/recorder.py from its folder.
    (tmp_path / "python").mkdir()
    shutil.copy(ROOT / "python" / "recorder.py", tmp_path / "python" / "recorder.py")
    page = start_velunda(cwd=tmp_path / "work")
    record = button(page, "Record")
    record.click()
    wait_until(lambda: record.text == "Stop", timeout=30, message="recording to start")
    play = button(page, "Play")
    assert not play.is_enabled()
    # Real clicks outside the window, made like a person would make them. The recorder needs
    # a moment to start listening after the command completes, so the user clicks again
    # until the first click shows up.

    def click_and_look() -> bool:
        subprocess.run(["xdotool", "mousemove", "1700", "1000", "click", "1"], check=True)
        time.sleep(0.5)
        return "click" in cards(page)
    wait_until(click_and_look, timeout=30, interval=0.5, message="a recorded click")
    # Typed into another program: keys that reach the application's own window are not
    # part of the recording.
    terminal = subprocess.Popen(["xterm", "-geometry", "40x10+1450+200", "-e", "sh", "-c", "cat > /dev/null"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(terminal.pid)],
                               capture_output=True, text=True, timeout=20)
        subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0]], check=True)
        subprocess.run(["xdotool", "type", "--delay", "30", "hi"], check=True)
        wait_until(lambda: "typetext" in cards(page), timeout=15, message="recorded typing")
    finally:
        terminal.terminate()
        terminal.wait(timeout=10)
    record.click()
    wait_until(lambda: record.text == "Record", timeout=30, message="recording to stop")
    recorded = cards(page)
    assert recorded[0] == "click" and recorded[-1] == "typetext"
    assert step_counter(page) == f"{len(recorded)} step" + ("" if len(recorded) == 1 else "s")
    subprocess.run(["xdotool", "mousemove", "1600", "1000", "click", "1"], check=True)
    time.sleep(1.0)
    assert cards(page) == recorded  # nothing is appended after Stop
