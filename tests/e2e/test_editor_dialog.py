"""The action editor dialog in the real window: opened from a card's Edit button, driven with
the real pointer and keyboard (xdotool), native file dialogs answered as a person would."""
from __future__ import annotations

import time
from pathlib import Path

from conftest import Page, answer_file_dialog, find_windows, wait_until, write_json, xdotool
from test_action_list import (Pointer, card_types, nested_summaries, open_inline_editor, open_script, picker_running,
                              script, texts)

DIALOG = "[data-testid=editor-dialog]"


def summaries(page: Page) -> list[str]:
    return texts(page, "[data-testid=card-summary]")


def open_editor(page: Page, pointer: Pointer, card: int) -> None:
    pointer.click(pointer.center("[title='Edit action']", card))
    wait_until(lambda: page.run("return !!document.querySelector(arguments[0]);", DIALOG),
               timeout=5, message="the editor dialog")


def dialog_open(page: Page) -> bool:
    return page.run("return !!document.querySelector(arguments[0]);", DIALOG)


def press(pointer: Pointer, label: str) -> None:
    """Clicks the dialog's button whose text or tooltip is `label`."""
    index = pointer.page.run(
        "return Array.from(document.querySelectorAll(arguments[0] + ' button'))"
        ".findIndex((b) => b.textContent.trim() === arguments[1] || b.title === arguments[1]"
        " || b.getAttribute('aria-label') === arguments[1]);", DIALOG, label)
    assert index >= 0, f"no button {label!r} in the dialog"
    pointer.click(pointer.center(f"{DIALOG} button", index))


def field_value(page: Page, label: str) -> str:
    return page.run(
        "const l = Array.from(document.querySelectorAll(arguments[0] + ' label'))"
        ".find((e) => e.textContent === arguments[1]);"
        "return document.getElementById(l.htmlFor).value;", DIALOG, label)


def focused_label(page: Page) -> str | None:
    return page.run(
        "const e = document.activeElement; if (!e || !e.id) return null;"
        "const l = document.querySelector(`label[for=\"${e.id}\"]`); return l && l.textContent;")


def test_keyboard_cancel_pick_and_save_on_a_click(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "click.json", script([
        {"type": "wait", "duration": 1},
        {"type": "click", "x": 5, "y": 6, "button": "left", "duration": 0},
    ])))
    pointer = Pointer(velunda)
    wait_until(lambda: summaries(velunda) == ["1 s", "5 • 6 • left • 0 ms"], timeout=5, message="the script")

    # The focus starts in the first field and Tab walks the fields in order; Escape, Enter and
    # a click beside the dialog leave it open.
    open_editor(velunda, pointer, 1)
    assert texts(velunda, f"{DIALOG} h2") == ["Edit Click Action"]
    wait_until(lambda: focused_label(velunda) == "X Position", timeout=5, message="the focus in X")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "15", "42")
    xdotool("key", "Tab", "Tab", "Tab")  # past the Pick and Recapture buttons
    wait_until(lambda: focused_label(velunda) == "Y Position", timeout=10, message="the focus in Y")
    xdotool("key", "Return", "Escape")
    pointer.click((5, 500))  # on the dim layer, beside the card
    time.sleep(0.3)
    assert dialog_open(velunda)
    assert field_value(velunda, "X Position") == "42"

    press(pointer, "Cancel")
    wait_until(lambda: not dialog_open(velunda), timeout=5, message="the dialog to close")
    assert summaries(velunda) == ["1 s", "5 • 6 • left • 0 ms"]

    # Pick: the window hides, the next click on the screen gives both numbers.
    open_editor(velunda, pointer, 1)
    press(pointer, "Click anywhere on screen to set position")
    wait_until(picker_running, timeout=20, message="the picker to start")
    target = (700, 20)
    for _ in range(10):
        time.sleep(0.7)
        xdotool("mousemove", "--sync", *map(str, target))
        xdotool("click", "1")
        if dialog_open(velunda) and field_value(velunda, "X Position") != "5":
            break
    wait_until(lambda: field_value(velunda, "X Position") == "700" and field_value(velunda, "Y Position") == "20",
               timeout=10, message="the picked position in the fields")
    wait_until(lambda: "Pick" in texts(velunda, f"{DIALOG} button"), timeout=10, message="the pick to end")
    assert summaries(velunda) == ["1 s", "5 • 6 • left • 0 ms"]  # not before Save

    press(pointer, "Save Changes")
    wait_until(lambda: summaries(velunda) == ["1 s", "700 • 20 • left • 0 ms"], timeout=5,
               message="the saved position on the card")
    assert not dialog_open(velunda)


