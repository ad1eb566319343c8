"""Waiting for the user's input on the screen."""

from __future__ import annotations

import sys

from . import _x11

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, Optional, Tuple


def get_click(timeout: float = 30.0, verbose: bool = False) -> Tuple[int, int, str]:
    """Waits for a left click anywhere on the screen and answers its x, y and button.

    Raises TimeoutError when no left click comes within `timeout` seconds.
    """
    import threading

    mouse = _x11.pynput_mouse()
    done = threading.Event()
    clicked: Dict[str, Tuple[int, int]] = {}

    def on_click(x: float, y: float, button: Any, pressed: bool) -> Optional[bool]:
        if pressed and button == mouse.Button.left and not done.is_set():
            clicked["at"] = (int(x), int(y))
            done.set()
            return False
        return None

    if verbose:
        print(f"Click anywhere with the left button (waiting {timeout:g} seconds)...", file=sys.stderr, flush=True)
    listener = mouse.Listener(on_click=on_click)
    listener.start()
    listener.wait()
    if not done.wait(timeout):
        # pynput's stop() can hang on X11 when the listener never saw an event, so the
        # listener (a daemon thread) is left to end with the process.
        raise TimeoutError(f"No click within {timeout:g} seconds")
    listener.join(2.0)  # on_click returned False: the listener is ending by itself
    x, y = clicked["at"]
    if verbose:
        print(f"Clicked at {x}, {y}", file=sys.stderr, flush=True)
    return x, y, "left"


class PickCancelled(Exception):
    """Esc was pressed while a position was being picked."""


# The cursor font's crosshair (its mask is the next glyph).
_CROSSHAIR = 34
_LEFT_BUTTON = 1


def pick_position(timeout: float = 30.0, note: Optional[str] = None) -> Tuple[int, int]:
    """Waits for a left click anywhere on the screen and answers its x and y. The click is
    taken from the screen, so it does not reach the program under the pointer; `note`,
    when given, is shown at the top of the screen meanwhile.

    Raises PickCancelled when Esc is pressed, TimeoutError when no click comes within
    `timeout` seconds.
    """
    import select
    import time

    import Xlib.display
    from Xlib import X, XK

    display = Xlib.display.Display()
    root = display.screen().root
    shown = None
    try:
        cursor_font = display.open_font("cursor")
        cursor = cursor_font.create_glyph_cursor(
            cursor_font, _CROSSHAIR, _CROSSHAIR + 1, (0xFFFF, 0xFFFF, 0xFFFF), (0, 0, 0)
        )
        deadline = time.monotonic() + float(timeout)
        _grab(lambda: root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                                        X.NONE, cursor, X.CurrentTime), "pointer")
        _grab(lambda: root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime), "keyboard")
        # Shown once the screen is ours: a click made after the note appears is the pick's.
        shown = _Note(note) if note else None
        escape = XK.string_to_keysym("Escape")
        while True:
            while display.pending_events():
                event = display.next_event()
                if event.type == X.ButtonPress and event.detail == _LEFT_BUTTON:
                    return int(event.root_x), int(event.root_y)
                if event.type == X.KeyPress and display.keycode_to_keysym(event.detail, 0) == escape:
                    raise PickCancelled("Pick cancelled")
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"No click within {timeout:g} seconds")
            if shown is not None:
                shown.update()
            select.select([display], [], [], min(left, 0.05))
    finally:
        display.ungrab_pointer(X.CurrentTime)
        display.ungrab_keyboard(X.CurrentTime)
        display.close()
        if shown is not None:
            shown.close()


def _grab(attempt: Callable[[], int], what: str) -> None:
    """Takes the pointer or the keyboard, waiting a moment for a grab that another program
    (a menu, a button still held) has not let go of yet."""
    import time

    from Xlib import X

    deadline = time.monotonic() + 2.0
    while attempt() != X.GrabSuccess:
        if time.monotonic() > deadline:
            raise RuntimeError(f"Another program holds the {what}: cannot pick a position")
        time.sleep(0.05)


class _Note:
    """A small always-on-top note at the top centre of the screen."""

    def __init__(self, text: str) -> None:
        import tkinter

        self._root = tkinter.Tk()
        self._root.withdraw()
        self._root.title(text)
        self._root.overrideredirect(True)  # no frame, above every window, never focused
        self._root.attributes("-topmost", True)
        label = tkinter.Label(
            self._root, text=text, bg="#18181b", fg="#f4f4f5", padx=16, pady=8,
            font=("TkDefaultFont", 11), highlightthickness=1, highlightbackground="#3b82f6",
        )
        label.pack()
        self._root.update_idletasks()
        x = (self._root.winfo_screenwidth() - self._root.winfo_reqwidth()) // 2
        self._root.geometry(f"+{max(x, 0)}+24")
        self._root.deiconify()
        self._root.update()

    def update(self) -> None:
        self._root.update()

    def close(self) -> None:
        self._root.destroy()
