"""Records live mouse and keyboard input as script actions.

Writes one action per line on standard output, as a JSON object in the operation
catalog's ids and field names:

    {"type": "click", "x": 120, "y": 45, "button": "left"}
    {"type": "keypress", "key": "enter"}          special keys and shortcuts ("ctrl+c")
    {"type": "typetext", "text": "hello", "interval": 0.05}
    {"type": "wait", "duration": 2.5}              a pause of more than a second

Before any action it writes {"listening": true}, once the X server delivers input to it:
input made before that line is not seen. Input aimed at a window of the application
that started the recorder (its parent process) is not recorded: pressing Stop there, or
using its palette, is not part of the recording.

Each line is flushed at once. The recorder ends quietly when its output pipe closes; on
SIGTERM or SIGINT it records the input it has already received, writes the text still
gathered, and ends cleanly. Any other failure becomes one line on standard error.
"""

from __future__ import annotations

import json
import os
import queue
import select
import signal
import sys
import threading
import time
import unicodedata
from dataclasses import dataclass
from typing import Any, Callable, Optional, Sequence, Union

PAUSE_SECONDS = 1.0  # a longer gap between two inputs is recorded as a wait
TYPE_INTERVAL = 0.05  # the interval written with every typetext
CAPTURE_WAIT = 10.0  # the longest wait for a listener's capture to go live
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
    # The picture around the point (base64 PNG) and the title of the window under it, when
    # they could be taken: a click with them plays on its target wherever that is then.
    image: Optional[str] = None
    window: Optional[str] = None


@dataclass(frozen=True)
class KeyDown:
    """A key press: `char` for a key that types a character, `dead` (a combining mark) for a
    dead key that changes the next character, else `name` (pynput's name)."""

    at: float
    char: Optional[str] = None
    name: Optional[str] = None
    dead: Optional[str] = None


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


# The accent a dead key types by itself (before a space, or a character it does not combine
# with), by the combining mark it stands for.
SPACING_ACCENTS = {
    "\u0300": "`",
    "\u0301": "\u00b4",
    "\u0302": "^",
    "\u0303": "~",
    "\u0304": "\u00af",
    "\u0306": "\u02d8",
    "\u0307": "\u02d9",
    "\u0308": "\u00a8",
    "\u030a": "\u02da",
    "\u030b": "\u02dd",
    "\u030c": "\u02c7",
    "\u0327": "\u00b8",
    "\u0328": "\u02db",
}


def compose(mark: str, char: str) -> str:
    """What a dead key's `mark` followed by `char` types: the accented character when there is
    one, the accent alone before a space, else the accent and the character."""
    accent = SPACING_ACCENTS.get(mark, mark)
    if char == " ":
        return accent
    joined = unicodedata.normalize("NFC", char + mark)
    return joined if len(joined) == 1 else accent + char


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
        self._dead: Optional[str] = None  # the mark of a dead key waiting for its character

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
            self._dead = None
            self._flush_text()
            action: Action = {"type": "click", "x": event.x, "y": event.y, "button": event.button}
            if event.image:
                action["image"] = event.image
                action["window"] = event.window or ""
            self._write(action)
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
        dead, self._dead = self._dead, None
        if event.dead is not None:
            if dead is not None:
                # A second dead key types the accent of the first, as pressing one twice does.
                self._text.append(SPACING_ACCENTS.get(dead, dead))
                return
            self._dead = event.dead
            return
        if event.char is not None and not (self._held & SHORTCUT_MODIFIERS):
            if event.char.isprintable():
                self._text.append(event.char if dead is None else compose(dead, event.char))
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


STOP = threading.Event()  # set by SIGTERM and SIGINT


def on_signal(signum: int, frame: object) -> None:
    STOP.set()


class OwnWindows:
    """Tells whether input is aimed at a window of one process (the application that
    started the recorder), by the _NET_WM_PID of the top-level window involved."""

    def __init__(self, pid: int) -> None:
        import Xlib.display

        self._pid = pid
        self._display = Xlib.display.Display()
        self._root = self._display.screen().root
        self._pid_atom = self._display.intern_atom("_NET_WM_PID")
        self._lock = threading.Lock()  # the mouse and keyboard listeners ask from two threads
        self._known: dict[int, bool] = {}  # top-level window id -> one of ours

    def at_point(self, x: int, y: int) -> bool:
        with self._lock:
            top = self._root.translate_coords(self._root, x, y).child
            return self._is_own(top)

    def has_focus(self) -> bool:
        with self._lock:
            focus = self._display.get_input_focus().focus
            if isinstance(focus, int) or focus == self._root:
                # No window or PointerRoot: keys go to the window under the pointer.
                return self._is_own(self._root.query_pointer().child)
            return self._is_own(self._top_level(focus))

    def _top_level(self, window: Any) -> Any:
        while window:
            tree = window.query_tree()
            if tree.parent == self._root or not tree.parent:
                return window
            window = tree.parent
        return window

    def _is_own(self, top: Any) -> bool:
        if not top:
            return False
        if top.id not in self._known:
            self._known[top.id] = self._owned(top, depth=3)
        return self._known[top.id]

    def _owned(self, window: Any, depth: int) -> bool:
        # A window manager puts each client window into a frame of its own: look inside.
        import Xlib.error

        try:
            prop = window.get_full_property(self._pid_atom, 0)
            if prop is not None and len(prop.value) and int(prop.value[0]) == self._pid:
                return True
            if depth == 0:
                return False
            return any(self._owned(child, depth - 1) for child in window.query_tree().children)
        except Xlib.error.XError:
            return False  # the window went meanwhile


