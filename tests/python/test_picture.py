"""Finding a picture of a click's target on the screen, and clicking where it is now."""

import numpy
import pytest
from conftest import pump

from pevrin_windows import _picture, click_picture, find_picture


class ImageScreen:
    """A screen made of an image: grab reads its pixels as the root window would give them."""

    def __init__(self, pixels):
        self.pixels = pixels
        self.height, self.width = pixels.shape[:2]
        self.grabs = []

    def grab(self, left, top, width, height):
        left, top = max(0, left), max(0, top)
        self.grabs.append((left, top, width, height))
        return self.pixels[top:top + height, left:left + width]


def noise(height, width, seed):
    return numpy.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=numpy.uint8)


def picture_of(pixels, x, y):
    """The picture capture_target takes around x, y of an image."""
    return _picture.capture_target(x, y, screen=ImageScreen(pixels))["image"]


def title_less(screen):
    screen.window_title = lambda x, y: ""
    return screen


@pytest.mark.parametrize(
    "name, point, moved_by",
    [
        ("in the middle, moved", (500, 400), (200, 100)),
        ("not moved", (500, 400), (0, 0)),
        ("moved far, found on the whole screen", (300, 300), (1300, 600)),
        ("moved up and left", (900, 700), (-350, -420)),
        ("at the left edge: the picture is moved in", (10, 500), (400, 30)),
        ("at the bottom-right corner", (1915, 1075), (-700, -500)),
    ],
)
def test_the_point_is_found_at_the_same_offset_within_the_moved_picture(name, point, moved_by):
    screen = noise(1080, 1920, seed=1)
    picture = _picture.capture_target(*point, screen=title_less(ImageScreen(screen)))["image"]
    x, y = point
    size = _picture.PICTURE_SIZE
    left, top = _picture._picture_left(x, size, 1920), _picture._picture_left(y, size, 1080)
    moved = noise(1080, 1920, seed=2)
    dx, dy = moved_by
    moved[top + dy:top + dy + size, left + dx:left + dx + size] = screen[top:top + size, left:left + size]
    assert find_picture(picture, x, y, screen=ImageScreen(moved)) == (x + dx, y + dy), name


def test_a_look_alike_near_the_recorded_point_wins_over_one_far_away():
    target = noise(64, 64, seed=3)
    screen = noise(1080, 1920, seed=4)
    screen[100:164, 100:164] = target  # far from the recorded point
    screen[460:524, 560:624] = target  # 40 px from where it was
    picture = _picture.encode_picture(target)
    fake = ImageScreen(screen)
    assert find_picture(picture, 552, 452, screen=fake) == (592, 492)
    assert len(fake.grabs) == 1, "found in the first, small search"


@pytest.mark.parametrize(
    "name, picture",
    [
        ("a patterned target that is not on the screen", noise(64, 64, seed=5)),
        ("a flat colour that the screen does not have", numpy.full((64, 64, 3), 77, dtype=numpy.uint8)),
    ],
)
def test_no_match_is_none(name, picture):
    screen = numpy.zeros((1080, 1920, 3), dtype=numpy.uint8)
    screen[:, 960:] = 255
    assert find_picture(_picture.encode_picture(picture), 960, 540, screen=ImageScreen(screen)) is None, name


def test_a_flat_picture_is_found_where_its_colour_is():
    screen = numpy.zeros((1080, 1920, 3), dtype=numpy.uint8)
    screen[600:700, 1000:1100] = (10, 200, 30)
    picture = _picture.encode_picture(numpy.full((64, 64, 3), (10, 200, 30), dtype=numpy.uint8))
    x, y = find_picture(picture, 1050, 650, screen=ImageScreen(screen))
    assert 1000 + 32 <= x <= 1100 - 32 and 600 + 32 <= y <= 700 - 32


@pytest.mark.parametrize("text, reason", [("not base64!", "base64"), ("aGVsbG8=", "PNG")])
def test_a_picture_that_is_no_png_is_refused(text, reason):
    with pytest.raises(ValueError, match=reason):
        _picture.decode_picture(text)


# Against the real X server: a Tk window with a patterned canvas that reports its clicks.


@pytest.fixture
def target():
    import tkinter

    root = tkinter.Tk()
    root.geometry("240x160+300+200")
    canvas = tkinter.Canvas(root, width=240, height=160, highlightthickness=0, background="white")
    canvas.pack()
    for n, colour in enumerate(("red", "green", "blue", "black", "orange", "purple")):
        canvas.create_rectangle(20 + n * 30, 30 + (n % 3) * 25, 45 + n * 30, 70 + (n % 2) * 40, fill=colour)
    clicks = []
    canvas.bind("<ButtonPress-1>", lambda e: clicks.append((e.x, e.y)))
    root.clicks = clicks
    pump(root, 5.0, until=lambda: root.winfo_viewable() and root.winfo_rootx() == 300)
    pump(root, 0.3)
    yield root
    root.destroy()
    del root.clicks
    import gc

    gc.collect()


def move(root, x, y):
    root.geometry(f"+{x}+{y}")
    pump(root, 5.0, until=lambda: (root.winfo_rootx(), root.winfo_rooty()) == (x, y))
    pump(root, 0.3)


def test_a_click_on_a_moved_window_lands_on_its_target(target):
    picture = _picture.capture_target(410, 260)["image"]
    move(target, 500, 300)
    where = click_picture(picture, 410, 260, fallback="fail", step="3")
    pump(target, 10.0, until=lambda: target.clicks)
    assert where == (610, 360)
    assert target.clicks == [(110, 60)]


def test_a_hidden_target_falls_back_to_the_recorded_position_or_fails(target, capsys):
    picture = _picture.capture_target(410, 260)["image"]
    target.withdraw()
    pump(target, 5.0, until=lambda: not target.winfo_viewable())
    with pytest.raises(SystemExit, match=r"^Step 3 \(Click\): the target was not found on screen$"):
        click_picture(picture, 410, 260, fallback="fail", step="3")
    notes = []
    _picture.report_notes_to(notes.append)
    try:
        assert click_picture(picture, 410, 260, step="3") == (410, 260)
    finally:
        _picture.report_notes_to(None)
    assert notes == ["the target was not found on screen; clicked the recorded position (410, 260)"]
    assert click_picture(picture, 410, 260, step="2.1") == (410, 260)
    assert capsys.readouterr().err == (
        "Step 2.1 (Click): the target was not found on screen; clicked the recorded position (410, 260)\n"
    )
