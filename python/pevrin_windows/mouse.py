"""``mouse.click`` as the code view writes it."""

from ._control import click, move_mouse

__all__ = ["click", "move_mouse"]
