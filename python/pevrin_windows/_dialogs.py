"""File and folder dialogs through tkinter, each in a hidden root window of its own."""

from __future__ import annotations

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Callable, List, Tuple, TypeVar

    import tkinter

    Shown = TypeVar("Shown")


def file_types(filter_name: str = "All Files", extensions: str = "*.*") -> List[Tuple[str, Tuple[str, ...]]]:
    """The dialog's type list from a filter name and a pattern text.

    Patterns may be separated by ";", "," or spaces and be written "*.csv", ".csv" or
    "csv". "*.*" and "*" mean every file (on X11 "*.*" would miss names without a dot).
    An "All Files" entry is added after a narrower filter, so the user can still
    choose anything.
    """
    import re

    patterns = []
    for part in re.split(r"[;,\s]+", extensions or ""):
        if not part:
            continue
        if part in ("*", "*.*"):
            pattern = "*"
        elif part.startswith("*"):
            pattern = part
        elif part.startswith("."):
            pattern = "*" + part
        else:
            pattern = "*." + part
        if pattern not in patterns:
            patterns.append(pattern)
    if not patterns:
        patterns = ["*"]
    types = [(filter_name or "Files", tuple(patterns))]
    if patterns != ["*"]:
        types.append(("All Files", ("*",)))
    return types


def _with_root(show: Callable[[tkinter.Tk], Shown]) -> Shown:
    import tkinter

    root = tkinter.Tk()
    root.withdraw()
    try:
        root.attributes("-topmost", True)
        root.update()
        return show(root)
    finally:
        root.destroy()


def _path_or_empty(result: object) -> str:
    # tkinter answers "" or an empty tuple when the user cancels.
    return result if isinstance(result, str) else ""


def select_file(filter_name: str = "All Files", extensions: str = "*.*") -> str:
    """An open-file dialog; the chosen path, or "" when cancelled."""
    from tkinter import filedialog

    return _with_root(
        lambda root: _path_or_empty(
            filedialog.askopenfilename(parent=root, title="Select file", filetypes=file_types(filter_name, extensions))
        )
    )


def select_folder() -> str:
    """A folder dialog; the chosen folder, or "" when cancelled."""
    from tkinter import filedialog

    return _with_root(lambda root: _path_or_empty(filedialog.askdirectory(parent=root, title="Select folder")))


def save_file_dialog(default_name: str = "output", filter_name: str = "All Files", extensions: str = "*.*") -> str:
    """A save-file dialog proposing `default_name`; the chosen path, or "" when cancelled."""
    from tkinter import filedialog

    types = file_types(filter_name, extensions)
    first = types[0][1][0]
    extension = first[1:] if first.startswith("*.") and "*" not in first[1:] else ""
    return _with_root(
        lambda root: _path_or_empty(
            filedialog.asksaveasfilename(
                parent=root,
                title="Save file",
                initialfile=default_name,
                defaultextension=extension,
                filetypes=types,
            )
        )
    )
