"""Records live mouse and keyboard input as script actions.

Writes one action per line on standard output, as a JSON object in the operation
catalog's ids and field names:

    {"type": "click", "x": 120, "y": 45, "button": "left"}
    {"type": "keypress", "key": "enter"}          special keys and shortcuts ("ctrl+c")
    {"type": "typetext", "text": "hello", "interval": 0.05}
    {"type": "wait", "duration": 2.5}              a pause of more than a second

Each line is flushed at once. The recorder ends quietly when its output pipe closes and
cleanly on SIGTERM or SIGINT; any other failure becomes one line on standard error.
"""

from __future__ import annotations

import json
import os
import queue
import select
import signal
import sys
import time
from dataclasses import dataclass
from typing import Callable, Optional, Union

PAUSE_SECONDS = 1.0  # a longer gap between two inputs is recorded as a wait
TYPE_INTERVAL = 0.05  # the interval written with every typetext
BUTTONS = ("left", "right", "middle")
# Modifier names as shortcuts are written, in the order they are written.
MODIFIER_ORDER = ("ctrl", "alt", "shift", "cmd")
# Modifiers that turn a printable key into a shortcut; shift alone only changes the character.
SHORTCUT_MODIFIERS = frozenset({"ctrl", "alt", "cmd"})
ISO_LEFT_TAB = 0xFE20  # the X keysym of Shift+Tab

Action = dict


@dataclass(frozen=True)
class Click:
    x: int
    y: int
    button: str
    at: float


@dataclass(frozen=True)
class KeyDown:
    """A key press: `char` for a key that types a character, else `name` (pynput's name)."""

    at: float
    char: Optional[str] = None
    name: Optional[str] = None


@dataclass(frozen=True)
class KeyUp:
    at: float
    name: Optional[str] = None


Event = Union[Click, KeyDown, KeyUp]


def modifier_of(name: Optional[str]) -> Optional[str]:
    """The modifier a key name stands for ("ctrl_l" is "ctrl"); None for other keys.

    AltGr is not a shortcut modifier: it selects characters on many layouts.
    """
    if name is None:
        return None
    base = name.split("_")[0]
    return base if base in MODIFIER_ORDER and name != "alt_gr" else None


def shortcut_key(char: str) -> str:
    """The key name of a character typed with Ctrl held: control codes map back to letters."""
    code = ord(char)
    if 1 <= code <= 26:
        return chr(code + 96)
    return char.lower()


class ActionRecorder:
    """Turns input events, in the order they happened, into actions.

    Consecutive printable characters gather into one typetext, which is written when
    anything else happens, when input has been idle for more than PAUSE_SECONDS, or at
    the end.
    """

    def __init__(self, write: Callable[[Action], None]) -> None:
        self._write = write
        self._text: list[str] = []
        self._held: set[str] = set()
        self._last_input: Optional[float] = None

    def handle(self, event: Event) -> None:
        if isinstance(event, KeyUp):
            modifier = modifier_of(event.name)
            if modifier:
                self._held.discard(modifier)
            return
        if isinstance(event, KeyDown):
            modifier = modifier_of(event.name)
            if modifier:
                self._held.add(modifier)
                return
            if event.name == "alt_gr":
                return  # it only selects the character of the next key
        self._pause_before(event.at)
        if isinstance(event, Click):
            self._flush_text()
            self._write({"type": "click", "x": event.x, "y": event.y, "button": event.button})
        else:
            self._key(event)
        self._last_input = event.at

    def idle(self, now: float) -> None:
        """Writes the gathered text once input has paused for longer than PAUSE_SECONDS."""
        if self._text and self._last_input is not None and now - self._last_input > PAUSE_SECONDS:
            self._flush_text()

    def finish(self) -> None:
        self._flush_text()

    def _key(self, event: KeyDown) -> None:
        held = [m for m in MODIFIER_ORDER if m in self._held]
        if event.char is not None and not (self._held & SHORTCUT_MODIFIERS):
            if event.char.isprintable():
                self._text.append(event.char)
            return
        if event.char is not None:
            key = shortcut_key(event.char)  # with every held modifier, shift included: ctrl+shift+s
        elif event.name is not None:
            key = event.name
        else:
            return  # a key with neither character nor name cannot be replayed
        self._flush_text()
        self._write({"type": "keypress", "key": "+".join(held + [key])})

    def _pause_before(self, at: float) -> None:
        if self._last_input is None:
            return  # the time before the first input is the user getting ready
        gap = at - self._last_input
        if gap > PAUSE_SECONDS:
            self._flush_text()
            self._write({"type": "wait", "duration": round(gap, 2)})

    def _flush_text(self) -> None:
        if self._text:
            text = "".join(self._text)
            self._text.clear()
            self._write({"type": "typetext", "text": text, "interval": TYPE_INTERVAL})


