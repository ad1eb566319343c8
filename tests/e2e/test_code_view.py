"""The Code view in the real window: the script as Python text, an edit typed into the code
area and read back into the steps, and Copy code reaching the X clipboard."""
from __future__ import annotations

import subprocess

from conftest import Page, find_windows, wait_until, write_json, xdotool
from test_action_list import Pointer, card_types, open_script, script, texts
from test_page_frame import expect_notice

CODE = "#code-view-text"

STEPS = [
    {"type": "click", "x": 100, "y": 200, "button": "left", "duration": 0},
    {"type": "loop", "iterations": 2, "data_source": "", "actions": [
        {"type": "typetext", "text": "it's {done}", "interval": 0.05},
        {"type": "wait", "duration": 0.5},
    ]},
    {"type": "read_csv", "var_name": "df", "file_path": "C:\\in.csv", "delimiter": ";", "encoding": "auto"},
]

EXPECTED = "\n".join([
    "#!/usr/bin/env python3",
    '"""',
    "List",
    '"""',
    "",
    "import time",
    "import pyperclip",
    "from pevrin_windows import inputs, mouse, keyboard",
    "",
    "import pandas as pd",
    "",
    "def main():",
    '    """Main automation script"""',
    "    mouse.click(100, 200, button='left')",
    "    for i in range(2):",
    "        # Copy to clipboard and paste (instant)",
    "        pyperclip.copy(f\"it's {row['done']}\")",
    "        keyboard.press('ctrl+v')",
    "        time.sleep(0.5)",
    "    df = pd.read_csv('C:\\\\in.csv', sep=';')",
    "",
    'if __name__ == "__main__":',
    "    main()",
    "",
])


def press_view(page: Page, label: str) -> None:
    page.run("Array.from(document.querySelectorAll('button'))"
             ".find((b) => b.textContent.trim() === arguments[0]).click();", label)


def code_text(page: Page) -> str | None:
    return page.run("return document.querySelector(arguments[0])?.value ?? null;", CODE)


def open_code_view(page: Page, tmp_path) -> None:
    open_script(page, write_json(tmp_path / "list.json", script(STEPS)))
    wait_until(lambda: card_types(page) == ["click", "loop", "read_csv"], message="the opened script")
    press_view(page, "Code")
    wait_until(lambda: code_text(page) is not None, message="the code area")


def test_the_code_view_shows_the_document_as_highlighted_python(velunda, tmp_path):
    open_code_view(velunda, tmp_path)
    assert code_text(velunda) == EXPECTED
    # The highlighted copy under the text area holds the same text, in Python tokens.
    shown = velunda.run("return document.querySelector('[data-testid=code-view] pre').textContent;")
    assert shown == EXPECTED
    tokens = velunda.run(
        "return Array.from(document.querySelectorAll('[data-testid=code-view] pre .token.number'),"
        " (t) => [t.textContent, getComputedStyle(t).color]);")
    assert ["100", "rgb(240, 141, 73)"] in tokens
    assert texts(velunda, "[data-testid=code-view] .text-\\[11px\\]") == ["3 steps"]


def test_an_edit_typed_into_the_code_reaches_the_builder(velunda, tmp_path):
    open_code_view(velunda, tmp_path)
    pointer = Pointer(velunda)
    # Put the caret on the click's x with the pointer's line, then select the number and
    # type over it with the real keyboard.
    pointer.click(pointer.center(CODE))
    start = EXPECTED.index("100, 200")
    velunda.run("const area = document.querySelector(arguments[0]);"
                "area.focus(); area.setSelectionRange(arguments[1], arguments[1] + 3);", CODE, start)
    xdotool("type", "--delay", "30", "250")
    wait_until(lambda: "mouse.click(250, 200, button='left')" in (code_text(velunda) or ""),
               message="the typed number in the code")
    # Enter keeps the indentation of the line; the new line reads as a step of its own.
    xdotool("key", "End", "Return")
    xdotool("type", "--delay", "30", "time.sleep(3)")
    wait_until(lambda: "    mouse.click(250, 200, button='left')\n    time.sleep(3)\n" in (code_text(velunda) or ""),
               message="the new line, indented like the one above")

    before = set(find_windows("^Velunda$"))
    pointer.click(pointer.center("[title='Update script from code']"))
    expect_notice(velunda, "Script updated from code!", before)
    wait_until(lambda: not velunda.run("return !!document.querySelector(\"[title='Update script from code']\");"),
               message="the update button to go")
    assert "mouse.click(250, 200, button='left')\n    time.sleep(3)\n" in code_text(velunda)

    press_view(velunda, "Builder")
    wait_until(lambda: card_types(velunda) == ["click", "wait", "loop", "read_csv"], message="the updated steps")
    summaries = texts(velunda, "[data-testid=card-summary]")
    assert summaries[0].startswith("250 • 200 • left")
    assert summaries[1] == "3 s"


def test_copy_code_puts_the_text_on_the_clipboard(velunda, tmp_path):
    open_code_view(velunda, tmp_path)
    pointer = Pointer(velunda)
    before = set(find_windows("^Velunda$"))
    pointer.click(pointer.center("[title='Copy code']"))
    expect_notice(velunda, "Python code copied to clipboard!", before)

    def clipboard() -> str | None:
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              text=True, timeout=10)
        return done.stdout if done.returncode == 0 else None

    assert wait_until(lambda: clipboard() == EXPECTED and clipboard(), message="the copied text") == EXPECTED


def test_tab_indents_by_two_spaces_and_shift_tab_takes_them_away(velunda, tmp_path):
    open_code_view(velunda, tmp_path)
    pointer = Pointer(velunda)
    pointer.click(pointer.center(CODE))
    line = "    mouse.click(100, 200, button='left')"
    start = EXPECTED.index(line)
    velunda.run("const area = document.querySelector(arguments[0]);"
                "area.focus(); area.setSelectionRange(arguments[1], arguments[1]);", CODE, start + 4)
    xdotool("key", "Tab")
    wait_until(lambda: "\n      mouse.click(100" in (code_text(velunda) or ""), message="two spaces from Tab")
    assert "\t" not in code_text(velunda)
    assert velunda.run("return document.activeElement === document.querySelector(arguments[0]);", CODE)
    xdotool("key", "shift+Tab")
    wait_until(lambda: ("\n" + line + "\n") in (code_text(velunda) or ""), message="Shift+Tab to take them away")
    assert "\t" not in code_text(velunda)
