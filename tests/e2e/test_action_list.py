"""The action list in the real window, driven with the real pointer and keyboard
(xdotool): drops from the palette, reordering, copy and paste, Pick and column names."""
from __future__ import annotations

import time
from pathlib import Path

from conftest import Page, answer_file_dialog, find_windows, wait_until, write_json, xdotool

CARD = "[data-testid=action-card]"


class Pointer:
    """The real mouse over the page: page coordinates turned into screen coordinates."""

    def __init__(self, page: Page):
        self.page = page
        self.dx, self.dy = self._calibrate()

    def _calibrate(self) -> tuple[int, int]:
        # Where does a screen point land in the page? Move there and ask the page; the second
        # move is the one read, so a late event of the first cannot be taken for it.
        self.page.run("window.__seen = null;"
                      "addEventListener('pointermove', (e) => { window.__seen = [e.clientX, e.clientY]; }, true);")

        def seen():
            return self.page.run("return window.__seen;")

        xdotool("mousemove", "--sync", "600", "400")
        first = wait_until(seen, message="the page to see the pointer")
        xdotool("mousemove", "--sync", "650", "430")
        second = wait_until(lambda: seen() != first and seen(), message="the page to see the pointer move")
        return 650 - round(second[0]), 430 - round(second[1])

    def center(self, selector: str, index: int = 0) -> tuple[int, int]:
        rect = self.page.run(
            "const el = document.querySelectorAll(arguments[0])[arguments[1]];"
            "if (!el) return null; const r = el.getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];", selector, index)
        assert rect is not None, f"no element {selector} #{index}"
        return round(rect[0]) + self.dx, round(rect[1]) + self.dy

    def below(self, selector: str, index: int, gap: int) -> tuple[int, int]:
        bottom = self.page.run(
            "const r = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();"
            "return [r.left + r.width / 2, r.bottom];", selector, index)
        return round(bottom[0]) + self.dx, round(bottom[1]) + gap + self.dy

    def move(self, point: tuple[int, int]) -> None:
        xdotool("mousemove", "--sync", str(point[0]), str(point[1]))

    def click(self, point: tuple[int, int]) -> None:
        self.move(point)
        xdotool("click", "1")

    def settle_pointer(self, point: tuple[int, int]) -> None:
        """Waits until the page has seen the pointer at `point` and drawn two frames since,
        so that a drop sees where the pointer is (a busy machine can lag behind xdotool)."""
        client = [point[0] - self.dx, point[1] - self.dy]
        wait_until(lambda: self.page.run("return window.__seen;") == client, timeout=10,
                   message=f"the page to see the pointer at {client}")
        self.page.driver.execute_async_script(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def drag(self, start: tuple[int, int], end: tuple[int, int], steps: int = 12) -> None:
        """Press, move in small steps as a hand does, rest on the target, release."""
        self.move(start)
        xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            self.move((start[0] + (end[0] - start[0]) * i // steps,
                       start[1] + (end[1] - start[1]) * i // steps))
            time.sleep(0.02)
        self.settle_pointer(end)
        xdotool("mouseup", "1")
        time.sleep(0.1)


def texts(page: Page, selector: str) -> list[str]:
    return page.run("return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent);",
                    selector)


def card_types(page: Page) -> list[str]:
    """The operation id of each drawn card, in order (the card shows the operation's name)."""
    return page.run("return [...document.querySelectorAll('[data-testid=action-card]')]"
                    ".map((card) => card.dataset.type);")


def nested_summaries(page: Page) -> list[str]:
    return texts(page, "[data-testid=nested-summary]")


def settled(page: Page) -> None:
    """Waits for the cards to stop moving: after a drop the others slide back into place."""
    read = "return Array.from(document.querySelectorAll('li'), (e) => e.getBoundingClientRect().top);"
    last = [page.run(read)]

    def still() -> bool:
        time.sleep(0.1)
        now = page.run(read)
        same = now == last[0]
        last[0] = now
        return same
    wait_until(still, timeout=5, message="the cards to settle")


def wait_for(page: Page, read, expected, message: str):
    wait_until(lambda: read(page) == expected, timeout=5, message=f"{message}: {expected!r}")
    settled(page)


def open_script(page: Page, path: Path) -> None:
    """Opens a script file with the header's Open button and the native dialog."""
    page.run("Array.from(document.querySelectorAll('header button'))"
             ".find((b) => b.textContent.trim() === 'Open').click();")
    answer_file_dialog("Open File", path)
    wait_until(lambda: not find_windows("^Open File$"), message="the dialog to close")


def script(actions: list[dict]) -> dict:
    return {"name": "List", "description": "", "actions": actions,
            "created_at": "2025-01-31T09:15:02.123Z", "modified_at": "2025-01-31T09:15:02.123Z",
            "version": "1.0.0"}


def test_palette_entries_drop_on_the_list_and_into_an_expanded_loop(velunda):
    pointer = Pointer(velunda)
    pointer.drag(pointer.center("[data-testid=palette-entry-loop]"), pointer.center("[data-testid=script-canvas]"))
    wait_for(velunda, card_types, ["loop"], "a loop dropped on the empty list")

    pointer.drag(pointer.center("[data-testid=palette-entry-wait]"), pointer.center("[data-testid=loop-drop-zone]"))
    wait_for(velunda, nested_summaries, ["1 s"], "a wait dropped into the loop")

    # Onto a card: nothing. Below the last card: appended.
    pointer.drag(pointer.center("[data-testid=palette-entry-click]"), pointer.center("[data-testid=card-name]"))
    time.sleep(0.3)
    assert card_types(velunda) == ["loop"]
    pointer.drag(pointer.center("[data-testid=palette-entry-keypress]"), pointer.below(CARD, 0, 40))
    wait_for(velunda, card_types, ["loop", "keypress"], "a key press dropped below the last card")
    assert nested_summaries(velunda) == ["1 s"]


def add_by_double_click(page: Page, pointer: Pointer, *operation_ids: str) -> None:
    for operation_id in operation_ids:
        pointer.move(pointer.center(f"[data-testid=palette-entry-{operation_id}]"))
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
    wait_until(lambda: len(card_types(page)) == len(operation_ids), timeout=5, message="the new cards")


def test_dragging_a_card_by_its_handle_reorders(velunda):
    pointer = Pointer(velunda)
    add_by_double_click(velunda, pointer, "click", "keypress", "typetext")
    assert card_types(velunda) == ["click", "keypress", "typetext"]

    pointer.drag(pointer.center("[data-testid=card-handle]", 0), pointer.center(CARD, 2))
    wait_for(velunda, card_types, ["keypress", "typetext", "click"], "the first card moved onto the third")
    pointer.drag(pointer.center("[data-testid=card-handle]", 2), pointer.center(CARD, 1))
    wait_for(velunda, card_types, ["keypress", "click", "typetext"], "the third card moved onto the second")
    # The numbers follow the positions.
    assert [t[0] for t in texts(velunda, CARD)] == ["1", "2", "3"]


def test_copy_paste_duplicate_and_delete(velunda):
    pointer = Pointer(velunda)
    add_by_double_click(velunda, pointer, "click", "keypress", "typetext", "wait")
    pointer.click(pointer.center("[data-testid=card-summary]", 2))  # selects the third card
    xdotool("key", "ctrl+c")
    xdotool("key", "ctrl+v")
    wait_for(velunda, card_types, ["click", "keypress", "typetext", "typetext", "wait"],
             "the copy after the third card")
    xdotool("key", "ctrl+v")
    wait_for(velunda, card_types, ["click", "keypress", "typetext", "typetext", "typetext", "wait"], "a second copy")
    assert texts(velunda, "[data-testid=list-step-count]") == ["6 steps"]

    pointer.click(pointer.center("[title='Duplicate action']", 0))
    wait_for(velunda, card_types, ["click", "click", "keypress", "typetext", "typetext", "typetext", "wait"],
             "the duplicate after the first card")
    pointer.click(pointer.center("[title='Delete action']", 6))
    pointer.click(pointer.center("[title='Delete action']", 1))
    wait_for(velunda, card_types, ["click", "keypress", "typetext", "typetext", "typetext"], "two cards deleted")

    # The Paste button appends.
    pointer.click(pointer.center("[title='Paste action (Ctrl+V)']"))
    wait_for(velunda, card_types, ["click", "keypress", "typetext", "typetext", "typetext", "typetext"],
             "pasted at the end")


def test_copy_and_paste_keys_stay_with_a_text_field(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "loop.json", script([
        {"type": "loop", "iterations": 1, "data_source": "",
         "actions": [{"type": "keypress", "key": "tab", "duration": 0}]},
        {"type": "wait", "duration": 1},
    ])))
    pointer = Pointer(velunda)
    wait_for(velunda, card_types, ["loop", "wait"], "the opened script")
    pointer.click(pointer.center("[data-testid=card-summary]", 1))  # a selection, so Ctrl+C could copy
    pointer.move(pointer.center("[data-testid=nested-card]"))
    pointer.click(pointer.center("[data-testid=nested-card] [title='Edit action']"))
    field = pointer.center("[data-testid=inline-editor] input[type=text]")
    pointer.click(field)
    xdotool("key", "ctrl+a")
    xdotool("key", "ctrl+c")
    xdotool("key", "End")
    xdotool("key", "ctrl+v")
    wait_for(velunda, nested_summaries, ["tabtab • 0 ms"], "the field's own paste")
    assert card_types(velunda) == ["loop", "wait"]
    assert not velunda.run("return !!document.querySelector(\"[title='Paste action (Ctrl+V)']\");")


def picker_running() -> bool:
    """Whether the position picker's Python process has started (read from /proc)."""
    for cmdline in Path("/proc").glob("[0-9]*/cmdline"):
        try:
            if b"pick_position.py" in cmdline.read_bytes():
                return True
        except OSError:
            pass
    return False


def open_inline_editor(pointer: Pointer, nested: int) -> None:
    pointer.move(pointer.center("[data-testid=nested-card]", nested))
    pointer.click(pointer.center("[data-testid=nested-card] [title='Edit action']", nested))


def test_pick_fills_a_nested_click_from_a_real_click(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "pick.json", script([
        {"type": "loop", "iterations": 2, "data_source": "", "actions": [
            {"type": "wait", "duration": 1},
            {"type": "click", "x": 0, "y": 0, "button": "right", "duration": 0},
        ]},
    ])))
    pointer = Pointer(velunda)
    wait_for(velunda, nested_summaries, ["1 s", "0 • 0 • right • 0 ms"], "the opened loop")
    open_inline_editor(pointer, 1)
    pointer.click(pointer.center("[data-testid=inline-editor] button[title^='Click anywhere']"))
    wait_until(picker_running, timeout=20, message="the picker to start")

    # The click the picker waits for; the header's empty middle takes it harmlessly. The
    # listener needs a moment to start, so the click is repeated until the page has its answer.
    target = (700, 20)
    for _ in range(10):
        time.sleep(0.7)
        xdotool("mousemove", "--sync", *map(str, target))
        xdotool("click", "1")
        if nested_summaries(velunda)[1] != "0 • 0 • right • 0 ms":
            break
    wait_for(velunda, nested_summaries, ["1 s", "700 • 20 • right • 0 ms"], "the picked position")
    assert texts(velunda, "[data-testid=inline-editor] button[title^='Click anywhere']") == ["Pick"]
    assert velunda.run("return Array.from(document.querySelectorAll('[data-testid=inline-editor] input[type=number]'),"
                       " (e) => e.value);")[:2] == ["700", "20"]


def test_loop_rows_offers_the_columns_of_its_csv(velunda, tmp_path):
    csv = tmp_path / "people.csv"
    csv.write_text("city, zip ,name\nOslo,0150,Ada\n", encoding="utf-8")
    sheet = tmp_path / "book.xlsx"
    sheet.write_bytes(b"PK\x03\x04\x14\x00\x06\x00\xff\xfe not text")
    open_script(velunda, write_json(tmp_path / "rows.json", script([
        {"type": "read_csv", "var_name": "df", "file_path": str(csv), "delimiter": "auto", "encoding": "auto"},
        {"type": "read_excel", "var_name": "book", "file_path": str(sheet), "sheet_name": ""},
        {"type": "loop_rows", "var_name": "df", "actions": [{"type": "typetext", "text": "Hello ", "interval": 0.05}]},
        {"type": "loop_rows", "var_name": "book", "actions": [{"type": "keypress", "key": "", "duration": 0}]},
    ])))
    pointer = Pointer(velunda)
    wait_for(velunda, nested_summaries, ["Hello  • 50 ms", "0 ms"], "the opened loops")
    open_inline_editor(pointer, 0)
    # The editor opens once the page has handled the click.
    editor = wait_until(lambda: texts(velunda, "[data-testid=inline-editor]"), timeout=5, message="the inline editor")
    assert "Tip: Use {column_name} to insert column values" in editor[0]

    pointer.click(pointer.center("[data-testid=inline-editor] [title='Insert column']"))
    menu = "[role=listbox] [role=option]"
    wait_until(lambda: texts(velunda, menu) == ["{city}", "{zip}", "{name}"], timeout=20, message="the column menu")
    pointer.click(pointer.center(menu, 0))
    wait_for(velunda, nested_summaries, ["Hello {city} • 50 ms", "0 ms"], "the column appended")
    assert texts(velunda, menu) == []

    # The Excel source is asked for with the CSV reader as well; it is not text, so no menu.
    open_inline_editor(pointer, 1)
    insert = "[data-testid=inline-editor] [title='Insert column']"
    # The editor opens once the page has handled the click.
    wait_until(lambda: len(texts(velunda, insert)) == 2, timeout=5, message="the second inline editor")
    pointer.click(pointer.center(insert, 1))
    time.sleep(1.0)
    assert texts(velunda, menu) == []


def test_nested_cards_reorder_within_their_loop_only(velunda, tmp_path):
    def nested(*durations):
        return [{"type": "wait", "duration": d} for d in durations]

    open_script(velunda, write_json(tmp_path / "loops.json", script([
        {"type": "loop", "iterations": 1, "data_source": "", "actions": nested(1, 2, 3)},
        {"type": "loop", "iterations": 1, "data_source": "", "actions": nested(4, 5)},
    ])))
    pointer = Pointer(velunda)
    handle = "[data-testid=nested-handle]"
    wait_for(velunda, nested_summaries, ["1 s", "2 s", "3 s", "4 s", "5 s"], "the opened loops")

    pointer.drag(pointer.center(handle, 0), pointer.center("[data-testid=nested-card]", 2))
    wait_for(velunda, nested_summaries, ["2 s", "3 s", "1 s", "4 s", "5 s"],
             "the first nested card moved onto the third")
    # Onto a nested card of the other loop: nothing moves.
    pointer.drag(pointer.center(handle, 0), pointer.center("[data-testid=nested-card]", 4))
    settled(velunda)
    assert nested_summaries(velunda) == ["2 s", "3 s", "1 s", "4 s", "5 s"]
    assert card_types(velunda) == ["loop", "loop"]


# A long script: numbered comments, with a loop holding two steps every thousand steps so that
# cards of different heights follow each other.
LONG = 10_000


def long_script() -> dict:
    actions = []
    for i in range(1, LONG + 1):
        if i % 1000 == 500:
            actions.append({"type": "loop", "iterations": 2, "data_source": "", "actions": [
                {"type": "comment", "text": f"inside {i}"}, {"type": "wait", "duration": 1}]})
        else:
            actions.append({"type": "comment", "text": f"step {i}"})
    return script(actions)


def drawn_cards(page: Page) -> list[tuple[str, str]]:
    """(badge, summary) of every card drawn now, top to bottom."""
    cards = page.run("return Array.from(document.querySelectorAll(arguments[0]), (card) =>"
                     " [card.querySelector('span + span').textContent,"
                     "  card.querySelector('[data-testid=card-summary]').textContent]);", CARD)
    return [tuple(card) for card in cards]


def card_center(pointer: Pointer, badge: str, part: str | None = None) -> tuple[int, int]:
    """Screen point at the middle of the drawn card with this number (or of `part` inside it),
    found in one look at the page: the list may redraw its cards between two looks."""
    rect = wait_until(lambda: pointer.page.run(
        "const card = Array.from(document.querySelectorAll(arguments[0]))"
        ".find((c) => c.querySelector('span + span').textContent === arguments[1]);"
        "const el = card && (arguments[2] ? card.querySelector(arguments[2]) : card);"
        "if (!el) return null; const r = el.getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", CARD, badge, part),
        timeout=10, message=f"card {badge} drawn")
    return round(rect[0]) + pointer.dx, round(rect[1]) + pointer.dy


def card_selected(page: Page, badge: str) -> bool:
    return page.run("const card = Array.from(document.querySelectorAll(arguments[0]))"
                    ".find((c) => c.querySelector('span + span').textContent === arguments[1]);"
                    "return !!card && card.dataset.selected === 'true';", CARD, badge)


def scroll_list(page: Page, where: str) -> None:
    page.run("const area = document.querySelector('[data-testid=card-area]');"
             "area.scrollTop = arguments[0] === 'end' ? area.scrollHeight : 0;", where)
    # The list draws the cards of the new place on the next frames.
    page.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def at_end(page: Page) -> bool:
    return page.run("const a = document.querySelector('[data-testid=card-area]');"
                    "return a.scrollTop + a.clientHeight >= a.scrollHeight - 1;")


def test_a_ten_thousand_step_script_scrolls_copies_and_drags_end_to_end(velunda, tmp_path):
    open_script(velunda, write_json(tmp_path / "long.json", long_script()))
    wait_until(lambda: texts(velunda, "[data-testid=list-step-count]") == [f"{LONG} steps"], timeout=30,
               message="the long script")
    first = drawn_cards(velunda)
    assert first[0] == ("1", "step 1")
    assert len(first) < 60, "only the cards near the visible area are drawn"

    # To the end; the badges keep their digits apart.
    scroll_list(velunda, "end")
    wait_until(lambda: drawn_cards(velunda)[-1] == ("10000", "step 10000"), message="the end of the list")
    assert at_end(velunda)
    widths = velunda.run("return Array.from(document.querySelectorAll(arguments[0]), (c) =>"
                         " c.querySelector('span + span').scrollWidth - c.querySelector('span + span').clientWidth);",
                         CARD)
    assert set(widths) == {0}, "the numbers fit in their badges"

    pointer = Pointer(velunda)
    pointer.click(card_center(pointer, "9999", "[data-testid=card-summary]"))
    wait_until(lambda: card_selected(velunda, "9999"), message="step 9,999 selected")
    xdotool("key", "ctrl+c")
    wait_until(lambda: velunda.run("return !!document.querySelector(\"[title='Paste action (Ctrl+V)']\");"),
               message="the copy in the clipboard")
    xdotool("key", "ctrl+v")
    wait_until(lambda: texts(velunda, "[data-testid=list-step-count]") == [f"{LONG + 1} steps"],
               message="the pasted copy")
    scroll_list(velunda, "end")
    wait_until(lambda: drawn_cards(velunda)[-3:] == [("9999", "step 9999"), ("10000", "step 9999"),
                                                     ("10001", "step 10000")],
               message="the copy at 10,000")

    # The first card to the end: held at the bottom edge, the list scrolls by itself.
    scroll_list(velunda, "start")
    settled(velunda)
    pointer.move(pointer.center("[data-testid=card-handle]", 0))
    xdotool("mousedown", "1")
    area = velunda.run("const r = document.querySelector('[data-testid=card-area]').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.bottom - 2];")
    edge = (round(area[0]) + pointer.dx, round(area[1]) + pointer.dy)
    for i in range(1, 9):
        pointer.move((edge[0], edge[1] - 200 + 25 * i))
        time.sleep(0.02)
    wait_until(lambda: at_end(velunda) and drawn_cards(velunda)[-1][0] == f"{LONG + 1}", timeout=120,
               message="the list to scroll to its end")
    target = card_center(pointer, f"{LONG + 1}")
    pointer.move(target)
    pointer.settle_pointer(target)
    xdotool("mouseup", "1")
    wait_until(lambda: drawn_cards(velunda)[-1] == (f"{LONG + 1}", "step 1"), timeout=10,
               message="the first step at the end")
    scroll_list(velunda, "start")
    wait_until(lambda: drawn_cards(velunda)[0] == ("1", "step 2"), message="the second step first")


def focused_card(page: Page) -> tuple[str, str] | None:
    """(badge, summary) of the card whose handle has the focus."""
    card = page.run("const h = document.activeElement;"
                    "const card = h && h.dataset.testid === 'card-handle' && h.closest(arguments[0]);"
                    "return card ? [card.querySelector('span + span').textContent,"
                    " card.querySelector('[data-testid=card-summary]').textContent] : null;", CARD)
    return tuple(card) if card else None


def press(page: Page, *keys: str) -> None:
    """Keys at a person's pace: the page draws two frames after each press before the next
    comes (a busy machine can lag far behind xdotool)."""
    for key in keys:
        xdotool("key", key)
        time.sleep(0.05)
        page.driver.execute_async_script(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def test_a_focused_handle_moves_its_card_with_the_arrow_keys(velunda, tmp_path):
    steps = 60
    open_script(velunda, write_json(tmp_path / "keys.json", script(
        [{"type": "comment", "text": f"step {i}"} for i in range(1, steps + 1)])))
    wait_until(lambda: texts(velunda, "[data-testid=list-step-count]") == [f"{steps} steps"],
               message="the script")
    velunda.run("document.querySelectorAll('[data-testid=card-handle]')[1].focus();")
    assert focused_card(velunda) == ("2", "step 2")

    # Picked up, moved down well past the visible area, dropped: the list follows the card.
    press(velunda, "space", *["Down"] * 30, "space")
    wait_until(lambda: ("32", "step 2") in drawn_cards(velunda), message="step 2 at position 32")
    settled(velunda)
    assert ("31", "step 32") in drawn_cards(velunda)
    assert velunda.run("return document.querySelector('[data-testid=card-area]').scrollTop;") > 0
    # The focus stays with the card, so the keys move it on; Escape puts it back.
    wait_until(lambda: focused_card(velunda) == ("32", "step 2"), message="the focus on the moved card")
    press(velunda, "space", "Up", "Escape")
    assert ("32", "step 2") in drawn_cards(velunda)
    wait_until(lambda: focused_card(velunda) == ("32", "step 2"), message="the focus after Escape")
    press(velunda, "space", "Up", "Return")
    wait_until(lambda: ("31", "step 2") in drawn_cards(velunda), message="step 2 one up")
