"""Desktop automation for the programs Velunda generates (X11 edition).

The mouse goes through pynput, keys and typed text through the X test extension
(python-xlib), data through pandas, dialogs through tkinter.
Each of them is imported only when a call needs it, so ``import pevrin_windows``
is quick and needs no display.
"""

from . import data, inputs, keyboard, mouse
from ._guard import watch_application
from ._control import click, hold_key, move_mouse, press_key, release_key, send_keys, type_text
from ._picture import capture_target, click_picture, find_picture, report_notes_to
from ._dialogs import save_file_dialog, select_file, select_folder
from ._keys import UnknownKeyError

watch_application()

__all__ = [
    "click",
    "click_picture",
    "find_picture",
    "capture_target",
    "report_notes_to",
    "move_mouse",
    "press_key",
    "hold_key",
    "release_key",
    "type_text",
    "send_keys",
    "data",
    "inputs",
    "mouse",
    "keyboard",
    "select_file",
    "select_folder",
    "save_file_dialog",
    "UnknownKeyError",
]