def browse(page: Page, pointer: Pointer, path: Path) -> None:
    press(pointer, "Browse")
    answer_file_dialog("Open File", path)
    wait_until(lambda: not find_windows("^Open File$"), message="the dialog to close")


def checklist(page: Page) -> list[str]:
    return texts(page, "[data-testid=column-checklist] label")


def test_browse_and_detect_from_a_csv_and_a_workbook(velunda, tmp_path):
    from openpyxl import Workbook

    people = tmp_path / "people.csv"
    people.write_text('"city", zip ,name\nOslo,0150,Ada\n', encoding="utf-8")
    book = Workbook()
    book.active.append(["month", "amount", "region"])
    book.active.append(["jan", 3, "north"])
    workbook = tmp_path / "sales.xlsx"
    book.save(workbook)
    open_script(velunda, write_json(tmp_path / "data.json", script([
        {"type": "read_csv", "var_name": "people", "file_path": "", "delimiter": "auto", "encoding": "auto"},
        {"type": "filter", "var_name": "people", "column": "", "filter_operator": "==", "filter_value": ""},
        {"type": "read_excel", "var_name": "sales", "file_path": str(workbook), "sheet_name": ""},
        {"type": "select_columns", "var_name": "sales", "columns": ""},
    ])))
    pointer = Pointer(velunda)
    wait_until(lambda: len(card_types(velunda)) == 4, timeout=5, message="the script")

    # Browse on the reader: the open dialog answered with the CSV's path.
    open_editor(velunda, pointer, 0)
    browse(velunda, pointer, people)
    wait_until(lambda: field_value(velunda, "File Path") == str(people), timeout=5, message="the chosen path")
    press(pointer, "Save Changes")
    # (The summary cuts the path after 40 characters.)
    wait_until(lambda: summaries(velunda)[0].startswith("people • " + str(people)[:40]), timeout=5,
               message="the path on the card")

    # Detect on the filter: the CSV's names as suggestions of the column field.
    open_editor(velunda, pointer, 1)
    press(pointer, "Detect columns")
    wait_until(lambda: texts(velunda, f"{DIALOG} datalist") is not None and velunda.run(
        "return Array.from(document.querySelectorAll(arguments[0] + ' datalist option'), (o) => o.value);",
        DIALOG) == ["city", "zip", "name"], timeout=10, message="the detected CSV columns")
    press(pointer, "Cancel")

    # Detect on select_columns reading a real workbook; ticks make the list.
    open_editor(velunda, pointer, 3)
    press(pointer, "Detect columns")
    wait_until(lambda: checklist(velunda) == ["month", "amount", "region"], timeout=30,
               message="the workbook's columns")
    for name in ("region", "month"):
        pointer.click(pointer.center("[data-testid=column-checklist] label", checklist(velunda).index(name)))
    wait_until(lambda: field_value(velunda, "Columns (comma-separated)") == "region, month", timeout=5,
               message="the ticked columns")
    press(pointer, "Save Changes")
    wait_until(lambda: summaries(velunda)[3] == "sales • region,month", timeout=5, message="the saved list")


def test_quick_added_waits_reach_the_loop_on_save(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "loop.json", script([
        {"type": "loop", "iterations": 2, "data_source": "", "actions": []},
    ])))
    pointer = Pointer(velunda)
    wait_until(lambda: card_types(velunda) == ["loop"], timeout=5, message="the script")
    open_editor(velunda, pointer, 0)
    assert "No actions in loop yet" in texts(velunda, DIALOG)[0]
    press(pointer, "Wait")
    press(pointer, "Wait")
    wait_until(lambda: "Actions in Loop (2)" in texts(velunda, DIALOG)[0], timeout=5, message="two waits")
    assert nested_summaries(velunda) == []  # the list behind shows the document, still empty
    press(pointer, "Save Changes")
    wait_until(lambda: nested_summaries(velunda) == ["1 s", "1 s"], timeout=5, message="the saved waits")


def number_inputs(page: Page, scope: str) -> list[str]:
    return page.run("return Array.from(document.querySelectorAll(arguments[0] + ' input[type=number]'),"
                    " (e) => e.value);", scope)


