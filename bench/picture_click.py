"""Clicking by picture against clicking by position, on a 1920x1080 screen.

A window covered in noise fills the screen, and a 64x64 picture of one of its places
is looked for: near the recorded point (the window did not move), on the whole screen
(it moved far), and not at all (the fallback case, which searches both before giving
up). Each is timed from grabbing the screen to the click's pointer move, beside the
plain coordinate click. Target: finding the picture within 100 ms. Medians and spread
of many rounds; starts its own Xvfb when DISPLAY is not set.
"""

from __future__ import annotations

import sys
import time

from _harness import ROOT, in_window_session, runs, spread

in_window_session(needs_selenium=False)
if sys.executable != "/usr/bin/python3":
    import os

    os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])  # Debian's Python has OpenCV

sys.path.insert(0, str(ROOT / "python"))

import numpy  # noqa: E402
import tkinter  # noqa: E402

from pevrin_windows import _picture, click  # noqa: E402


def main() -> int:
    root = tkinter.Tk()
    root.overrideredirect(True)
    root.geometry("1920x1080+0+0")
    pixels = numpy.random.default_rng(7).integers(0, 256, (1080, 1920, 3), dtype=numpy.uint8)
    header = b"P6 1920 1080 255 "
    image = tkinter.PhotoImage(data=header + pixels[:, :, ::-1].tobytes(), format="ppm")
    label = tkinter.Label(root, image=image, borderwidth=0)
    label.place(x=0, y=0)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not root.winfo_viewable():
        root.update()
    for _ in range(20):
        root.update()
    here = _picture.capture_target(700, 500)["image"]
    elsewhere = _picture.encode_picture(pixels[900:964, 1700:1764])  # far from (700, 500)
    missing = _picture.encode_picture(numpy.random.default_rng(8).integers(0, 256, (64, 64, 3), dtype=numpy.uint8))
    with _picture.Screen() as screen:
        cases = {
            "plain click at a position": lambda: click(700, 500),
            "find near the recorded point": lambda: _picture.find_picture(here, 700, 500, screen=screen),
            "find on the whole screen": lambda: _picture.find_picture(elsewhere, 700, 500, screen=screen),
            "not found (both searches)": lambda: _picture.find_picture(missing, 700, 500, screen=screen),
            "click by picture, found near": lambda: _picture.click_picture(here, 700, 500, fallback="fail"),
        }
        assert cases["find on the whole screen"]() == (1732, 932), "the far picture must be found"
        times: dict[str, list[float]] = {name: [] for name in cases}
        for _ in range(runs(30)):
            for name, call in cases.items():
                started = time.perf_counter()
                call()
                times[name].append((time.perf_counter() - started) * 1000)
                root.update()
    for name, values in times.items():
        print(f"{name:32s} {spread(values)}")
    print("target: a 64x64 picture found on 1920x1080 within 100 ms")
    root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
