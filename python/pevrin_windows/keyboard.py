"""``keyboard.press`` and ``keyboard.type`` as the code view writes them."""

from ._control import hold_key as hold
from ._control import press_key as press
from ._control import release_key as release
from ._control import type_text as type  # noqa: A001 - the name the generated code calls

__all__ = ["press", "type", "hold", "release"]
