"""The X11 side of the package: pynput controllers, made on first use.

pynput connects to the X server when it is imported, so importing it is put off until
a call needs the mouse or the keyboard: ``import pevrin_windows`` works without a
display, and a program of data steps never opens one.
"""

from __future__ import annotations

import _thread
import atexit
TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Any, List

    from ._keys import Token

_lock = _thread.allocate_lock()  # not threading: its import costs more than the rest
_mouse: Any = None
_keyboard: Any = None


def pynput_mouse():
    from pynput import mouse

    return mouse


def pynput_keyboard():
    from pynput import keyboard

    return keyboard


def _close_controllers() -> None:
    """Lets the controllers close their display connections while the interpreter is
    whole; left to the end of shutdown, their finalisers fail with noise on stderr."""
    global _mouse, _keyboard
    with _lock:
        _mouse = _keyboard = None
    import gc

    gc.collect()


atexit.register(_close_controllers)


def mouse_controller():
    global _mouse
    with _lock:
        if _mouse is None:
            _mouse = pynput_mouse().Controller()
        return _mouse


def keyboard_controller():
    global _keyboard
    with _lock:
        if _keyboard is None:
            _keyboard = pynput_keyboard().Controller()
        return _keyboard


def mouse_button(name: str):
    buttons = {"left": "left", "right": "right", "middle": "middle"}
    key = name.strip().lower() if isinstance(name, str) else name
    if key not in buttons:
        raise ValueError(f"Unknown mouse button: {name!r} (use 'left', 'right' or 'middle')")
    return getattr(pynput_mouse().Button, buttons[key])


def pynput_key(token: Token):
    kind, value = token
    if kind == "char":
        return value
    return getattr(pynput_keyboard().Key, value)


def pynput_keys(tokens: List[Token]) -> list:
    return [pynput_key(token) for token in tokens]


def _needs_shift(ch: str) -> bool:
    # A character missing from the layout is typed on a borrowed key that holds its
    # keysym alone, and X reads a lone letter keysym as the lower-case one unless
    # Shift is down: without help, "Ä" would come out as "ä".
    return not ch.isascii() and ch.isupper() and ch.lower() != ch


def type_characters(controller, text: str) -> None:
    run_start = 0
    for n, ch in enumerate(text):
        if _needs_shift(ch):
            if n > run_start:
                controller.type(text[run_start:n])
            with controller.pressed(pynput_keyboard().Key.shift):
                controller.type(ch)
            run_start = n + 1
    if run_start < len(text):
        controller.type(text[run_start:])