def test_negative_and_half_typed_numbers_stay_as_typed(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "numbers.json", script([
        {"type": "click", "x": 5, "y": 6, "button": "left", "duration": 0},
        {"type": "loop", "iterations": 1, "data_source": "", "actions": [
            {"type": "click", "x": 1, "y": 2, "button": "left", "duration": 0},
            {"type": "custom", "code": "pass"},
        ]},
    ])))
    pointer = Pointer(velunda)
    wait_until(lambda: summaries(velunda)[0] == "5 • 6 • left • 0 ms", timeout=5, message="the script")

    # In the dialog: a minus sign first, then the digits; a half-typed decimal committed by Enter.
    # (The keys are pressed by name: xdotool's own typing of a "-" inside a longer text does not
    # reach the page as the minus key.)
    open_editor(velunda, pointer, 0)
    wait_until(lambda: focused_label(velunda) == "X Position", timeout=5, message="the focus in X")
    xdotool("key", "ctrl+a")
    xdotool("key", "--delay", "40", "minus", "5")
    wait_until(lambda: field_value(velunda, "X Position") == "-5", timeout=5, message="-5 in X")
    xdotool("key", "Tab", "Tab", "Tab")  # past the Pick and Recapture buttons
    wait_until(lambda: focused_label(velunda) == "Y Position", timeout=10, message="the focus in Y")
    xdotool("key", "ctrl+a")
    xdotool("key", "--delay", "40", "minus", "0", "period", "2", "5")
    xdotool("key", "Return")
    wait_until(lambda: field_value(velunda, "Y Position") == "-0.25", timeout=5, message="-0.25 in Y")
    assert field_value(velunda, "X Position") == "-5"
    press(pointer, "Save Changes")
    wait_until(lambda: summaries(velunda)[0] == "-5 • -0.25 • left • 0 ms", timeout=5,
               message="the saved numbers on the card")

    # In the list's inline editor of a nested click, left with Tab.
    open_inline_editor(pointer, 0)
    pointer.click(pointer.center("[data-testid=inline-editor] input[type=number]"))
    xdotool("key", "ctrl+a")
    xdotool("key", "--delay", "40", "minus", "1", "2")
    wait_until(lambda: number_inputs(velunda, "[data-testid=inline-editor]")[0] == "-12", timeout=5,
               message="-12 in the nested X")
    xdotool("key", "Tab")
    wait_until(lambda: nested_summaries(velunda)[0] == "-12 • 2 • left • 0 ms", timeout=5,
               message="the nested number")

    # A custom step in the loop has its code field in the list.
    open_inline_editor(pointer, 1)
    pointer.click(pointer.center("[data-testid=inline-editor] textarea"))
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", "x = 1")
    wait_until(lambda: nested_summaries(velunda)[1].startswith("x = 1"), timeout=5, message="the nested code")


def focused_button(page: Page) -> str | None:
    return page.run("const e = document.activeElement;"
                    "return e && e.tagName === 'BUTTON' ? e.textContent.trim() : null;")


def test_window_shortcuts_leave_the_document_alone_while_the_dialog_is_open(velunda, tmp_path):
    first = write_json(tmp_path / "a.json", script([
        {"type": "click", "x": 5, "y": 6, "button": "left", "duration": 0},
        {"type": "keypress", "key": "a", "duration": 0},
    ]))
    write_json(tmp_path / "b.json", script([{"type": "wait", "duration": 2}]))
    open_script(velunda, first)
    pointer = Pointer(velunda)
    wait_until(lambda: summaries(velunda) == ["5 • 6 • left • 0 ms", "a • 0 ms"], timeout=5, message="the script")
    # An edit that undo could take back, made before the dialog opens.
    pointer.click(pointer.center("[title='Delete action']", 0))
    wait_until(lambda: summaries(velunda) == ["a • 0 ms"], timeout=5, message="the deletion")
    xdotool("key", "ctrl+z")
    wait_until(lambda: summaries(velunda) == ["5 • 6 • left • 0 ms", "a • 0 ms"], timeout=5, message="the undo")

    open_editor(velunda, pointer, 1)
    wait_until(lambda: focused_label(velunda) == "Key", timeout=5, message="the focus in Key")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "15", "enter")
    xdotool("key", "Tab", "Tab")
    wait_until(lambda: focused_button(velunda) == "Cancel", timeout=5, message="the focus on Cancel")
    # Undo, redo, open, save and paste from the keyboard, then Tab: once the focus has moved
    # on, the keys before it have been handled.
    xdotool("key", "ctrl+z", "ctrl+shift+z", "ctrl+y", "ctrl+o", "ctrl+s", "ctrl+v", "Tab")
    wait_until(lambda: focused_button(velunda) == "Save Changes", timeout=5, message="the focus on Save")
    assert summaries(velunda) == ["5 • 6 • left • 0 ms", "a • 0 ms"]
    assert not find_windows("^(Open File|Save File)$")
    assert field_value(velunda, "Key") == "enter"

    xdotool("key", "Return")
    wait_until(lambda: summaries(velunda) == ["5 • 6 • left • 0 ms", "enter • 0 ms"], timeout=5,
               message="the edit saved into the script it was opened from")
    assert not dialog_open(velunda)
    assert not find_windows("^(Open File|Save File)$")
    assert texts(velunda, "[data-testid=list-step-count]") == ["2 steps"]