START_OF_DATA = 4  # the X record extension's first reply once a capture is switched on


def capturing(listener_class: Any) -> Any:
    """The listener class, with an event set once the X server delivers input to it.
    A started listener has made its capture but may not have switched it on yet, and
    input before that is lost: only the capture's first reply says it is live."""

    class Capturing(listener_class):
        def __init__(self, *args: Any, **kwargs: Any) -> None:
            super().__init__(*args, **kwargs)
            self.capturing = threading.Event()

        def _handler(self, events: Any) -> Any:
            if getattr(events, "category", None) == START_OF_DATA:
                self.capturing.set()
            return super()._handler(events)

    return Capturing


@dataclass(frozen=True)
class DeadKey:
    """A dead key as the keyboard listener reports it: the combining mark it puts on the next
    character."""

    mark: str


SHIFT_MASK = 1
LOCK_MASK = 2
NO_SYMBOL = 0


def level_keysym(keysyms: Sequence[int], state: int, level3_mask: int, group_mask: int) -> tuple[int, bool]:
    """The keysym a key code's list gives under the modifier `state`, and whether its character
    is to be upper-cased (shift on a key with one symbol for both levels).

    The list holds two levels per group: group 1, group 2, then group 1 and 2 at levels 3 and
    4, which AltGr (the `level3_mask` modifier) selects; Mode_switch (`group_mask`) selects
    group 2. A pair that is empty falls back to the key's first pair.
    """
    shift = bool(state & SHIFT_MASK)
    start = (4 if state & level3_mask else 0) + (2 if state & group_mask else 0)
    pair = [*keysyms[start:start + 2], NO_SYMBOL, NO_SYMBOL]
    if pair[0] == NO_SYMBOL and pair[1] == NO_SYMBOL:
        pair = [*keysyms[:2], NO_SYMBOL, NO_SYMBOL]
    if pair[1] == NO_SYMBOL:
        return pair[0], shift
    return pair[1] if shift else pair[0], False


def modifier_mask(display: Any, keysym: int) -> int:
    """The modifier bit of the keys that carry `keysym`; 0 when no modifier has one."""
    codes = {code for code, _ in display.keysym_to_keycodes(keysym)}
    for index, keycodes in enumerate(display.get_modifier_mapping()):
        if codes & set(keycodes):
            return 1 << index
    return 0


def key_listener(keyboard: Any) -> Any:
    """pynput's keyboard listener, telling the character a key typed as the server made it:
    also on a key code lent for the moment (as xdotool lends one for a character that is not
    on the keyboard), at AltGr's levels, and dead keys as such."""
    import Xlib.XK
    from pynput._util.xorg_keysyms import KEYSYMS, SYMBOLS

    def keysym_char(keysym: int) -> Optional[str]:
        if 0x01000100 <= keysym <= 0x0110FFFF:  # the keysyms that name a Unicode code point
            return chr(keysym - 0x01000000)
        name = KEYSYMS.get(keysym)
        return SYMBOLS[name][1] if name in SYMBOLS else None

    class KeyListener(capturing(keyboard.Listener)):  # type: ignore[misc]  # made at run time
        def _initialize(self, display: Any) -> None:
            super()._initialize(display)
            self._level3_mask = modifier_mask(display, Xlib.XK.string_to_keysym("ISO_Level3_Shift"))
            self._group_mask = modifier_mask(display, Xlib.XK.string_to_keysym("Mode_switch"))

        def _keysyms(self, display: Any, keycode: int) -> Sequence[int]:
            cached = self._keyboard_mapping[keycode - display.display.info.min_keycode]
            if any(cached):
                return cached
            # A key code with no symbols at the start is one lent for the moment: ask what it
            # holds now, and keep nothing, as it can be lent for another character next.
            return display.get_keyboard_mapping(keycode, 1)[0]

        def _event_to_key(self, display: Any, event: Any) -> Any:
            keysym, upper = level_keysym(
                self._keysyms(display, event.detail), event.state, self._level3_mask, self._group_mask
            )
            char = None
            if keysym not in self._SPECIAL_KEYS and keysym not in self._KEYPAD_KEYS:
                char = keysym_char(keysym)
            if char is None:
                return super()._event_to_key(display, event)
            if unicodedata.combining(char):
                return DeadKey(char)
            if upper:
                char = char.upper()
            if event.state & LOCK_MASK and char.isalpha():
                char = char.swapcase()
            return keyboard.KeyCode.from_char(char, vk=keysym)

    return KeyListener


