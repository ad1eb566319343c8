"""The data preview panel in the real window: a real CSV read and filtered by real pandas,
chosen, filtered and copied with the real pointer and keyboard, and the steps it adds run
by Python."""
from __future__ import annotations

import json
import subprocess
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

from conftest import Page, answer_file_dialog, wait_until, write_json, xdotool
from test_action_list import Pointer, card_types, open_script, script
from test_page_frame import expect_notice, velunda_windows

# Python starts and imports pandas for every preview; a busy machine takes its time.
LOAD_TIMEOUT = 90

PEOPLE = [
    ["name", "city", "age"],
    ["Ann", "Berlin", "31"],
    ["Bob", "", "40"],
    ["O'Brien", "C:\\temp\\", "7"],
    ['Say "hi"', "Rome", "9"],
    ["Hannah", "Berlin", "52"],
]


def write_people(path: Path) -> Path:
    def field(text: str) -> str:
        return '"' + text.replace('"', '""') + '"' if '"' in text or "," in text else text
    path.write_text("".join(",".join(map(field, row)) + "\n" for row in PEOPLE), encoding="utf-8")
    return path


def reader(path: Path, name: str = "df") -> dict:
    return {"type": "read_csv", "var_name": name, "file_path": str(path), "delimiter": "auto", "encoding": "auto"}


def table_column(page: Page, column: int) -> list[str]:
    """The texts of one column of the preview's rows (column 0 is the row number)."""
    return page.run(
        "return Array.from(document.querySelectorAll('[data-testid=preview-table] tbody tr'),"
        " (row) => row.children[arguments[0]].textContent);", column)


def center_of(page: Page, pointer: Pointer, selector: str, text: str) -> tuple[int, int]:
    """Screen point of the first element matching `selector` whose text is `text`."""
    rect = page.run(
        "const el = Array.from(document.querySelectorAll(arguments[0]))"
        "  .find((e) => e.textContent.trim() === arguments[1]);"
        "if (!el) return null; const r = el.getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", selector, text)
    assert rect is not None, f"no {selector} reading {text!r}"
    return round(rect[0]) + pointer.dx, round(rect[1]) + pointer.dy


def header_button(page: Page, pointer: Pointer, column: str, title: str) -> tuple[int, int]:
    rect = page.run(
        "const th = Array.from(document.querySelectorAll('[data-testid=preview-table] th'))"
        "  .find((e) => e.querySelector('span')?.textContent === arguments[0]);"
        "const r = th.querySelector(`[title='${arguments[1]}']`).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", column, title)
    return round(rect[0]) + pointer.dx, round(rect[1]) + pointer.dy


def refresh(page: Page, pointer: Pointer) -> None:
    # The click goes through the X server and reaches the page a moment later, and a quick
    # load may be over between two looks: an observer notes that loading began.
    page.run("""window.loadingSeen = false;
        const watch = new MutationObserver(() => {
          if (document.body.textContent.includes('Loading preview...')) {
            window.loadingSeen = true;
            watch.disconnect();
          }
        });
        watch.observe(document.body, {childList: true, subtree: true, characterData: true});""")
    pointer.click(center_of(page, pointer, "button", "Refresh"))
    wait_until(lambda: page.run("return window.loadingSeen && "
                                "!document.body.textContent.includes('Loading preview...');"),
               timeout=LOAD_TIMEOUT, message="the preview to load")


def choose_step(page: Page, label: str) -> None:
    select = page.driver.find_element(By.XPATH, "//label[.//span[text()='View at Step']]//select")
    Select(select).select_by_visible_text(label)


def clipboard() -> str:
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
    return done.stdout.decode() if done.returncode == 0 else ""


def add_as_step(page: Page, pointer: Pointer, column: str, *values: str) -> None:
    """Ticks the values in the column's menu, adds them as a step, answers the message and
    clears the column again."""
    pointer.click(header_button(page, pointer, column, "Filter options"))
    for value in values:
        # A column's values are worked out after the table is drawn: a busy machine lists
        # them a moment later.
        wait_until(lambda: page.run(
            "return Array.from(document.querySelectorAll('[data-testid=filter-values] label'))"
            "  .some((e) => e.textContent.trim() === arguments[0]);", value),
            timeout=LOAD_TIMEOUT, message=f"the value {value!r} in the menu")
        pointer.click(center_of(page, pointer, "[data-testid=filter-values] label", value))
    wait_until(lambda: page.run("return document.body.textContent.includes(arguments[0]);",
                                f"{len(values)} of "), message="the ticks")
    pointer.click(header_button(page, pointer, column, "Filter options"))  # closes the menu
    before = velunda_windows()
    pointer.click(header_button(page, pointer, column, "Add as automation step"))
    expect_notice(page, "Added filter step: ", before)
    pointer.click(header_button(page, pointer, column, "Clear filters"))