class OutputClosed(Exception):
    """The reader of standard output has gone."""


class Stopped(Exception):
    """SIGTERM or SIGINT arrived."""


def write_line(action: Action) -> None:
    line = json.dumps(action, ensure_ascii=False) + "\n"
    try:
        sys.stdout.buffer.write(line.encode("utf-8", "replace"))
        sys.stdout.buffer.flush()
    except BrokenPipeError as closed:
        raise OutputClosed from closed


def output_closed() -> bool:
    """True when standard output is a pipe whose reading end has been closed."""
    poller = select.poll()
    poller.register(sys.stdout.fileno(), select.POLLOUT)
    return any(mask & select.POLLERR for _, mask in poller.poll(0))


def on_signal(signum: int, frame: object) -> None:
    raise Stopped


def record() -> None:
    # Imported here: pynput connects to the display on import.
    from pynput import keyboard, mouse

    events: queue.Queue[Event] = queue.Queue()

    def on_click(x: float, y: float, button: mouse.Button, pressed: bool) -> None:
        if pressed and button.name in BUTTONS:
            events.put(Click(int(x), int(y), button.name, time.monotonic()))

    def on_press(key: object) -> None:
        at = time.monotonic()
        if key == keyboard.Key.space:
            events.put(KeyDown(at, char=" "))
        elif isinstance(key, keyboard.Key):
            events.put(KeyDown(at, name=key.name))
        elif isinstance(key, keyboard.KeyCode):
            if key.char is not None:
                events.put(KeyDown(at, char=key.char))
            elif key.vk == ISO_LEFT_TAB:
                events.put(KeyDown(at, name="tab"))  # what Tab sends while Shift is held

    def on_release(key: object) -> None:
        if isinstance(key, keyboard.Key):
            events.put(KeyUp(time.monotonic(), name=key.name))

    recorder = ActionRecorder(write_line)
    mouse_listener = mouse.Listener(on_click=on_click)
    keyboard_listener = keyboard.Listener(on_press=on_press, on_release=on_release)
    # The listeners are daemon threads and end with the process. They are not stopped
    # one by one: pynput's stop on X11 talks to the display the listener thread is
    # blocked on, and can spin there for good.
    mouse_listener.start()
    keyboard_listener.start()
    mouse_listener.wait()
    keyboard_listener.wait()
    try:
        while True:
            try:
                event = events.get(timeout=0.25)
            except queue.Empty:
                recorder.idle(time.monotonic())
                if output_closed():
                    raise OutputClosed
                continue
            recorder.handle(event)
    except Stopped:
        recorder.finish()


def main() -> int:
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        record()
    except (OutputClosed, BrokenPipeError):
        # Nobody reads any more: end quietly, without the interpreter's own complaint
        # when it flushes standard output at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 0
    except Stopped:
        return 0
    except Exception as failure:  # one line for the backend's diagnostics, no traceback
        message = " ".join(str(failure).split("\n")[:1]).strip() or type(failure).__name__
        print(f"recorder: {message}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
