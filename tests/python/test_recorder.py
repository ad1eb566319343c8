"""The recorder script: its line protocol, then real X input made with xdotool."""

from __future__ import annotations

import importlib.util
import json
import os
import queue
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
from conftest import pump

RECORDER = Path(__file__).resolve().parents[2] / "python" / "recorder.py"


def load_recorder():
    spec = importlib.util.spec_from_file_location("recorder_under_test", RECORDER)
    module = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = module  # dataclasses look their module up while the class is made
    spec.loader.exec_module(module)
    return module


rec = load_recorder()


def click(x, y, button="left", at=0.0):
    return rec.Click(x, y, button, at)


def down(at=0.0, char=None, name=None, dead=None):
    return rec.KeyDown(at, char=char, name=name, dead=dead)


def up(name, at=0.0):
    return rec.KeyUp(at, name=name)


def typed(text):
    return {"type": "typetext", "text": text, "interval": 0.05}


def key(name):
    return {"type": "keypress", "key": name}


CLICK = {"type": "click", "x": 10, "y": 20, "button": "left"}
ACUTE = "\u0301"  # the mark of the dead key dead_acute

PROTOCOL_CASES = {
    "click": ([click(10, 20)], [CLICK]),
    "click with a picture of its target": (
        [rec.Click(10, 20, "left", 0.0, "iVBORw0KGgo=", "Notes — draft")],
        [{**CLICK, "image": "iVBORw0KGgo=", "window": "Notes — draft"}],
    ),
    "click with a picture over the desktop, which has no title": (
        [rec.Click(10, 20, "left", 0.0, "iVBORw0KGgo=", None)],
        [{**CLICK, "image": "iVBORw0KGgo=", "window": ""}],
    ),
    "right and middle buttons": (
        [click(1, 2, "right"), click(3, 4, "middle")],
        [{"type": "click", "x": 1, "y": 2, "button": "right"}, {"type": "click", "x": 3, "y": 4, "button": "middle"}],
    ),
    "characters join into one typetext, space included": (
        [down(char="h"), down(char="i"), down(char=" "), down(char="!"), click(10, 20)],
        [typed("hi !"), CLICK],
    ),
    "shift alone only changes the character": (
        [down(name="shift"), down(char="A"), up("shift"), down(char="b")],
        [typed("Ab")],
    ),
    "ctrl and a letter is a shortcut": (
        [down(char="x"), down(name="ctrl_l"), down(char="c"), up("ctrl_l")],
        [typed("x"), key("ctrl+c")],
    ),
    "a control code from ctrl reads as its letter": ([down(name="ctrl"), down(char="\x16")], [key("ctrl+v")]),
    "modifiers in a fixed order, shift kept with a letter": (
        [down(name="shift_r"), down(name="ctrl_r"), down(char="S")],
        [key("ctrl+shift+s")],
    ),
    "special keys end the text": (
        [down(char="a"), down(name="enter"), down(name="tab"), down(name="f5")],
        [typed("a"), key("enter"), key("tab"), key("f5")],
    ),
    "shift with a special key": ([down(name="shift"), down(name="tab")], [key("shift+tab")]),
    "a released modifier no longer applies": (
        [down(name="ctrl"), up("ctrl"), down(char="c")],
        [typed("c")],
    ),
    "alt gr types characters": ([down(name="alt_gr"), down(char="@"), up("alt_gr")], [typed("@")]),
    "non-printable characters are dropped": ([down(char="\x7f"), down(char="a")], [typed("a")]),
    "a pause of more than a second is a wait": (
        [click(10, 20, at=5.0), click(10, 20, at=7.5)],
        [CLICK, {"type": "wait", "duration": 2.5}, CLICK],
    ),
    "a pause of exactly a second is no wait": ([click(10, 20, at=5.0), click(10, 20, at=6.0)], [CLICK, CLICK]),
    "a pause inside typing splits the text": (
        [down(at=1.0, char="a"), down(at=3.0, char="b")],
        [typed("a"), {"type": "wait", "duration": 2.0}, typed("b")],
    ),
    "no wait before the first input": ([click(10, 20, at=100.0)], [CLICK]),
    "modifier presses alone write nothing": ([down(name="ctrl"), up("ctrl"), down(name="shift")], []),
    "a dead key accents the next character": (
        [down(char="Z"), down(dead=ACUTE), down(char="e"), down(dead="\u0308"), down(char="O")],
        [typed("Z\u00e9\u00d6")],
    ),
    "a dead key before a space types the accent": ([down(dead=ACUTE), down(char=" ")], [typed("\u00b4")]),
    "a dead key twice types the accent once": (
        [down(dead="\u0302"), down(dead="\u0302"), down(char="a")],
        [typed("^a")],
    ),
    "a dead key that does not combine types both": ([down(dead=ACUTE), down(char="x")], [typed("\u00b4x")]),
    "a click drops a waiting dead key": ([down(dead=ACUTE), click(10, 20), down(char="e")], [CLICK, typed("e")]),
}


