"""Mouse and keyboard calls against a real X server and a real Tk window."""

import subprocess

import pytest
from conftest import pump, run_while_pumping

import pevrin_windows
from pevrin_windows import click, hold_key, keyboard, mouse, move_mouse, press_key, release_key, send_keys, type_text


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in out.stdout.split())
    return int(values["X"]), int(values["Y"])


@pytest.mark.parametrize(
    "button, number, call",
    [("left", 1, click), ("right", 3, click), ("middle", 2, click), ("left", 1, mouse.click)],
)
def test_click_moves_the_pointer_and_clicks_the_button(window, button, number, call):
    presses = []
    window.bind("<ButtonPress>", lambda e: presses.append((e.num, e.x_root, e.y_root)))
    call(321, 254, button=button)
    pump(window, 30.0, until=lambda: presses)
    assert presses == [(number, 321, 254)]
    assert pointer() == (321, 254)


def test_click_rounds_coordinates_and_rejects_unknown_buttons(window):
    with pytest.raises(ValueError, match="'back'"):
        click(10, 10, button="back")
    move_mouse(500.6, 300.2)
    assert pointer() == (501, 300)
    move_mouse(260, 180, duration=0.1)
    assert pointer() == (260, 180)


def test_type_text_types_into_the_focused_entry(window):
    type_text("Hello, World 42!", interval=0.01)
    pump(window, 30.0, until=lambda: window.entry.get() == "Hello, World 42!")
    assert window.entry.get() == "Hello, World 42!"


def test_type_text_without_pause_and_through_keyboard_module(window):
    keyboard.type("abc", interval=0)
    # A character the US layout has no key for, typed while Tk reads its keys.
    run_while_pumping(window, lambda: type_text("Ärger", interval=0))
    pump(window, 30.0, until=lambda: window.entry.get() == "abcÄrger")
    assert window.entry.get() == "abcÄrger"


def test_press_key_named_keys_and_combinations(window):
    seen = []
    window.entry.bind("<Return>", lambda e: seen.append("enter"))
    window.entry.bind("<F5>", lambda e: seen.append("f5"))
    type_text("hello", interval=0)
    press_key("backspace")  # hell
    press_key("left")
    press_key("X")  # helXl
    press_key("shift+a")  # helXAl
    keyboard.press("home")
    press_key("enter")
    press_key("f5")
    pump(window, 30.0, until=lambda: len(seen) == 2)
    assert window.entry.get() == "helXAl"
    assert seen == ["enter", "f5"]
    assert window.entry.index("insert") == 0


def test_hold_release_and_send_keys(window):
    hold_key("shift")
    press_key("b")
    release_key("shift")
    send_keys("c", "ctrl+a", "d")  # Tk's Ctrl+A goes to the line start
    pump(window, 30.0, until=lambda: window.entry.get() == "dBc")
    assert window.entry.get() == "dBc"


def test_unknown_key_raises_before_anything_is_pressed(window):
    type_text("x", interval=0)
    with pytest.raises(pevrin_windows.UnknownKeyError, match="'nokey'"):
        send_keys("a", "nokey")
    with pytest.raises(ValueError, match="'ctrl+entr'|'entr'"):
        press_key("ctrl+entr")
    pump(window, 0.5)
    assert window.entry.get() == "x"
