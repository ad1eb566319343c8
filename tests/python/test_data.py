"""The data steps against pandas on small fixture files."""

import codecs
import os

import openpyxl
import pandas as pd
import pytest

from pevrin_windows import data

PEOPLE = [["name", "city", "age"], ["Zoë", "Köln", "34"], ["Ana", "Berlin", "28"], ["Joe", "Paris", "41"]]


def write_table(path, rows, separator, encoding, bom=b""):
    text = "\n".join(separator.join(row) for row in rows) + "\n"
    path.write_bytes(bom + text.encode(encoding))
    return path


@pytest.mark.parametrize(
    "separator, encoding, bom",
    [
        (",", "utf-8", b""),
        (";", "latin-1", b""),
        ("\t", "utf-8", codecs.BOM_UTF8),
        ("|", "cp1252", b""),
        (";", "utf-16-le", codecs.BOM_UTF16_LE),
    ],
    ids=["comma utf-8", "semicolon latin-1", "tab utf-8 with BOM", "pipe cp1252", "semicolon utf-16"],
)
def test_read_csv_detects_separator_and_encoding(tmp_path, separator, encoding, bom):
    path = write_table(tmp_path / "people.csv", PEOPLE, separator, encoding, bom)
    frame = data.read_csv(str(path))
    assert list(frame.columns) == ["name", "city", "age"]
    assert frame["name"].tolist() == ["Zoë", "Ana", "Joe"]
    assert frame["city"].tolist() == ["Köln", "Berlin", "Paris"]
    assert frame["age"].tolist() == [34, 28, 41]


def test_read_csv_separator_inside_quotes_does_not_mislead(tmp_path):
    path = tmp_path / "quoted.csv"
    path.write_text('id,note\n1,"a; b; c"\n2,"d; e"\n', encoding="utf-8")
    frame = data.read_csv(str(path))
    assert frame["note"].tolist() == ["a; b; c", "d; e"]


def test_read_csv_given_separator_and_encoding_are_used(tmp_path):
    path = write_table(tmp_path / "people.csv", PEOPLE, ";", "latin-1")
    frame = data.read_csv(str(path), delimiter=";", encoding="latin-1")
    assert frame["city"].tolist() == ["Köln", "Berlin", "Paris"]
    # Given as UTF-8 while the file starts with a byte-order mark: the mark is no column name.
    path = write_table(tmp_path / "bom.csv", PEOPLE, ",", "utf-8", codecs.BOM_UTF8)
    assert list(data.read_csv(str(path), encoding="utf-8").columns) == ["name", "city", "age"]


def test_read_csv_single_column(tmp_path):
    path = tmp_path / "one.csv"
    path.write_text("name\nAna\nJoe\n", encoding="utf-8")
    assert data.read_csv(str(path))["name"].tolist() == ["Ana", "Joe"]


def test_excel_round_trip_and_sheets(tmp_path):
    path = tmp_path / "book.xlsx"
    workbook = openpyxl.Workbook()
    workbook.active.title = "First"
    workbook.active.append(["id", "value"])
    workbook.active.append([1, "one"])
    second = workbook.create_sheet("Second")
    second.append(["id", "other"])
    second.append([2, "two"])
    workbook.save(path)

    assert data.read_excel(str(path))["value"].tolist() == ["one"]
    assert data.read_excel(str(path), sheet_name="Second")["other"].tolist() == ["two"]
    assert data.read_excel(str(path), sheet_name="auto")["value"].tolist() == ["one"]

    out = tmp_path / "out.xlsx"
    data.save_excel(pd.DataFrame({"a": [1, 2], "b": ["x", "y"]}), str(out), sheet_name="Results")
    written = openpyxl.load_workbook(out)
    assert written.sheetnames == ["Results"]
    assert [[c.value for c in row] for row in written["Results"].iter_rows()] == [["a", "b"], [1, "x"], [2, "y"]]


@pytest.mark.parametrize("delimiter, expected", [(",", "a,b\n1,x\n"), (";", "a;b\n1;x\n"), ("\t", "a\tb\n1\tx\n")])
def test_save_csv_writes_without_index(tmp_path, delimiter, expected):
    out = tmp_path / "out.csv"
    data.save_csv(pd.DataFrame({"a": [1], "b": ["x"]}), str(out), delimiter=delimiter)
    assert out.read_text(encoding="utf-8") == expected


