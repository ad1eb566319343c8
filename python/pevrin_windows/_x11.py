"""The X11 side of the package: the pynput mouse and the XTest keyboard, made on first use.

pynput and python-xlib connect to the X server when they are used, so that is put off
until a call needs the mouse or the keyboard: ``import pevrin_windows`` works without a
display, and a program of data steps never opens one.
"""

from __future__ import annotations

import _thread
import atexit
TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from types import ModuleType
    from typing import Any, Optional

    from ._xtest import XTestKeyboard

_lock = _thread.allocate_lock()  # not threading: its import costs more than the rest
_mouse: Any = None
_keyboard: Optional[XTestKeyboard] = None


def pynput_mouse() -> ModuleType:
    from pynput import mouse

    return mouse


def _close_controllers() -> None:
    """Lets the controllers close their display connections while the interpreter is
    whole; left to the end of shutdown, their finalisers fail with noise on stderr."""
    global _mouse, _keyboard
    with _lock:
        closing, _mouse, _keyboard = _keyboard, None, None
    if closing is not None:
        try:
            closing.close()  # gives back any key code still lent to a character
        except Exception:  # noqa: BLE001 - at exit the server may be gone already; nothing is left to do
            pass
    import gc

    gc.collect()


atexit.register(_close_controllers)


def mouse_controller() -> Any:
    global _mouse
    with _lock:
        if _mouse is None:
            _mouse = pynput_mouse().Controller()
        return _mouse


def keyboard() -> XTestKeyboard:
    global _keyboard
    with _lock:
        if _keyboard is None:
            from ._xtest import XTestKeyboard

            _keyboard = XTestKeyboard()
        return _keyboard


def mouse_button(name: str) -> Any:
    buttons = {"left": "left", "right": "right", "middle": "middle"}
    key = name.strip().lower() if isinstance(name, str) else name
    if key not in buttons:
        raise ValueError(f"Unknown mouse button: {name!r} (use 'left', 'right' or 'middle')")
    return getattr(pynput_mouse().Button, buttons[key])
