"""Key presses and typed characters as real key events, through the X test extension.

Events made with XSendEvent carry a flag that xterm and many other programs check and
ignore, so every key here goes through XTest, exactly as a press on a keyboard would:
the character's key code is pressed with the Shift and AltGr levels it needs. A
character that no key of the current keyboard map produces is put on a spare key code
(one with no symbols) for the time of the call, and the map is put back afterwards.
"""

from __future__ import annotations

import time

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Dict, List, Optional, Tuple

    from ._keys import Token

# X key symbols of the named keys, by the names of _keys.SPECIAL_KEYS.
SPECIAL_KEYSYMS = {
    "enter": 0xFF0D,
    "tab": 0xFF09,
    "space": 0x0020,
    "backspace": 0xFF08,
    "esc": 0xFF1B,
    "delete": 0xFFFF,
    "insert": 0xFF63,
    "home": 0xFF50,
    "end": 0xFF57,
    "page_up": 0xFF55,
    "page_down": 0xFF56,
    "left": 0xFF51,
    "up": 0xFF52,
    "right": 0xFF53,
    "down": 0xFF54,
    "ctrl": 0xFFE3,
    "ctrl_l": 0xFFE3,
    "ctrl_r": 0xFFE4,
    "shift": 0xFFE1,
    "shift_l": 0xFFE1,
    "shift_r": 0xFFE2,
    "alt": 0xFFE9,
    "alt_l": 0xFFE9,
    "alt_r": 0xFFEA,
    "alt_gr": 0xFE03,
    "cmd": 0xFFEB,
    "cmd_l": 0xFFEB,
    "cmd_r": 0xFFEC,
    "caps_lock": 0xFFE5,
    "num_lock": 0xFF7F,
    "scroll_lock": 0xFF14,
    "print_screen": 0xFF61,
    "pause": 0xFF13,
    "menu": 0xFF67,
    "media_play_pause": 0x1008FF14,
    "media_next": 0x1008FF17,
    "media_previous": 0x1008FF16,
    "media_volume_up": 0x1008FF13,
    "media_volume_down": 0x1008FF11,
    "media_volume_mute": 0x1008FF12,
    **{f"f{n}": 0xFFBE + n - 1 for n in range(1, 21)},
}

SHIFT = 0xFFE1
LEVEL3_SHIFT = 0xFE03  # AltGr on layouts that have a third level
# Control characters that stand for a key in typed text.
CONTROL_KEYSYMS = {"\n": 0xFF0D, "\r": 0xFF0D, "\t": 0xFF09, "\b": 0xFF08, "\x1b": 0xFF1B}
# How long a client may take to read a key event before the key code it came from is
# given back its old symbols: clients look a key code up when they handle the event,
# against the map as the server has it then.
RESTORE_DELAY = 0.1
# How long a client may take to take in a changed map before a key of it arrives. Some
# (Tk among them) fetch the new map when they see the change, and a key event that
# reaches them before that fetch is answered is read against the old map.
LEND_DELAY = 0.02


def char_keysym(ch: str) -> Optional[int]:
    """The key symbol that types `ch`; None for a control character with no key."""
    if ch in CONTROL_KEYSYMS:
        return CONTROL_KEYSYMS[ch]
    code = ord(ch)
    if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF:
        return code  # Latin-1 symbols are their code points
    if code < 0x20 or 0x7F <= code < 0xA0:
        return None
    return 0x01000000 | code  # X's Unicode symbols


def keysym_char(keysym: int) -> Optional[str]:
    """The character a key symbol types, for the symbols char_keysym makes and the
    currency signs, whose legacy symbols are their code points (the euro sign is 0x20AC)."""
    if 0x20 <= keysym <= 0x7E or 0xA0 <= keysym <= 0xFF or 0x20A0 <= keysym <= 0x20AC:
        return chr(keysym)
    if 0x01000100 <= keysym <= 0x0110FFFF:
        return chr(keysym & 0xFFFFFF)
    return None


def case_pair(ch: str) -> Tuple[str, str]:
    """The lower- and upper-case forms of a character that has exactly one of each."""
    lower, upper = ch.lower(), ch.upper()
    if len(lower) == 1 and len(upper) == 1 and lower != upper:
        return lower, upper
    return ch, ch


# Columns of the core keyboard map that this module presses: 0 and 1 are the first
# group's plain and Shift levels, 4 and 5 its AltGr and Shift+AltGr levels. Columns 2
# and 3 belong to a second group, reached only by switching groups, so they are not used.
LEVEL_COLUMNS = (0, 1, 4, 5)


