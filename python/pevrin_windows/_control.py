"""Mouse and keyboard calls of the generated programs."""

from __future__ import annotations

import time
from . import _x11
from ._keys import parse_combination

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Iterable, List, Tuple, Union

    from ._keys import Token

    KeySpec = Union[str, Iterable[str]]


def _tokens(keys: KeySpec) -> List[Token]:
    """A combination text ("ctrl+c") or a list of key names held together."""
    if isinstance(keys, str):
        return parse_combination(keys)
    tokens: List[Token] = []
    for key in keys:
        tokens.extend(parse_combination(key))
    if not tokens:
        raise ValueError("No key given")
    return tokens


def _point(x: float, y: float) -> Tuple[int, int]:
    return int(round(float(x))), int(round(float(y)))


def move_mouse(x: float, y: float, duration: float = 0.0) -> None:
    """Moves the pointer to screen pixel x, y, in steps over `duration` seconds."""
    target = _point(x, y)
    controller = _x11.mouse_controller()
    duration = float(duration or 0)
    if duration > 0:
        start_x, start_y = controller.position
        steps = max(1, min(int(duration * 60), 600))
        for step in range(1, steps):
            f = step / steps
            controller.position = (round(start_x + (target[0] - start_x) * f),
                                   round(start_y + (target[1] - start_y) * f))
            time.sleep(duration / steps)
    controller.position = target


def click(
    x: float, y: float, button: str = "left", clicks: int = 1, interval: float = 0.1, duration: float = 0.0
) -> None:
    """Clicks at screen pixel x, y with the left, right or middle button."""
    pressed = _x11.mouse_button(button)
    move_mouse(x, y, duration)
    controller = _x11.mouse_controller()
    for n in range(int(clicks)):
        if n:
            time.sleep(float(interval))
        controller.press(pressed)
        controller.release(pressed)


def press_key(key: KeySpec) -> None:
    """Presses and releases a key or a combination ("enter", "f5", "a", "ctrl+v")."""
    _x11.keyboard().press(_tokens(key))


def hold_key(key: KeySpec) -> None:
    """Presses a key or a combination and leaves it down until release_key."""
    _x11.keyboard().hold(_tokens(key))


def release_key(key: KeySpec) -> None:
    """Releases what hold_key pressed, in reverse order."""
    _x11.keyboard().release(_tokens(key))


def type_text(text: str, interval: float = 0.05) -> None:
    """Types the text character by character, pausing `interval` seconds between them."""
    text = "" if text is None else str(text)
    _x11.keyboard().type(text, float(interval or 0))


def send_keys(*keys: KeySpec, interval: float = 0.05) -> None:
    """Presses each key or combination in turn: send_keys("ctrl+a", "delete")."""
    sequence = [_tokens(k) for k in keys]  # every name checked before the first press
    for n, tokens in enumerate(sequence):
        if n:
            time.sleep(float(interval))
        _x11.keyboard().press(tokens)
