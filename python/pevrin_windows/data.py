"""Table data steps over pandas data frames.

pandas is imported inside each function, never at module level: a program that only
clicks and types must not pay for it.
"""

from __future__ import annotations

import codecs
import os

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from types import ModuleType
    from typing import Any, Iterable, List, Optional, Union

    from os import PathLike

    # pandas ships no type information: its frames and series are taken as they come.
    Frame = Any
    Series = Any
    Path = Union[str, PathLike[str]]

_SAMPLE_BYTES = 1 << 16
_SEPARATORS = [",", ";", "\t", "|"]
_OPERATORS = ("==", "!=", ">", "<", ">=", "<=", "contains")
_JOINS = ("inner", "left", "right", "outer")


def _pd() -> ModuleType:
    import pandas

    return pandas


def _is_auto(value: object) -> bool:
    return value is None or (isinstance(value, str) and value.strip().lower() in ("", "auto"))


def _separator(delimiter: str) -> str:
    named = {"\\t": "\t", "tab": "\t", "comma": ",", "semicolon": ";", "pipe": "|", "space": " "}
    return named.get(delimiter.lower(), delimiter) if len(delimiter) > 1 else delimiter


def detect_encoding(sample: bytes) -> str:
    """UTF-8 (with or without a byte-order mark), UTF-16 by its mark, else cp1252 or
    latin-1, the usual encodings of spreadsheet exports without one."""
    if sample.startswith(codecs.BOM_UTF8):
        return "utf-8-sig"
    if sample.startswith(codecs.BOM_UTF16_LE) or sample.startswith(codecs.BOM_UTF16_BE):
        return "utf-16"
    try:
        sample.decode("utf-8")
        return "utf-8"
    except UnicodeDecodeError as error:
        # A multi-byte character cut off by the end of the sample is still UTF-8.
        if error.start >= len(sample) - 3 and error.reason == "unexpected end of data":
            return "utf-8"
    try:
        sample.decode("cp1252")
        return "cp1252"
    except UnicodeDecodeError:
        return "latin-1"


def detect_separator(text: str, complete: bool = True) -> str:
    """The candidate that splits the first lines into the same number (more than one)
    of fields, quotes respected; the most fields wins, then the order , ; tab |.
    `complete` is false when the text is the start of a longer file."""
    import csv
    import io

    lines = text.splitlines()
    if not complete and len(lines) > 1:
        lines = lines[:-1]  # the sample may end inside a line
    lines = [line for line in lines if line.strip()][:50]
    if not lines:
        return ","
    best, best_fields = ",", 1
    for candidate in _SEPARATORS:
        counts = {len(row) for row in csv.reader(io.StringIO("\n".join(lines)), delimiter=candidate)}
        if len(counts) == 1:
            fields = counts.pop()
            if fields > best_fields:
                best, best_fields = candidate, fields
    if best_fields > 1:
        return best
    # No consistent split: the candidate that occurs most in the header line.
    header = lines[0]
    counted = max(_SEPARATORS, key=header.count)
    return counted if header.count(counted) else ","


def read_csv(path: Path, delimiter: Optional[str] = None, encoding: Optional[str] = None, **options: Any) -> Frame:
    """Reads a CSV file into a data frame; separator and encoding are detected when not given."""
    with open(path, "rb") as file:
        sample = file.read(_SAMPLE_BYTES)
    if encoding is None or _is_auto(encoding):
        encoding = detect_encoding(sample)
    elif codecs.lookup(encoding).name == "utf-8" and sample.startswith(codecs.BOM_UTF8):
        encoding = "utf-8-sig"  # the mark is no part of the first column's name
    if delimiter is None or _is_auto(delimiter):
        complete = len(sample) < _SAMPLE_BYTES
        delimiter = detect_separator(sample.decode(encoding, errors="replace"), complete)
    else:
        delimiter = _separator(delimiter)
    return _pd().read_csv(path, sep=delimiter, encoding=encoding, **options)


def read_excel(path: Path, sheet_name: Union[str, int, None] = None, **options: Any) -> Frame:
    """Reads one sheet of a workbook; the first sheet unless another is named."""
    pd = _pd()
    if sheet_name is None or (isinstance(sheet_name, str) and sheet_name.strip() == ""):
        sheet_name = 0
    elif isinstance(sheet_name, str) and sheet_name.strip().lower() == "auto":
        with pd.ExcelFile(path) as workbook:
            if sheet_name not in workbook.sheet_names:
                sheet_name = 0
            return pd.read_excel(workbook, sheet_name=sheet_name, **options)
    return pd.read_excel(path, sheet_name=sheet_name, **options)


