"""Key names as users write them; no display needed."""

import json
from pathlib import Path

import pytest

from pevrin_windows._keys import UnknownKeyError, parse_combination


@pytest.mark.parametrize(
    "text, tokens",
    [
        ("enter", [("special", "enter")]),
        ("Return", [("special", "enter")]),
        ("TAB", [("special", "tab")]),
        ("f5", [("special", "f5")]),
        ("F12", [("special", "f12")]),
        ("page_up", [("special", "page_up")]),
        ("Page Down", [("special", "page_down")]),
        ("Key.esc", [("special", "esc")]),
        ("win", [("special", "cmd")]),
        ("a", [("char", "a")]),
        ("A", [("char", "A")]),
        (" ", [("char", " ")]),
        ("+", [("char", "+")]),
        ("ü", [("char", "ü")]),
        ("plus", [("char", "+")]),
        ("ctrl+v", [("special", "ctrl"), ("char", "v")]),
        ("Ctrl + Shift + S", [("special", "ctrl"), ("special", "shift"), ("char", "S")]),
        ("ctrl++", [("special", "ctrl"), ("char", "+")]),
        ("alt+f4", [("special", "alt"), ("special", "f4")]),
    ],
)
def test_key_names(text, tokens):
    assert parse_combination(text) == tokens


@pytest.mark.parametrize(
    "text, named",
    [("entr", "entr"), ("ctrl+foo", "foo"), ("f25", "f25"), ("", ""), ("ctrl+", ""), ("shift++x", "")],
)
def test_unknown_key_names_the_key(text, named):
    with pytest.raises(UnknownKeyError) as raised:
        parse_combination(text)
    assert raised.value.key_name == named
    assert repr(named) in str(raised.value)


def _shared_cases():
    path = Path(__file__).resolve().parent.parent / "key_name_cases.json"
    return json.loads(path.read_text(encoding="utf-8"))["cases"]


@pytest.mark.parametrize("text, unknown", _shared_cases())
def test_the_editor_s_table_of_key_names(text, unknown):
    if unknown is None:
        parse_combination(text)
    else:
        with pytest.raises(UnknownKeyError) as raised:
            parse_combination(text)
        assert raised.value.key_name == unknown
