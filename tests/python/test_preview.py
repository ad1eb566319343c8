"""The step preview end to end: velunda-cmd execute_until_step runs the steps with the
build's py launcher and real pandas, and answers the table they leave in a variable."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("VELUNDA_BUILD", Path(__file__).resolve().parents[2] / "build"))
VELUNDA_CMD = BUILD / "velunda-cmd"

PEOPLE_CSV = (
    "name,city,country,note\n"
    'Ann,"Berlin, Germany",DE,"said ""hi"""\n'
    'Bob,Hamburg,DE,"two\nlines"\n'
    "Cara,Paris,FR,plain\n"
    'Dan,"Lyon, France",FR,__ERROR__\n'
)
HEADER = ["name", "city", "country", "note"]
ANN = ["Ann", "Berlin, Germany", "DE", 'said "hi"']
BOB = ["Bob", "Hamburg", "DE", "two\nlines"]
CARA = ["Cara", "Paris", "FR", "plain"]
DAN = ["Dan", "Lyon, France", "FR", "__ERROR__"]


@pytest.fixture
def runtime_dir(tmp_path: Path) -> Path:
    """A private runtime folder of our own, so the preview's script lands where we can look."""
    folder = tmp_path / "runtime"
    folder.mkdir(mode=0o700)
    return folder


@pytest.fixture
def people(tmp_path: Path) -> Path:
    path = tmp_path / "people.csv"
    path.write_text(PEOPLE_CSV, encoding="utf-8")
    return path


def read_csv(path: Path, var: str = "df") -> dict:
    return {"type": "read_csv", "var_name": var, "file_path": str(path), "delimiter": "auto", "encoding": "auto"}


def filter_step(column: str, value: str, var: str = "df") -> dict:
    return {"type": "filter", "var_name": var, "column": column, "filter_operator": "==", "filter_value": value}


def custom(code: str) -> dict:
    return {"type": "custom", "code": code}


def preview(runtime_dir: Path, actions: list, step: int, var: str = "df") -> tuple[bool, object]:
    """(True, rows) on success, (False, error text) on failure."""
    env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime_dir))
    args = json.dumps({"actions": actions, "stepIndex": step, "varName": var})
    done = subprocess.run(
        [str(VELUNDA_CMD), "execute_until_step", args], capture_output=True, text=True, env=env, timeout=120
    )
    assert (runtime_dir / "velunda").is_dir(), "the preview did not use the private runtime folder"
    assert not list(runtime_dir.rglob("pevrin_preview.py")), "the preview script was left behind"
    if done.returncode == 0:
        return True, json.loads(done.stdout)
    assert done.returncode == 1, done.stderr
    return False, done.stderr.removesuffix("\n")


def test_step_zero_runs_only_the_first_step(runtime_dir: Path, people: Path) -> None:
    ok, rows = preview(runtime_dir, [read_csv(people), filter_step("country", "DE")], 0)
    assert ok, rows
    assert rows == [HEADER, ANN, BOB, CARA, DAN]


@pytest.mark.parametrize("step", [1, 2, 50])
def test_filter_step_and_steps_past_the_end(runtime_dir: Path, people: Path, step: int) -> None:
    ok, rows = preview(runtime_dir, [read_csv(people), filter_step("country", "DE")], step)
    assert ok, rows
    assert rows == [HEADER, ANN, BOB]


def test_zero_rows_give_the_header(runtime_dir: Path, people: Path) -> None:
    ok, rows = preview(runtime_dir, [read_csv(people), filter_step("country", "XX")], 1)
    assert (ok, rows) == (True, [HEADER])


@pytest.mark.parametrize(
    "actions, var",
    [([], "df"), ([{"type": "comment", "text": "nothing"}], "df"), ("read people", "other")],
)
def test_variable_no_step_assigns(runtime_dir: Path, people: Path, actions, var: str) -> None:
    if actions == "read people":
        actions = [read_csv(people)]
    ok, message = preview(runtime_dir, actions, 0, var)
    assert (ok, message) == (False, f'Dataframe "{var}" not found')


def test_failing_step_reports_the_traceback(runtime_dir: Path, people: Path) -> None:
    ok, message = preview(runtime_dir, [read_csv(people), custom("raise ValueError('broken step')")], 1)
    assert not ok
    assert message.startswith("Python execution failed: Traceback (most recent call last):")
    assert message.rstrip("\n").endswith("ValueError: broken step")