def save_csv(frame: Frame, path: Path, delimiter: str = ",", encoding: str = "utf-8", **options: Any) -> str:
    """Writes the frame as CSV, without the index."""
    frame.to_csv(path, sep=_separator(delimiter or ","), index=False, encoding=encoding, **options)
    return str(path)


def save_excel(frame: Frame, path: Path, sheet_name: str = "Sheet1", **options: Any) -> str:
    """Writes the frame to an .xlsx workbook, without the index."""
    frame.to_excel(path, sheet_name=sheet_name or "Sheet1", index=False, engine="openpyxl", **options)
    return str(path)


def _require_columns(frame: Frame, names: Iterable[str], what: str) -> None:
    missing = [name for name in names if name not in frame.columns]
    if missing:
        available = ", ".join(repr(str(c)) for c in frame.columns)
        listed = ", ".join(repr(m) for m in missing)
        raise KeyError(f"{what}: column {listed} not found (columns: {available})")


def join_data(left: Frame, right: Frame, on: Union[str, List[str]], how: str = "inner") -> Frame:
    """Joins two frames on a column (or columns) they share."""
    if how not in _JOINS:
        raise ValueError(f"Unknown join type {how!r} (use one of {', '.join(_JOINS)})")
    keys = [on] if isinstance(on, str) else list(on)
    _require_columns(left, keys, "join_data, first frame")
    _require_columns(right, keys, "join_data, second frame")
    return _pd().merge(left, right, on=keys, how=how)


def append_data(first: Frame, second: Frame) -> Frame:
    """The rows of `second` after those of `first`, numbered afresh."""
    return _pd().concat([first, second], ignore_index=True)


def _number(text: str) -> Optional[float]:
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value == value else None  # "nan" is no number to compare with


def _shown_texts(cells: Series) -> Series:
    """Each cell as the text that ``to_csv`` writes for it (empty for a missing value), in
    lower case: the text the step preview shows, so that a filter chosen there keeps the
    rows it showed."""
    import csv
    import io

    written = cells.to_frame().to_csv(index=False, header=False, lineterminator="\n")
    texts = [row[0] if row else "" for row in csv.reader(io.StringIO(written))]
    return _pd().Series([text.lower() for text in texts], index=cells.index, dtype=object)


def filter_data(frame: Frame, column: str, operator: str, value: object) -> Frame:
    """The rows whose `column` passes `operator` with `value`.

    The value comes as text. When the column holds numbers and the value reads as a
    number, they are compared as numbers; otherwise the cells are compared as text.
    "contains" looks for the text inside the cell as the preview shows it, ignoring
    case; given a list of texts it keeps a row that contains any one of them.
    """
    pd = _pd()
    if operator not in _OPERATORS:
        raise ValueError(f"Unknown filter operator {operator!r} (use one of {', '.join(_OPERATORS)})")
    _require_columns(frame, [column], "filter_data")
    cells = frame[column]
    if isinstance(cells, pd.DataFrame):  # a name that two columns share: the first one
        cells = cells.iloc[:, 0]

    if operator == "contains":
        values = value if isinstance(value, (list, tuple)) else [value]
        wanted = ["" if one is None else str(one).lower() for one in values]
        texts = _shown_texts(cells)
        mask = texts.map(lambda text: any(one in text for one in wanted))
        return frame[mask.astype(bool).to_numpy()].reset_index(drop=True)

    value_text = "" if value is None else str(value)
    as_text = cells.map(lambda cell: "" if pd.isna(cell) else str(cell))
    number = _number(value_text)
    numeric_column = pd.api.types.is_numeric_dtype(cells) and not pd.api.types.is_bool_dtype(cells)
    left, right = (cells, number) if numeric_column and number is not None else (as_text, value_text)
    mask = {
        "==": lambda: left == right,
        "!=": lambda: left != right,
        ">": lambda: left > right,
        "<": lambda: left < right,
        ">=": lambda: left >= right,
        "<=": lambda: left <= right,
    }[operator]()
    return frame[mask.fillna(False).astype(bool).to_numpy()].reset_index(drop=True)


def select_columns(frame: Frame, columns: Union[str, Iterable[str]]) -> Frame:
    """A frame of the named columns, in the order named."""
    names = [columns] if isinstance(columns, str) else list(columns)
    _require_columns(frame, names, "select_columns")
    return frame[names].copy()


def loop_columns(frame: Frame) -> List[str]:
    """The column names, for ``for col in data.loop_columns(df)``."""
    return list(frame.columns)


def copy_file(source: Path, destination: Path) -> str:
    """Copies a file with its times; into the folder when `destination` is one.
    Answers the path written."""
    import shutil

    source = os.fspath(source)
    if not os.path.isfile(source):
        raise FileNotFoundError(f"No such file: {source!r}")
    return str(shutil.copy2(source, os.fspath(destination)))
