"""Key names as users write them, turned into key tokens.

A token is either ``("char", "a")`` for a key that types one character or
``("special", "enter")`` for a named key. Nothing here touches the display, so a
bad key name is reported before any key goes down.
"""

from __future__ import annotations

import json
import os

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import List, Tuple

    Token = Tuple[str, str]


class UnknownKeyError(ValueError):
    """A key name that names no key."""

    def __init__(self, name: str, whole: str | None = None) -> None:
        self.key_name = name
        where = "" if whole is None or whole == name else f" in {whole!r}"
        super().__init__(f"Unknown key name: {name!r}{where}")


# The names live in key_names.json beside this module, which the editor reads too, so the
# editor suggests and checks exactly the names that work here.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "key_names.json"),
          encoding="utf-8") as _file:
    _NAMES = json.load(_file)


def _lookup(name: str) -> str:
    """Lookup keys are lower case without spaces, "_" or "-": "Page Up", "page_up" and
    "page-up" all find "pageup"."""
    return "".join(ch for ch in name.lower() if ch not in " _-")


# Every spelling's lookup key and the named key it stands for.
SPECIAL_KEYS = {
    _lookup(alias): canonical
    for canonical, aliases in _NAMES["named"].items()
    for alias in (canonical, *aliases)
}

# Names of keys that type a character, for names users write instead of the character.
CHARACTER_NAMES = dict(_NAMES["characters"])


def parse_key(name: str, whole: str | None = None) -> Token:
    """One key: a single character, or a named key in any common spelling."""
    if not isinstance(name, str):
        raise TypeError(f"A key name must be text, not {type(name).__name__}")
    if len(name) == 1:
        return ("char", name)
    text = name.strip()
    if len(text) == 1:
        return ("char", text)
    if text.startswith("<") and text.endswith(">") and len(text) > 2:
        text = text[1:-1]
    if text.lower().startswith("key."):
        text = text[4:]
    lookup = _lookup(text)
    if lookup in SPECIAL_KEYS:
        return ("special", SPECIAL_KEYS[lookup])
    if lookup in CHARACTER_NAMES:
        return ("char", CHARACTER_NAMES[lookup])
    raise UnknownKeyError(name, whole)


def parse_combination(text: str) -> List[Token]:
    """``"ctrl+shift+s"`` as its keys in the order they go down; ``"+"`` and
    ``"ctrl++"`` name the plus key itself."""
    if not isinstance(text, str):
        raise TypeError(f"A key name must be text, not {type(text).__name__}")
    if text == "":
        raise UnknownKeyError(text)
    if len(text) == 1 or "+" not in text:
        return [parse_key(text, text)]
    parts: List[str] = []
    rest = text
    if rest.endswith("++"):
        rest = rest[:-2]
        tail = ["+"]
    else:
        tail = []
    for part in rest.split("+") if rest else []:
        if part.strip() == "":
            raise UnknownKeyError(part, text)
        parts.append(part if len(part) == 1 else part.strip())
    return [parse_key(part, text) for part in parts + tail]
