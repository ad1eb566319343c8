"""Key names as users write them, turned into key tokens.

A token is either ``("char", "a")`` for a key that types one character or
``("special", "enter")`` for a named key. Nothing here touches the display, so a
bad key name is reported before any key goes down.
"""

from __future__ import annotations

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


def _names(canonical: str, *aliases: str) -> dict:
    return {alias: canonical for alias in (canonical, *aliases)}


# Lookup keys are lower case without spaces, "_" or "-": "Page Up", "page_up" and
# "page-up" all find "pageup".
SPECIAL_KEYS = {
    **_names("enter", "return", "ret", "newline"),
    **_names("tab"),
    **_names("space", "spacebar"),
    **_names("backspace", "back", "bksp", "bs"),
    **_names("esc", "escape"),
    **_names("delete", "del"),
    **_names("insert", "ins"),
    **_names("home"),
    **_names("end"),
    **_names("page_up", "pageup", "pgup", "prior"),
    **_names("page_down", "pagedown", "pgdn", "pgdown", "next"),
    **_names("up", "arrowup", "uparrow"),
    **_names("down", "arrowdown", "downarrow"),
    **_names("left", "arrowleft", "leftarrow"),
    **_names("right", "arrowright", "rightarrow"),
    **_names("ctrl", "control", "ctl", "strg"),
    **_names("ctrl_l", "ctrll", "lctrl", "leftctrl", "controll", "leftcontrol"),
    **_names("ctrl_r", "ctrlr", "rctrl", "rightctrl", "controlr", "rightcontrol"),
    **_names("shift"),
    **_names("shift_l", "shiftl", "lshift", "leftshift"),
    **_names("shift_r", "shiftr", "rshift", "rightshift"),
    **_names("alt", "option"),
    **_names("alt_l", "altl", "lalt", "leftalt"),
    **_names("alt_r", "altr", "ralt", "rightalt"),
    **_names("alt_gr", "altgr"),
    **_names("cmd", "win", "windows", "super", "meta", "command", "logo"),
    **_names("cmd_l", "cmdl", "lwin", "winl", "leftwin", "superl"),
    **_names("cmd_r", "cmdr", "rwin", "winr", "rightwin", "superr"),
    **_names("caps_lock", "capslock", "caps"),
    **_names("num_lock", "numlock"),
    **_names("scroll_lock", "scrolllock", "scrlk"),
    **_names("print_screen", "printscreen", "prtsc", "prtscr", "prntscrn", "print", "snapshot"),
    **_names("pause", "break"),
    **_names("menu", "apps", "application", "contextmenu"),
    **_names("media_play_pause", "mediaplaypause", "playpause"),
    **_names("media_next", "medianext", "nexttrack", "medianexttrack"),
    **_names("media_previous", "mediaprevious", "prevtrack", "previoustrack", "mediaprevtrack"),
    **_names("media_volume_up", "mediavolumeup", "volumeup", "volup"),
    **_names("media_volume_down", "mediavolumedown", "volumedown", "voldown"),
    **_names("media_volume_mute", "mediavolumemute", "volumemute", "mute"),
}
# The function keys pynput offers on X11.
SPECIAL_KEYS.update({f"f{n}": f"f{n}" for n in range(1, 21)})

# Lookup keys lose their "_" like the names looked up ("page_up" is found as "pageup").
SPECIAL_KEYS = {alias.replace("_", ""): name for alias, name in SPECIAL_KEYS.items()}

# Names of keys that type a character, for names users write instead of the character.
CHARACTER_NAMES = {
    "plus": "+",
    "minus": "-",
    "comma": ",",
    "period": ".",
    "dot": ".",
    "slash": "/",
    "backslash": "\\",
    "semicolon": ";",
    "colon": ":",
    "quote": "'",
    "apostrophe": "'",
    "doublequote": '"',
    "equals": "=",
    "equal": "=",
    "underscore": "_",
    "asterisk": "*",
    "hash": "#",
    "at": "@",
}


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
    lookup = "".join(ch for ch in text.lower() if ch not in " _-")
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