@pytest.mark.parametrize("events, expected", PROTOCOL_CASES.values(), ids=PROTOCOL_CASES.keys())
def test_protocol(events, expected):
    lines = []
    recorder = rec.ActionRecorder(lines.append)
    for event in events:
        recorder.handle(event)
    recorder.finish()
    assert lines == expected


def test_every_recorded_key_can_be_played_back():
    from pevrin_windows._keys import parse_combination

    keys = [line["key"] for _, lines in PROTOCOL_CASES.values() for line in lines if line["type"] == "keypress"]
    assert keys
    for name in keys:
        assert parse_combination(name), name


SHIFT, LOCK, MOD5, MOD3 = 1, 2, 0x80, 0x20
E_KEY = [0x65, 0x45, 0, 0, 0xE9, 0xC9]  # e E, no second group, \u00e9 \u00c9 at AltGr's levels
LEVEL_CASES = {
    "plain": (E_KEY, 0, (0x65, False)),
    "shift": (E_KEY, SHIFT, (0x45, False)),
    "AltGr": (E_KEY, MOD5, (0xE9, False)),
    "AltGr and shift": (E_KEY, MOD5 | SHIFT, (0xC9, False)),
    "Mode_switch with no second group falls back": (E_KEY, MOD3, (0x65, False)),
    "Mode_switch selects the second group": ([0x61, 0x41, 0x6C2, 0x6E2], MOD3, (0x6C2, False)),
    "one symbol for both levels is upper-cased with shift": ([0xEB], SHIFT, (0xEB, True)),
    "a lent key code with one symbol": ([0xEB, 0, 0, 0], 0, (0xEB, False)),
    "caps lock leaves the level alone": (E_KEY, LOCK, (0x65, False)),
}


@pytest.mark.parametrize("keysyms, state, expected", LEVEL_CASES.values(), ids=LEVEL_CASES.keys())
def test_level_keysym(keysyms, state, expected):
    assert rec.level_keysym(keysyms, state, level3_mask=MOD5, group_mask=MOD3) == expected


def test_typed_text_is_written_once_input_is_idle():
    lines = []
    recorder = rec.ActionRecorder(lines.append)
    recorder.handle(down(at=10.0, char="o"))
    recorder.handle(down(at=10.1, char="k"))
    recorder.idle(10.9)
    assert lines == []
    recorder.idle(11.2)
    assert lines == [typed("ok")]


def test_written_lines_read_back_as_single_objects():
    # The backend reads each line on its own: no line feed may hide inside an action.
    out = subprocess.run(
        [sys.executable, "-c", f"import runpy; m = runpy.run_path({str(RECORDER)!r}); "
                               "m['write_line']({'type': 'typetext', 'text': 'a\\nb\\u00e9'})"],
        capture_output=True,
        check=True,
    ).stdout
    assert out.count(b"\n") == 1
    assert json.loads(out.decode("utf-8")) == {"type": "typetext", "text": "a\nb\u00e9"}


# ---------------------------------------------------------------- real X input
# The package tests' conftest gives every test a display (its own Xvfb when none is set).

def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def hold_display():
    """A connection kept open for the whole run. An X server resets when its last client
    leaves, and its keyboard layout with it; opened at collection, before any test has
    connected and left, the connection cannot meet a reset under way."""
    import Xlib.display

    return Xlib.display.Display()


HELD_DISPLAY = hold_display()


class RunningRecorder:
    """The recorder as the backend runs it, its output read line by line."""

    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, str(RECORDER)], stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self._pending = b""
        self.pictures = []  # (PNG height and width, window title) of each click, in order

    def next_line(self, timeout=5.0):
        """The next action, a click without the picture of its target, which goes to
        `pictures` once it reads as a PNG."""
        action = self._next_line(timeout)
        if action.get("type") == "click":
            import base64

            import cv2
            import numpy

            image = action.pop("image")
            pixels = cv2.imdecode(numpy.frombuffer(base64.b64decode(image), numpy.uint8), cv2.IMREAD_COLOR)
            self.pictures.append((pixels.shape[:2], action.pop("window")))
        return action

    def _next_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise queue.Empty
            chunk = os.read(self.process.stdout.fileno(), 8192)
            if not chunk:
                raise EOFError("the recorder closed its output")
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return json.loads(line)

    def wait_until_listening(self):
        # The recorder's first line says that its capture is live.
        assert self.next_line(timeout=15) == {"listening": True}

    def take(self, count, timeout=5.0):
        return [self.next_line(timeout) for _ in range(count)]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@pytest.fixture
def recorder():
    running = RunningRecorder()
    yield running
    running.close()


def test_no_input_is_lost_once_the_recorder_says_it_listens(recorder):
    recorder.wait_until_listening()
    # At once, with no settling time: the first click is recorded.
    xdotool("mousemove", "77", "88", "click", "1")
    assert recorder.take(1) == [{"type": "click", "x": 77, "y": 88, "button": "left"}]