AGES = pd.DataFrame({"name": ["Ana", "Joe", "Zoë", "Max"], "age": [28, 41, 34, 9],
                     "city": ["Berlin", "Paris", "Köln", "Bern"]})


@pytest.mark.parametrize(
    "column, operator, value, names",
    [
        ("age", ">=", "34", ["Joe", "Zoë"]),
        ("age", ">", "34", ["Joe"]),
        ("age", "<", "28", ["Max"]),
        ("age", "<=", "28.0", ["Ana", "Max"]),
        ("age", "==", "34", ["Zoë"]),
        ("age", "!=", "34", ["Ana", "Joe", "Max"]),
        # Numbers, not text: as text "9" > "34" would hold.
        ("age", ">", "10", ["Ana", "Joe", "Zoë"]),
        ("city", "==", "Berlin", ["Ana"]),
        ("city", "!=", "Berlin", ["Joe", "Zoë", "Max"]),
        ("city", "contains", "Ber", ["Ana", "Max"]),
        ("city", "contains", "", ["Ana", "Joe", "Zoë", "Max"]),
        # As the preview's filter: ignoring case, and any one of several texts.
        ("city", "contains", "bER", ["Ana", "Max"]),
        ("name", "contains", ["jo", "MA", "nobody"], ["Joe", "Max"]),
        ("city", ">", "Bern", ["Joe", "Zoë"]),
        ("age", "contains", "4", ["Joe", "Zoë"]),
        # A value that is no number compares the numbers as text.
        ("age", "==", "abc", []),
    ],
)
def test_filter_data_operators(column, operator, value, names):
    result = data.filter_data(AGES, column, operator, value)
    assert result["name"].tolist() == names
    assert list(result.index) == list(range(len(names)))


def test_filter_data_with_missing_cells_and_bad_arguments():
    frame = pd.DataFrame({"n": [1.5, None, 3.0], "t": ["a", None, "c"]})
    assert data.filter_data(frame, "n", ">", "1")["n"].tolist() == [1.5, 3.0]
    assert data.filter_data(frame, "t", "!=", "a")["t"].tolist()[1:] == ["c"]
    with pytest.raises(ValueError, match="'=~'"):
        data.filter_data(frame, "n", "=~", "1")
    with pytest.raises(KeyError, match="'missing'"):
        data.filter_data(frame, "missing", "==", "1")


def test_join_append_select_and_loop_columns():
    left = pd.DataFrame({"id": [1, 2, 3], "name": ["a", "b", "c"]})
    right = pd.DataFrame({"id": [2, 3, 4], "score": [20, 30, 40]})
    assert data.join_data(left, right, on="id", how="inner")["id"].tolist() == [2, 3]
    assert data.join_data(left, right, on="id", how="left")["id"].tolist() == [1, 2, 3]
    assert data.join_data(left, right, on="id", how="right")["id"].tolist() == [2, 3, 4]
    assert data.join_data(left, right, on="id", how="outer")["id"].tolist() == [1, 2, 3, 4]
    with pytest.raises(ValueError, match="'cross'"):
        data.join_data(left, right, on="id", how="cross")
    with pytest.raises(KeyError, match="'name'"):
        data.join_data(left, right, on="name")

    appended = data.append_data(left, left)
    assert appended["name"].tolist() == ["a", "b", "c", "a", "b", "c"]
    assert list(appended.index) == list(range(6))

    selected = data.select_columns(right, ["score", "id"])
    assert list(selected.columns) == ["score", "id"]
    with pytest.raises(KeyError, match="'nope'"):
        data.select_columns(right, ["id", "nope"])

    assert list(data.loop_columns(left)) == ["id", "name"]


def test_copy_file(tmp_path):
    source = tmp_path / "source.csv"
    source.write_bytes(b"a,b\n\xff\n")
    os.utime(source, (1_000_000, 1_000_000))
    target = tmp_path / "copy.csv"
    assert data.copy_file(str(source), str(target)) == str(target)
    assert target.read_bytes() == b"a,b\n\xff\n"
    assert target.stat().st_mtime == 1_000_000
    folder = tmp_path / "folder"
    folder.mkdir()
    data.copy_file(str(source), str(folder))
    assert (folder / "source.csv").read_bytes() == b"a,b\n\xff\n"
    with pytest.raises(FileNotFoundError):
        data.copy_file(str(tmp_path / "missing.csv"), str(target))
