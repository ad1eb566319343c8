"""Typed text reaches real programs as real key presses: into xterm, which ignores
synthetic events, and into a Tk text field, on a layout without and one with AltGr
levels; the keyboard map is the same afterwards."""

from __future__ import annotations

import os
import subprocess
import sys
import time
from pathlib import Path

import pytest
from conftest import pump, run_while_pumping

import pevrin_windows
from pevrin_windows import press_key, type_text
from pevrin_windows._keys import SPECIAL_KEYS
from pevrin_windows._xtest import SPECIAL_KEYSYMS

# A program for xterm to run: the terminal in raw mode, every byte it receives
# appended to the file named by its argument.
SINK = r"""
import os, sys, tty
tty.setraw(0)
open(sys.argv[1] + ".ready", "w").close()
while True:
    data = os.read(0, 1024)
    with open(sys.argv[1], "ab") as out:
        out.write(data)
"""

TEXTS = [
    ("ascii", "Hello, World 42!"),
    ("accents", "é ß Ä àçñ Ørsted"),
    ("symbols", "€ @ { } | ~ \\ ^ `"),
    ("line break and tab", "one\ttwo\nthree"),
    ("windows line break", "a\r\nb"),
]


def keyboard_map():
    import Xlib.display

    display = Xlib.display.Display()
    try:
        info = display.display.info
        rows = display.get_keyboard_mapping(info.min_keycode, info.max_keycode - info.min_keycode + 1)
        return [tuple(row) for row in rows], [tuple(codes) for codes in display.get_modifier_mapping()]
    finally:
        display.close()


@pytest.fixture(params=["us", "de"])
def layout(request):
    """The German layout has @, {, } and € on AltGr and ß, ä on keys of their own."""
    subprocess.run(["setxkbmap", request.param], check=True, timeout=20)
    yield request.param
    subprocess.run(["setxkbmap", "us"], check=True, timeout=20)


def wait_for(read, expected, seconds=5.0):
    deadline = time.monotonic() + seconds
    got = read()
    while got != expected and time.monotonic() < deadline:
        time.sleep(0.05)
        got = read()
    return got


@pytest.fixture
def xterm(tmp_path):
    """An xterm with the keyboard focus whose program writes what it receives to a file."""
    received = tmp_path / "received"
    sink = tmp_path / "sink.py"
    sink.write_text(SINK)
    process = subprocess.Popen(
        ["xterm", "-u8", "-geometry", "60x8+700+150", "-e", sys.executable, str(sink), str(received)],
        env=dict(os.environ, LC_ALL="C.UTF-8"),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        ready = Path(str(received) + ".ready")
        wait_for(ready.exists, True, 10.0)
        assert ready.exists(), "xterm did not start its program"
        found = subprocess.run(
            ["xdotool", "search", "--sync", "--pid", str(process.pid)], capture_output=True, text=True, timeout=10
        )
        window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)

        def read() -> str:
            return received.read_bytes().decode("utf-8", "replace") if received.exists() else ""

        yield read
    finally:
        process.terminate()
        process.wait(timeout=10)


def in_raw_terminal(text: str) -> str:
    # Enter sends a carriage return to a terminal in raw mode.
    return text.replace("\r\n", "\n").replace("\n", "\r")


@pytest.mark.parametrize("name, text", TEXTS, ids=[name for name, _ in TEXTS])
def test_text_typed_into_xterm_arrives_character_for_character(layout, xterm, name, text):
    before = keyboard_map()
    type_text(text, interval=0.01)
    expected = in_raw_terminal(text)
    assert wait_for(xterm, expected) == expected
    assert keyboard_map() == before


@pytest.fixture
def text_field():
    """A Tk text field with the keyboard focus; it takes line breaks and tabs as text."""
    import tkinter

    root = tkinter.Tk()
    root.geometry("400x200+200+150")
    field = tkinter.Text(root, font=("TkFixedFont", 14))
    field.pack(fill="both")
    root.update()
    pump(root, 0.2)
    field.focus_force()
    pump(root, 0.2)
    yield root, field
    root.destroy()
    del root, field
    import gc

    gc.collect()  # Tk objects are finalised in this thread, not in a helper's


@pytest.mark.parametrize("name, text", TEXTS, ids=[name for name, _ in TEXTS])
def test_text_typed_into_tk_arrives_character_for_character(layout, text_field, name, text):
    root, field = text_field
    before = keyboard_map()
    run_while_pumping(root, lambda: type_text(text, interval=0.01))
    expected = text.replace("\r\n", "\n")
    pump(root, 3.0, until=lambda: field.get("1.0", "end-1c") == expected)
    assert field.get("1.0", "end-1c") == expected
    assert keyboard_map() == before


def test_key_presses_reach_xterm(xterm):
    # Keys a terminal program reads as control bytes: Ctrl combinations, Escape, Backspace.
    press_key("ctrl+d")
    press_key("esc")
    press_key("backspace")
    press_key("A")
    assert wait_for(xterm, "\x04\x1b\x7fA") == "\x04\x1b\x7fA"


def test_every_named_key_has_a_key_symbol():
    assert set(SPECIAL_KEYS.values()) <= set(SPECIAL_KEYSYMS)


# A program as playback runs it: text with a character on a lent key code, then Enter as
# its last step, and the process ends at once.
LAST_KEY_PROGRAM = """
from pevrin_windows import press_key, type_text
type_text("Köln", interval=0.01)
press_key("enter")
"""


def test_a_key_pressed_just_before_the_program_ends_is_not_lost(xterm, tmp_path):
    program = tmp_path / "last_key.py"
    program.write_text(LAST_KEY_PROGRAM, encoding="utf-8")
    runs = 10
    package_folder = Path(pevrin_windows.__file__).parent.parent
    for _ in range(runs):
        subprocess.run([sys.executable, str(program)], check=True, timeout=60,
                       env=dict(os.environ, PYTHONPATH=str(package_folder)))
    assert wait_for(xterm, "Köln\r" * runs) == "Köln\r" * runs