class TargetCapture:
    """Pictures of clicked targets, through one display connection of its own (the mouse
    listener's thread is its only user). A picture that cannot be taken (no OpenCV, say)
    leaves the click as a plain one."""

    def __init__(self) -> None:
        self._screen = None
        self._picture = None
        try:
            # Imported on the main thread, before the listeners start: the package's import
            # may start its watcher process, which is no work for a listener's thread.
            from pevrin_windows import _picture

            import cv2  # noqa: F401 - only whether pictures can be written

            self._picture = _picture
        except ImportError as missing:
            print(f"recorder: no pictures of click targets: {missing}", file=sys.stderr, flush=True)

    def at(self, x: int, y: int) -> tuple[Optional[str], Optional[str]]:
        if self._picture is None:
            return None, None
        try:
            if self._screen is None:
                self._screen = self._picture.Screen()
            target = self._picture.capture_target(x, y, screen=self._screen)
            return target["image"], target["window"]
        except Exception as failure:  # noqa: BLE001 - the click is still recorded, without a picture
            self._picture = None
            print(f"recorder: no pictures of click targets: {failure}", file=sys.stderr, flush=True)
            return None, None


def record() -> None:
    # Imported here: pynput connects to the display on import.
    from pynput import keyboard, mouse

    events: queue.Queue[Event] = queue.Queue()
    # The launcher execs the interpreter, so the parent is the application itself.
    own = OwnWindows(os.getppid())

    targets = TargetCapture()

    def on_click(x: float, y: float, button: mouse.Button, pressed: bool) -> None:
        if pressed and button.name in BUTTONS and not own.at_point(int(x), int(y)):
            at = time.monotonic()
            # Taken as the button goes down, before the program under it answers the click.
            image, window = targets.at(int(x), int(y))
            events.put(Click(int(x), int(y), button.name, at, image, window))

    def on_press(key: object) -> None:
        at = time.monotonic()
        if modifier_of(getattr(key, "name", None)) is None and own.has_focus():
            return  # typed into the application; modifiers still count, for their release
        if key == keyboard.Key.space:
            events.put(KeyDown(at, char=" "))
        elif isinstance(key, keyboard.Key):
            events.put(KeyDown(at, name=key.name))
        elif isinstance(key, DeadKey):
            events.put(KeyDown(at, dead=key.mark))
        elif isinstance(key, keyboard.KeyCode):
            if key.char is not None:
                events.put(KeyDown(at, char=key.char))
            elif key.vk == ISO_LEFT_TAB:
                events.put(KeyDown(at, name="tab"))  # what Tab sends while Shift is held

    def on_release(key: object) -> None:
        if isinstance(key, keyboard.Key):
            events.put(KeyUp(time.monotonic(), name=key.name))

    recorder = ActionRecorder(write_line)
    mouse_listener = capturing(mouse.Listener)(on_click=on_click)
    keyboard_listener = key_listener(keyboard)(on_press=on_press, on_release=on_release)
    # The listeners are daemon threads and end with the process. They are not stopped
    # one by one: pynput's stop on X11 talks to the display the listener thread is
    # blocked on, and can spin there for good.
    mouse_listener.start()
    keyboard_listener.start()
    for listener in (mouse_listener, keyboard_listener):
        # Bounded, in case a listener never reports its capture: then it is taken as live.
        if not listener.capturing.wait(CAPTURE_WAIT) and not listener.is_alive():
            raise RuntimeError("the input listener ended while starting")
    write_line({"listening": True})
    while not STOP.is_set():
        try:
            # Short waits: a stop request is seen within one of them.
            event = events.get(timeout=0.05)
        except queue.Empty:
            recorder.idle(time.monotonic())
            if output_closed():
                raise OutputClosed
            continue
        recorder.handle(event)
    # Input the listeners took before the stop request is part of the recording.
    while True:
        try:
            recorder.handle(events.get_nowait())
        except queue.Empty:
            break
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
    except Exception as failure:  # one line for the backend's diagnostics, no traceback
        message = " ".join(str(failure).split("\n")[:1]).strip() or type(failure).__name__
        print(f"recorder: {message}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