class KeyMap:
    """Where each key symbol sits in one reading of the server's keyboard map."""

    def __init__(self, first_keycode: int, rows: List[Tuple[int, ...]], modifiers: List[List[int]]) -> None:
        self.first_keycode = first_keycode
        self.rows = [tuple(row) for row in rows]
        self.width = len(self.rows[0]) if self.rows else 0
        modifier_keycodes = {code for codes in modifiers for code in codes if code}
        self.places: Dict[int, Tuple[int, int]] = {}
        for column in LEVEL_COLUMNS:
            for n, row in enumerate(self.rows):
                if column < len(row) and row[column] and row[column] not in self.places:
                    self.places[row[column]] = (first_keycode + n, column)
        # Level keys count only when they are bound to a modifier, else pressing them does nothing.
        self.shift = self._modifier_key(SHIFT, modifier_keycodes)
        self.level3 = self._modifier_key(LEVEL3_SHIFT, modifier_keycodes)
        self.spare = [
            first_keycode + n
            for n, row in enumerate(self.rows)
            if not any(row) and first_keycode + n not in modifier_keycodes
        ]

    def _modifier_key(self, keysym: int, modifier_keycodes: set) -> Optional[int]:
        for n, row in enumerate(self.rows):
            if keysym in row and self.first_keycode + n in modifier_keycodes:
                return self.first_keycode + n
        return None

    def find(self, keysym: int) -> Optional[Tuple[int, List[int]]]:
        """The key code for `keysym` and the level keys to hold with it, or None."""
        place = self.places.get(keysym)
        if place is None:
            legacy = self._legacy_place(keysym)
            if legacy is None:
                return None
            place = legacy
        keycode, column = place
        levels = []
        if column in (1, 5):
            if self.shift is None:
                return None
            levels.append(self.shift)
        if column in (4, 5):
            if self.level3 is None:
                return None
            levels.append(self.level3)
        return keycode, levels

    def _legacy_place(self, keysym: int) -> Optional[Tuple[int, int]]:
        # A layout may hold a character as its Unicode symbol or as a legacy one.
        ch = keysym_char(keysym)
        if ch is None:
            return None
        for known, place in self.places.items():
            if known != keysym and keysym_char(known) == ch:
                return place
        return None

    def original(self, keycode: int) -> Tuple[int, ...]:
        return self.rows[keycode - self.first_keycode]


