"""Waiting for the user's input on the screen."""

from __future__ import annotations

import sys
TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Tuple

from . import _x11


def get_click(timeout: float = 30.0, verbose: bool = False) -> Tuple[int, int, str]:
    """Waits for a left click anywhere on the screen and answers its x, y and button.

    Raises TimeoutError when no left click comes within `timeout` seconds.
    """
    import threading

    mouse = _x11.pynput_mouse()
    done = threading.Event()
    clicked = {}

    def on_click(x, y, button, pressed):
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