def own_window(window):
    """Marks the Tk window as one of the process that started the recorder (this test
    process), as the application's toolkit marks its windows."""
    frame = window.wm_frame()
    subprocess.run(["xprop", "-id", frame, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", str(os.getpid())],
                   check=True)
    return frame


def test_input_aimed_at_the_starting_application_is_not_recorded(window):
    import tkinter

    own_window(window)
    window.geometry("400x200+600+400")
    elsewhere = tkinter.Toplevel(window)  # a window of another program, as far as the recorder knows
    elsewhere.geometry("200x100+20+30")
    pump(window, 0.3)
    running = RunningRecorder()
    try:
        running.wait_until_listening()
        xdotool("mousemove", "700", "450", "click", "1")  # on the application's window
        xdotool("type", "abc")  # the application's entry has the keyboard focus
        pump(window, 0.3)
        xdotool("mousemove", "40", "50", "click", "1")
        elsewhere.focus_force()
        pump(window, 0.3)
        xdotool("type", "de")
        running.process.send_signal(signal.SIGTERM)
        assert running.process.wait(timeout=10) == 0
        lines = []
        while True:
            try:
                lines.append(running.next_line(timeout=2))
            except (queue.Empty, EOFError):
                break
        # No wait for the time spent in the application's window either.
        assert lines == [{"type": "click", "x": 40, "y": 50, "button": "left"}, typed("de")]
        assert window.entry.get() == "abc"
    finally:
        running.close()


def test_real_clicks_keys_and_text(recorder):
    recorder.wait_until_listening()
    xdotool("mousemove", "123", "234", "click", "1")
    xdotool("click", "3")
    xdotool("type", "hello world")
    xdotool("key", "Return")
    xdotool("key", "ctrl+c")
    xdotool("key", "shift+Tab")
    assert recorder.take(6) == [
        {"type": "click", "x": 123, "y": 234, "button": "left"},
        {"type": "click", "x": 123, "y": 234, "button": "right"},
        typed("hello world"),
        key("enter"),
        key("ctrl+c"),
        key("shift+tab"),
    ]
    # Over the bare root window: whole pictures, and no window title.
    assert recorder.pictures == [((64, 64), ""), ((64, 64), "")]


def test_real_characters_not_on_the_keyboard_map(recorder):
    recorder.wait_until_listening()
    # xdotool lends a spare key code for the \u00eb and takes it back right after.
    xdotool("type", "Hi there, Zo\u00eb")
    xdotool("key", "Return")
    xdotool("type", "\u00eb\u00f6")
    xdotool("key", "Return")
    assert recorder.take(4) == [typed("Hi there, Zo\u00eb"), key("enter"), typed("\u00eb\u00f6"), key("enter")]


@pytest.fixture
def intl_layout():
    """The US international layout, with AltGr levels and dead keys, for the test's display."""
    assert HELD_DISPLAY is not None
    subprocess.run(["setxkbmap", "us", "-variant", "intl"], check=True)
    yield
    subprocess.run(["setxkbmap", "us"], check=True)


INTL_CASES = {
    "AltGr levels": ([("keydown", "ISO_Level3_Shift"), ("key", "e", "s", "shift+e"), ("keyup", "ISO_Level3_Shift")],
                     "\u00e9\u00df\u00c9"),
    "dead keys": ([("key", "dead_acute", "e", "dead_diaeresis", "u", "dead_grave", "space")], "\u00e9\u00fc`"),
}


@pytest.mark.parametrize("keys, text", INTL_CASES.values(), ids=INTL_CASES.keys())
def test_real_characters_of_an_international_layout(intl_layout, recorder, keys, text):
    recorder.wait_until_listening()
    for command in keys:
        xdotool(*command)
    xdotool("key", "Return")
    assert recorder.take(2) == [typed(text), key("enter")]


def test_real_pause_becomes_a_wait(recorder):
    recorder.wait_until_listening()
    xdotool("mousemove", "50", "60", "click", "1")
    time.sleep(2.0)  # the pause recorded; a loaded machine may shorten it by a fraction
    xdotool("click", "1")
    first, pause, second = recorder.take(3)
    assert first == second == {"type": "click", "x": 50, "y": 60, "button": "left"}
    assert pause["type"] == "wait" and 1.4 <= pause["duration"] < 6.0


def test_sigterm_writes_pending_text_and_ends_cleanly(recorder):
    recorder.wait_until_listening()
    xdotool("type", "abc")
    # At once: keys the listeners took before the signal still count.
    recorder.process.send_signal(signal.SIGTERM)
    assert recorder.process.wait(timeout=5) == 0
    assert recorder.next_line() == typed("abc")
    assert recorder.process.stderr.read() == b""


def test_ends_quietly_when_its_output_closes(recorder):
    recorder.wait_until_listening()
    recorder.process.stdout.close()
    assert recorder.process.wait(timeout=5) == 0
    assert recorder.process.stderr.read() == b""


def test_a_failure_is_one_line_on_standard_error():
    env = {**os.environ, "DISPLAY": ":0.bad"}
    done = subprocess.run([sys.executable, str(RECORDER)], capture_output=True, env=env, timeout=30)
    assert done.returncode == 1
    assert done.stdout == b""
    lines = done.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("recorder: "), done.stderr