def test_a_step_preview_filters_copies_and_becomes_steps(velunda, tmp_path):
    people = write_people(tmp_path / "people.csv")
    out = tmp_path / "out.csv"
    open_script(velunda, write_json(tmp_path / "script.json", script([
        reader(people),
        {"type": "filter", "var_name": "df", "column": "city", "filter_operator": "==", "filter_value": "Berlin"},
        {"type": "save_csv", "var_name": "df", "file_path": str(out), "delimiter": ","},
    ])))
    wait_until(lambda: card_types(velunda) == ["read_csv", "filter", "save_csv"], message="the opened script")
    pointer = Pointer(velunda)

    # The data frame and its first step are chosen; the filtered frame after step 2.
    choose_step(velunda, "Step 2: Filter")
    refresh(velunda, pointer)
    assert table_column(velunda, 1) == ["Ann", "Hannah"]
    assert "Showing 2 of 2 rows" in velunda.run("return document.body.textContent;")
    assert not out.exists()  # the preview stopped at the chosen step

    # Ctrl+C puts the selected cell on the X clipboard, with the copied note.
    pointer.click(center_of(velunda, pointer, "[data-testid=preview-table] td", "Hannah"))
    xdotool("key", "ctrl+c")
    wait_until(lambda: clipboard() == "Hannah", message="the cell on the clipboard")
    assert velunda.run("return document.body.textContent.includes('✓ Copied: Hannah');")

    # The whole file at step 1; hostile values chosen in the menus become steps, each right
    # after the step viewed, which then is the new step.
    choose_step(velunda, "Step 1: Load CSV")
    refresh(velunda, pointer)
    assert table_column(velunda, 1) == ["Ann", "Bob", "O'Brien", 'Say "hi"', "Hannah"]
    add_as_step(velunda, pointer, "city", "C:\\temp\\")
    wait_until(lambda: card_types(velunda) == ["read_csv", "filter", "filter", "save_csv"],
               message="the first new step after the viewed one")
    add_as_step(velunda, pointer, "name", "O'Brien", 'Say "hi"', "Ann")
    wait_until(lambda: card_types(velunda) == ["read_csv", "filter", "custom", "filter", "save_csv"],
               message="the two new steps after the viewed ones")
    viewed = velunda.driver.find_element(By.XPATH, "//label[.//span[text()='View at Step']]//select")
    wait_until(lambda: Select(viewed).first_selected_option.text == "Step 3: Custom", message="the new step viewed")

    # Refreshed at the new step, the table holds the rows the preview showed with those
    # values chosen: "Ann" also keeps Hannah, as the preview's filter does.
    refresh(velunda, pointer)
    assert table_column(velunda, 1) == ["O'Brien"]

    # Saved as a person would, then each new step run by Python after the reader.
    saved = tmp_path / "saved.json"
    velunda.run("Array.from(document.querySelectorAll('header button'))"
                ".find((b) => b.textContent.trim() === 'Save').click();")
    before = velunda_windows()
    answer_file_dialog("Save File", saved)
    expect_notice(velunda, "Script saved successfully!", before)
    actions = json.loads(saved.read_text(encoding="utf-8"))["actions"]
    assert actions[1]["filter_value"] == "C:\\temp\\"
    for step, names in [(actions[1], ["O'Brien"]), (actions[2], ["Ann", "O'Brien", 'Say "hi"', "Hannah"])]:
        answer = velunda.invoke("execute_until_step", {"actions": [actions[0], step], "stepIndex": 1, "varName": "df"})
        assert answer["ok"], answer
        assert [row[0] for row in answer["value"][1:]] == names, step


def test_a_failing_step_shows_its_error(velunda, tmp_path):
    people = write_people(tmp_path / "people.csv")
    open_script(velunda, write_json(tmp_path / "script.json", script([
        reader(people),
        {"type": "filter", "var_name": "df", "column": "nope", "filter_operator": "==", "filter_value": "1"},
    ])))
    wait_until(lambda: card_types(velunda) == ["read_csv", "filter"], message="the opened script")
    pointer = Pointer(velunda)
    choose_step(velunda, "Step 2: Filter")
    refresh(velunda, pointer)
    alert = velunda.run("return document.querySelector('[role=alert]')?.textContent;")
    assert alert.startswith("Python execution failed: KeyError:") and "nope" in alert, alert
    pointer.click(center_of(velunda, pointer, "button", "Show details"))
    details = wait_until(lambda: velunda.run(
        "return document.querySelector('[data-testid=preview-error-details]')?.textContent;"),
        message="the traceback")
    assert details.startswith("Python execution failed: Traceback (most recent call last):")