def test_steps_output_before_the_table_is_ignored(runtime_dir: Path, people: Path) -> None:
    actions = [custom("print('loading, please wait __ERROR__ ahead')"), read_csv(people), filter_step("name", "Dan")]
    ok, rows = preview(runtime_dir, actions, 2)
    assert (ok, rows) == (True, [HEADER, DAN])


def test_a_step_printing_an_error_line_fails_the_preview(runtime_dir: Path, people: Path) -> None:
    ok, message = preview(runtime_dir, [read_csv(people), custom("print('__ERROR__bad input')")], 1)
    assert (ok, message) == (False, "bad input")


def test_input_steps_are_left_out(runtime_dir: Path, people: Path) -> None:
    # Run, these would fail: the preview imports no desktop-input names.
    click = {"type": "click", "x": 10, "y": 10, "button": "left"}
    typing = {"type": "typetext", "text": "hello", "interval": 0.01}
    loop = {"type": "loop", "iterations": 2, "actions": [{"type": "keypress", "key": "enter"}, typing]}
    ok, rows = preview(runtime_dir, [click, read_csv(people), loop, filter_step("country", "FR")], 3)
    assert (ok, rows) == (True, [HEADER, CARA, DAN])


def test_every_selected_step_really_runs(runtime_dir: Path, people: Path, tmp_path: Path) -> None:
    saved = tmp_path / "saved.csv"
    save = {"type": "save_csv", "var_name": "df", "file_path": str(saved), "delimiter": ""}
    actions = [read_csv(people), filter_step("country", "FR"), save, custom("df = df.head(1)")]
    ok, rows = preview(runtime_dir, actions, 1)
    assert (ok, rows) == (True, [HEADER, CARA, DAN])
    assert not saved.exists()
    ok, rows = preview(runtime_dir, actions, 3)
    assert (ok, rows) == (True, [HEADER, CARA])
    assert saved.read_text(encoding="utf-8").splitlines() == [
        "name,city,country,note", "Cara,Paris,FR,plain", 'Dan,"Lyon, France",FR,__ERROR__']


MIXED_CSV = (
    "name,price,note\n"
    "Ann,1.50,x\n"
    "hannah,2,\n"
    "ANNA,11.5,NaN\n"
    "Bob,,nan\n"
    "Joanne,1.5,plain x\n"
    "Zoë,150,\n"
)


def preview_filter(rows: list, column: int, values: list) -> list:
    """The rows the preview panel shows with `values` chosen in `column`: a cell passes when
    it contains one of them, ignoring case (a missing cell is empty)."""
    wanted = [value.lower() for value in values]

    def passes(row: list) -> bool:
        cell = (row[column] if column < len(row) else "").lower()
        return any(value in cell for value in wanted)

    return [rows[0]] + [row for row in rows[1:] if passes(row)]


def added_step(column: str, values: list) -> dict:
    """The step "Add as automation step" adds: Filter Data for one value, else one call."""
    if len(values) == 1:
        return {"type": "filter", "var_name": "df", "column": column, "filter_operator": "contains",
                "filter_value": values[0]}
    listed = ", ".join("'" + value + "'" for value in values)
    return custom(f"df = data.filter_data(df, '{column}', 'contains', [{listed}])")


@pytest.mark.parametrize(
    "column, values",
    [
        ("name", ["Ann"]),  # Ann, hannah, ANNA, Joanne: case and substrings
        ("name", ["ANNA", "Bob"]),
        ("price", ["1.5"]),  # 1.50 reads as 1.5, which 11.5 holds too
        ("price", ["2.0", "150.0"]),
        ("note", ["x"]),  # NaN and empty cells show empty and match nothing
        ("note", ["plain X", "nope"]),
        ("name", ["ë"]),
    ],
)
def test_added_filter_keeps_the_rows_the_preview_showed(
    runtime_dir: Path, tmp_path: Path, column: str, values: list
) -> None:
    path = tmp_path / "mixed.csv"
    path.write_text(MIXED_CSV, encoding="utf-8")
    ok, rows = preview(runtime_dir, [read_csv(path)], 0)
    assert ok, rows
    shown = preview_filter(rows, rows[0].index(column), values)
    assert len(shown) > 1, "the case should keep some rows"
    ok, after = preview(runtime_dir, [read_csv(path), added_step(column, values)], 1)
    assert ok, after
    assert after == shown