class XTestKeyboard:
    """Presses keys and types text on one display connection of its own."""

    def __init__(self) -> None:
        import Xlib.display

        self._display = Xlib.display.Display()
        if not self._display.has_extension("XTEST"):
            self._display.close()
            raise RuntimeError("The X server has no XTEST extension: keys cannot be pressed")
        from Xlib.ext import xtest

        self._fake_input = xtest.fake_input
        self._map: Optional[KeyMap] = None
        self._borrowed: Dict[int, int] = {}  # key symbol -> spare key code lent to it
        self._held: Dict[Token, List[int]] = {}  # what hold() pressed for each token

    def close(self) -> None:
        try:
            # A round trip first: once a key code has been lent in this connection, the
            # server can drop the last key events of a client that closes right after
            # sending them (an Enter as a program's last step went missing, or stayed
            # down and repeated).
            self._display.sync()
            self._give_back()
        finally:
            self._display.close()

    # The keyboard map is read afresh for every call, so a layout switched between two
    # calls is honoured.
    def _read_map(self) -> KeyMap:
        info = self._display.display.info
        first, last = info.min_keycode, info.max_keycode
        rows = self._display.get_keyboard_mapping(first, last - first + 1)
        self._map = KeyMap(first, rows, self._display.get_modifier_mapping())
        return self._map

    def _key(self, keycode: int, down: bool) -> None:
        from Xlib import X

        self._fake_input(self._display, X.KeyPress if down else X.KeyRelease, keycode)

    def _borrow(self, keysym: int, keymap: KeyMap) -> Tuple[int, List[int]]:
        """Puts `keysym` on a spare key code until the call ends."""
        if keysym in self._borrowed:
            keycode = self._borrowed[keysym]
        else:
            free = [code for code in keymap.spare if code not in self._borrowed.values()]
            if not free:
                if not keymap.spare:
                    raise RuntimeError("The keyboard map has no free key code to type this character on")
                # Every spare key code is lent: give them back once the clients have
                # read the keys typed on them, then lend again.
                self._give_back()
                free = list(keymap.spare)
            keycode = free[0]
            ch = keysym_char(keysym)
            lower, upper = case_pair(ch) if ch else ("", "")
            if ch and lower != upper:
                # A letter goes on its key as X expects one: lower case, then upper case.
                row = [char_keysym(lower), char_keysym(upper)]
            else:
                row = [keysym, keysym]
            row += [0] * (keymap.width - len(row))
            self._display.change_keyboard_mapping(keycode, [tuple(row)])
            self._borrowed[keysym] = keycode
            self._display.sync()
            time.sleep(LEND_DELAY)
        ch = keysym_char(keysym)
        upper_letter = ch is not None and case_pair(ch)[1] == ch and case_pair(ch)[0] != ch
        if upper_letter:
            if keymap.shift is None:
                raise RuntimeError("The keyboard map has no Shift key")
            return keycode, [keymap.shift]
        return keycode, []

    def _give_back(self) -> None:
        if not self._borrowed or self._map is None:
            return
        self._display.sync()
        time.sleep(RESTORE_DELAY)
        for keycode in sorted(set(self._borrowed.values())):
            self._display.change_keyboard_mapping(keycode, [self._map.original(keycode)])
        self._borrowed.clear()
        self._display.sync()

    def _resolve(self, keysym: int, keymap: KeyMap) -> Tuple[int, List[int]]:
        found = keymap.find(keysym)
        return found if found is not None else self._borrow(keysym, keymap)

    def _tap(self, keysym: int, keymap: KeyMap) -> None:
        keycode, levels = self._resolve(keysym, keymap)
        for level in levels:
            self._key(level, True)
        self._key(keycode, True)
        self._key(keycode, False)
        for level in reversed(levels):
            self._key(level, False)
        self._display.flush()

    def type(self, text: str, interval: float = 0.0) -> None:
        """Types `text`, pausing `interval` seconds between characters. A carriage return
        before a line feed is part of that one line break."""
        keymap = self._read_map()
        try:
            # Characters go out `interval` apart, counted from the first: the time a key
            # takes to send is part of the pause, not added to it.
            due: Optional[float] = None
            for n, ch in enumerate(text):
                if ch == "\r" and text[n + 1:n + 2] == "\n":
                    continue
                keysym = char_keysym(ch)
                if keysym is None:
                    continue  # a control character that no key types
                if due is not None and interval > 0:
                    due += interval
                    wait = due - time.monotonic()
                    if wait > 0:
                        time.sleep(wait)
                    else:
                        due -= wait  # behind (a lent key code, a slow server): the pause starts now
                elif due is None:
                    due = time.monotonic()
                self._tap(keysym, keymap)
        finally:
            self._give_back()

    def press(self, tokens: List[Token]) -> None:
        """Presses the keys of a combination in order and releases them in reverse."""
        keymap = self._read_map()
        down: List[int] = []
        try:
            for token in tokens:
                keycode, levels = self._resolve(token_keysym(token), keymap)
                # The levels of a character only when it comes alone: "ctrl+A" is Ctrl with
                # the A key, as a person would press it.
                for code in (levels if len(tokens) == 1 else []) + [keycode]:
                    self._key(code, True)
                    down.append(code)
        finally:
            for code in reversed(down):
                self._key(code, False)
            self._display.flush()
            self._give_back()

    def hold(self, tokens: List[Token]) -> None:
        """Presses the keys and leaves them down until release()."""
        keymap = self._read_map()
        for token in tokens:
            if token in self._held:
                continue
            found = keymap.find(token_keysym(token))
            if found is None:
                raise RuntimeError(f"No key of the keyboard map types {token[1]!r}, so it cannot be held")
            keycode, levels = found
            codes = (levels if len(tokens) == 1 else []) + [keycode]
            for code in codes:
                self._key(code, True)
            self._held[token] = codes
        self._display.flush()

    def release(self, tokens: List[Token]) -> None:
        """Releases what hold() pressed, in reverse order; a key that was not held is
        released all the same."""
        keymap = self._read_map()
        for token in reversed(tokens):
            codes = self._held.pop(token, None)
            if codes is None:
                found = keymap.find(token_keysym(token))
                codes = [found[0]] if found else []
            for code in reversed(codes):
                self._key(code, False)
        self._display.flush()


def token_keysym(token: Token) -> int:
    kind, value = token
    if kind == "special":
        return SPECIAL_KEYSYMS[value]
    keysym = char_keysym(value)
    if keysym is None:
        raise ValueError(f"No key types the character {value!r}")
    return keysym
