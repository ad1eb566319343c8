"""A recorded click finds its target by picture in the real window: recorded on a button of
another program, played after that program's window moved, it still lands on the button;
with the window hidden it falls back to the recorded position and says so."""

from __future__ import annotations

import subprocess
import sys
import textwrap

import pytest

from conftest import wait_until, xdotool
from test_action_list import card_types
from test_recording import RECORD_BUTTON, record_label, recording_app  # noqa: F401 - a fixture

# A small Tk program: a button that reports its clicks on standard output, moved and hidden
# on request from standard input, each request answered once done.
TARGET = textwrap.dedent("""
    import sys, threading, tkinter
    root = tkinter.Tk()
    root.title("Target")
    root.geometry("+1400+300")
    # The same colours under the pointer: a hover colour would make the recorded picture
    # (taken with the pointer on the button) differ from the button as playback finds it.
    button = tkinter.Button(root, text="Press me", width=12, height=2, bg="orange", activebackground="orange",
                            command=lambda: print("clicked", flush=True))
    button.pack(padx=20, pady=20)
    def request(line):
        words = line.split()
        if words[0] == "move":
            root.geometry(f"+{words[1]}+{words[2]}")
        elif words[0] == "hide":
            root.withdraw()
        root.update()
        root.after(300, lambda: print("done", button.winfo_rootx(), button.winfo_rooty(), flush=True))
    def read():
        for line in sys.stdin:
            root.after(0, request, line)
    threading.Thread(target=read, daemon=True).start()
    root.after(300, lambda: print("done", button.winfo_rootx(), button.winfo_rooty(), flush=True))
    root.mainloop()
""")


class Target:
    def __init__(self) -> None:
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", TARGET], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.button = self.answer()

    def answer(self) -> tuple[int, int]:
        """Reads up to the next "done" and gives the button's top-left corner on the screen."""
        while True:
            line = self.process.stdout.readline()
            assert line, "the target program ended"
            if line.startswith("done"):
                _, x, y = line.split()
                return int(x), int(y)
            self.clicks += 1 if line.strip() == "clicked" else 0

    clicks = 0

    def request(self, line: str) -> tuple[int, int]:
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.answer()

    def wait_for_click(self) -> None:
        line = self.process.stdout.readline()
        assert line.strip() == "clicked", line

    def close(self) -> None:
        self.process.kill()
        self.process.wait()


@pytest.fixture
def target():
    program = Target()
    yield program
    program.close()


def press_record(page) -> None:
    page.run(f"{RECORD_BUTTON}.click();")


def play(page) -> None:
    page.run("Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Play').click();")


def playing(page) -> bool:
    return bool(page.run("return !!document.querySelector('[aria-label=\"Stop playback\"]');"))


def test_a_recorded_click_finds_its_button_after_the_window_moved(recording_app, target):  # noqa: F811
    page = recording_app
    x, y = target.button
    press_record(page)
    wait_until(lambda: record_label(page) == "Stop", timeout=30, message="Stop")
    xdotool("mousemove", str(x + 30), str(y + 15), "click", "1")
    target.wait_for_click()
    wait_until(lambda: card_types(page) == ["click"], timeout=15, message="the recorded click")
    press_record(page)
    wait_until(lambda: record_label(page) == "Record", timeout=20, message="Record again")
    wait_until(lambda: page.run("return document.querySelectorAll('[data-testid=target-picture]').length;") == 1,
               message="the card's picture")

    moved = target.request("move 1600 400")  # from +1400+300: no window manager moves it otherwise
    assert (moved[0] - x, moved[1] - y) == (200, 100), moved
    xdotool("mousemove", "10", "10")
    play(page)
    target.wait_for_click()
    wait_until(lambda: not playing(page), timeout=60, message="the end of the playback")
    assert page.run("return document.querySelector('[role=alertdialog]');") is None

    target.request("hide")
    play(page)
    note = wait_until(lambda: page.run("const n = document.querySelector('[data-testid=playback-note]');"
                                       " return n && n.textContent;"), timeout=60, message="the fallback's note")
    assert note == f"Step 1: the target was not found on screen; clicked the recorded position ({x + 30}, {y + 15})"
    wait_until(lambda: not playing(page), timeout=60, message="the end of the playback")


if __name__ == "__main__":
    sys.exit(pytest.main([__file__]))
