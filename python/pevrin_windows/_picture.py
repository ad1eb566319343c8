"""Clicks on a picture of their target: the picture is found on the screen and the click
lands at the same place within it, so a window that opened elsewhere is still hit.

Positions are physical pixels of the X root window, which spans every monitor: a grab of
the root window is a grab of all of them, whatever their layout or scale.

A picture is a PNG of PICTURE_SIZE x PICTURE_SIZE pixels (smaller at the edge of the
screen), taken so that it stays whole on the screen: its left edge is the point's x less
half its width, moved in as far as the screen's edges need. The same rule, run at
playback, gives the point's place within the picture.
"""

from __future__ import annotations

import base64
import binascii
import sys

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Any, Callable, Optional, Tuple

PICTURE_SIZE = 64
# The least normalised correlation that counts as the picture: lower scores come from
# look-alikes (another button of the same style), which are worse targets than the
# recorded position.
THRESHOLD = 0.9
# How far around the recorded position the first, small search reaches: a window that
# moved a little is found there in a fraction of the whole screen's time, and a look-alike
# elsewhere on the screen cannot win over it.
NEAR = 256
FALLBACK_POSITION = "use recorded position"
FALLBACK_FAIL = "fail"
NOT_FOUND = "the target was not found on screen"


def _picture_left(point: int, size: int, extent: int) -> int:
    """Where a picture `size` long around `point` starts on a screen `extent` long."""
    return max(0, min(point - size // 2, extent - size))


def decode_picture(picture: str) -> Any:
    """The picture's pixels (BGR) from its base64 PNG text; ValueError when it is none."""
    import cv2
    import numpy

    try:
        data = base64.b64decode(picture, validate=True)
    except (binascii.Error, ValueError) as bad:
        raise ValueError("The picture is not base64 text") from bad
    pixels = cv2.imdecode(numpy.frombuffer(data, dtype=numpy.uint8), cv2.IMREAD_COLOR)
    if pixels is None or pixels.size == 0:
        raise ValueError("The picture is not a PNG image")
    return pixels


def encode_picture(pixels: Any) -> str:
    import cv2

    ok, data = cv2.imencode(".png", pixels)
    if not ok:
        raise ValueError("The picture could not be written as PNG")
    return base64.b64encode(data.tobytes()).decode("ascii")


class Screen:
    """The X root window, read in physical pixels (every monitor at once)."""

    def __init__(self, display: Any = None) -> None:
        import Xlib.display

        self._own = display is None
        self.display = Xlib.display.Display() if display is None else display
        self.root = self.display.screen().root
        geometry = self.root.get_geometry()
        self.width, self.height = int(geometry.width), int(geometry.height)
        self._grabber: Any = None

    def close(self) -> None:
        if self._grabber is not None:
            self._grabber.close()
        if self._own:
            self.display.close()

    def __enter__(self) -> Screen:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def grab(self, left: int, top: int, width: int, height: int) -> Any:
        """The BGR pixels of a rectangle, clipped to the screen."""
        from ._grab import RootGrabber

        left, top = max(0, left), max(0, top)
        width, height = min(width, self.width - left), min(height, self.height - top)
        if self._grabber is None:
            self._grabber = RootGrabber()
        return self._grabber.grab(left, top, width, height)

    def window_title(self, x: int, y: int) -> str:
        """The title of the top-level window under a point; empty over the desktop."""
        import Xlib.error

        try:
            child = self.root.translate_coords(self.root, x, y).child
            return _title(self.display, child, depth=3) if child else ""
        except Xlib.error.XError:
            return ""  # the window went meanwhile


def _title(display: Any, window: Any, depth: int) -> str:
    # A window manager puts each client window into a frame of its own: look inside.
    for name in ("_NET_WM_NAME", "WM_NAME"):
        prop = window.get_full_property(display.intern_atom(name), 0)
        if prop is not None and prop.value:
            value = prop.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
    if depth == 0:
        return ""
    for child in window.query_tree().children:
        found = _title(display, child, depth - 1)
        if found:
            return found
    return ""


def capture_target(x: int, y: int, screen: Optional[Screen] = None) -> dict:
    """The picture around a point (base64 PNG) and the title of the window under it."""
    own = screen is None
    screen = Screen() if screen is None else screen
    try:
        x, y = int(x), int(y)
        size_x, size_y = min(PICTURE_SIZE, screen.width), min(PICTURE_SIZE, screen.height)
        left, top = _picture_left(x, size_x, screen.width), _picture_left(y, size_y, screen.height)
        pixels = screen.grab(left, top, size_x, size_y)
        return {"image": encode_picture(pixels), "window": screen.window_title(x, y)}
    finally:
        if own:
            screen.close()


# The search runs on copies shrunk by this factor first (a sixteenth of the pixels, and a
# sixteenth of the picture's), and looks at full size only around the best places found
# there: full-size matching over a whole screen takes seconds, not milliseconds.
SHRINK = 4
CANDIDATES = 5  # places of the shrunk search looked at in full
FLAT_TOLERANCE = 24  # how far a pixel's channels may be from a flat picture's colour


def _shrunk(pixels: Any) -> Any:
    import cv2

    gray = cv2.cvtColor(numpy_contiguous(pixels), cv2.COLOR_BGR2GRAY)
    return cv2.resize(gray, (gray.shape[1] // SHRINK, gray.shape[0] // SHRINK), interpolation=cv2.INTER_AREA)


def numpy_contiguous(pixels: Any) -> Any:
    import numpy

    return numpy.ascontiguousarray(pixels)


def _scores(haystack: Any, needle: Any) -> Any:
    import cv2
    import numpy

    scores = cv2.matchTemplate(haystack, needle, cv2.TM_CCOEFF_NORMED)
    return numpy.nan_to_num(scores, nan=0.0, posinf=0.0, neginf=0.0)


def _flat_match(haystack: Any, needle: Any) -> Tuple[float, Tuple[int, int]]:
    """A picture of one colour has no pattern for correlation to find: the score of a place
    is the share of its pixels that have the colour (within FLAT_TOLERANCE)."""
    import cv2
    import numpy

    colour = needle.reshape(-1, 3).mean(axis=0)
    close = cv2.inRange(numpy_contiguous(haystack), numpy.clip(colour - FLAT_TOLERANCE, 0, 255),
                        numpy.clip(colour + FLAT_TOLERANCE, 0, 255))
    height, width = needle.shape[:2]
    sums = cv2.integral(close // 255)
    counts = sums[height:, width:] - sums[:-height, width:] - sums[height:, :-width] + sums[:-height, :-width]
    top, left = numpy.unravel_index(int(numpy.argmax(counts)), counts.shape)
    return float(counts[top, left]) / (height * width), (int(left), int(top))


def best_match(haystack: Any, needle: Any) -> Tuple[float, Tuple[int, int]]:
    """The best score (1 is a perfect match) and the top-left corner where it is."""
    import numpy

    height, width = needle.shape[:2]
    if haystack.shape[0] < height or haystack.shape[1] < width:
        return 0.0, (0, 0)
    if float(needle.reshape(-1, needle.shape[2]).std(axis=0).max()) < 1.0:
        return _flat_match(haystack, needle)
    haystack = numpy_contiguous(haystack)
    small_needle = _shrunk(needle)
    if min(small_needle.shape) < 4 or float(small_needle.std()) < 1.0:
        scores = _scores(haystack, needle)  # too small or too fine to shrink: full size
        top, left = numpy.unravel_index(int(numpy.argmax(scores)), scores.shape)
        return float(scores[top, left]), (int(left), int(top))
    coarse = _scores(_shrunk(haystack), small_needle)
    best: Tuple[float, Tuple[int, int]] = (0.0, (0, 0))
    flat = coarse.ravel()
    count = min(CANDIDATES, flat.size)
    for index in numpy.argpartition(-flat, count - 1)[:count]:
        shrunk_top, shrunk_left = numpy.unravel_index(int(index), coarse.shape)
        at_top, at_left = int(shrunk_top), int(shrunk_left)
        # The full-size place lies within one shrunk pixel of the shrunk one, either way.
        x0, y0 = max(0, at_left * SHRINK - SHRINK), max(0, at_top * SHRINK - SHRINK)
        x1 = min(haystack.shape[1], at_left * SHRINK + width + 2 * SHRINK)
        y1 = min(haystack.shape[0], at_top * SHRINK + height + 2 * SHRINK)
        fine = _scores(haystack[y0:y1, x0:x1], needle)
        fy, fx = numpy.unravel_index(int(numpy.argmax(fine)), fine.shape)
        score = float(fine[fy, fx])
        if score > best[0]:
            best = (score, (x0 + int(fx), y0 + int(fy)))
    return best


def find_picture(picture: str, x: int, y: int, threshold: float = THRESHOLD,
                 screen: Optional[Screen] = None) -> Optional[Tuple[int, int]]:
    """Where the point recorded at x, y is now: the picture is looked for near x, y first,
    then on the whole screen; None when no place scores `threshold` or more."""
    needle = decode_picture(picture)
    own = screen is None
    screen = Screen() if screen is None else screen
    try:
        height, width = needle.shape[:2]
        x, y = int(x), int(y)
        # The point's place within the picture, as it was taken.
        offset_x = x - _picture_left(x, width, screen.width)
        offset_y = y - _picture_left(y, height, screen.height)
        near_left, near_top = max(0, x - NEAR), max(0, y - NEAR)
        for left, top, w, h in (
            (near_left, near_top, 2 * NEAR, 2 * NEAR),
            (0, 0, screen.width, screen.height),
        ):
            score, (cx, cy) = best_match(screen.grab(left, top, w, h), needle)
            if score >= threshold:
                return left + cx + offset_x, top + cy + offset_y
        return None
    finally:
        if own:
            screen.close()


class TargetNotFound(SystemExit):
    """Ends the program with the step's message as its last line, and no traceback."""


def click_picture(picture: str, x: float, y: float, button: str = "left", fallback: str = FALLBACK_POSITION,
                  step: str = "", duration: float = 0.0) -> Tuple[int, int]:
    """Clicks the target the picture shows, found on the screen; answers where it clicked.

    When the picture is not found, `fallback` decides: "use recorded position" clicks at
    x, y and says so on standard error, "fail" ends the program with
    "Step N (Click): the target was not found on screen".
    """
    from ._control import click

    x, y = int(round(float(x))), int(round(float(y)))
    found = find_picture(picture, x, y) if picture else None
    where = f"Step {step} (Click): " if step else ""
    if found is None:
        if fallback == FALLBACK_FAIL:
            raise TargetNotFound(where + NOT_FOUND)
        _report(where, f"{NOT_FOUND}; clicked the recorded position ({x}, {y})")
        found = (x, y)
    click(found[0], found[1], button=button, duration=duration)
    return found


# Where notes about the run go: the player sets it to its progress report; a program run
# on its own writes them on standard error.
_note_reporter: Optional[Callable[[str], None]] = None


def report_notes_to(reporter: Optional[Callable[[str], None]]) -> None:
    """Sends the notes of later calls (a fallback taken) to `reporter` instead of stderr,
    without the step's name, which the reporter's reader knows."""
    global _note_reporter
    _note_reporter = reporter


def _report(where: str, note: str) -> None:
    """A reporter is told the note alone: it knows which step runs. Standard error is told
    which step it was, too."""
    if _note_reporter is not None:
        _note_reporter(note)
    else:
        print(where + note, file=sys.stderr, flush=True)
