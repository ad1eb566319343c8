"""Recording and position picking end to end: velunda-cmd, the py launcher, the
recorder script and the package, with input made by xdotool."""

from __future__ import annotations

import base64
import json
import os
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest
from conftest import pump

REPO = Path(__file__).resolve().parents[2]


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def children_of(pid: int) -> set[int]:
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.add(int(entry))
    return found


class LineReader:
    """Lines of one pipe, read without blocking longer than asked."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.pending = b""
        self.seen: list[str] = []

    def wait_for(self, wanted, timeout: float) -> str | None:
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                self.seen.append(text)
                if wanted(text):
                    return text
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.pipe], [], [], left)[0]:
                return None
            chunk = os.read(self.pipe.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk


def recorded(line: str) -> dict | None:
    prefix = "event action-recorded "
    return json.loads(line[len(prefix):]) if line.startswith(prefix) else None


PROBE = {"type": "click", "x": 7, "y": 7, "button": "left"}


def without_pauses_and_probes(actions: list[dict]) -> list[dict]:
    """The actions with the recorder's waits set aside, and the probe clicks that came
    before the first of them. A loaded machine can pause for more than a second between
    two xdotool commands, which the recorder rightly records as a wait; each wait must
    still be one, of more than a second."""
    kept = []
    for action in actions:
        if action.get("type") == "wait":
            assert set(action) == {"type", "duration"} and action["duration"] >= 1.0, action
        elif kept or action != PROBE:
            kept.append(action)
    return kept


@pytest.fixture
def recorder_folder(tmp_path) -> Path:
    """The folder to start in: the recorder lies at ../python/recorder.py from there."""
    (tmp_path / "python").mkdir()
    shutil.copy(REPO / "python" / "recorder.py", tmp_path / "python" / "recorder.py")
    (tmp_path / "work").mkdir()
    return tmp_path / "work"


def test_start_recording_prints_actions_until_input_ends_and_leaves_no_recorder(build_dir, recorder_folder):
    tool = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "start_recording"],
        cwd=recorder_folder,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        events = LineReader(tool.stderr)
        answers = LineReader(tool.stdout)
        # Record answers once the recorder listens: from then on no input is lost, so the
        # first click counts, and the time before it is no pause.
        started = answers.wait_for(lambda line: line == '"Recording started"', 30)
        assert started is not None, answers.seen
        recorders = children_of(tool.pid)
        assert len(recorders) == 1

        xdotool("mousemove", "321", "123", "click", "3")
        time.sleep(2.0)  # a pause well past the one that makes a wait: always one wait here
        xdotool("type", "Hi there")
        xdotool("key", "ctrl+a")
        expected = [
            {"type": "click", "x": 321, "y": 123, "button": "right"},
            {"type": "typetext", "text": "Hi there", "interval": 0.05},
            {"type": "keypress", "key": "ctrl+a"},
        ]
        actions = []
        while expected[-1] not in actions:
            line = events.wait_for(lambda line: recorded(line) is not None, 10)
            assert line is not None, (actions, events.seen)
            actions.append(recorded(line))
        # A click keeps a picture of its target besides what it was.
        for action in actions:
            if action["type"] == "click":
                assert base64.b64decode(action.pop("image")).startswith(b"\x89PNG")
                assert isinstance(action.pop("window"), str)
        assert without_pauses_and_probes(actions) == expected, actions
        between = actions[actions.index(expected[0]) + 1:actions.index(expected[1])]
        assert [action["type"] for action in between] == ["wait"], actions

        tool.stdin.close()  # the end of input stops the recording
        assert tool.wait(timeout=15) == 0
        out = "\n".join(answers.seen) + "\n" + answers.pending.decode() + tool.stdout.read().decode()
        assert out.rstrip().endswith('"Recording stopped"')
        assert "Python recorder process started" in out
        for pid in recorders:
            assert not Path(f"/proc/{pid}").exists(), "the recorder outlived Stop"
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()


@pytest.mark.parametrize(
    "gesture, returncode, answer",
    [
        (["mousemove", "412", "298", "click", "1"], 0, [412, 298]),
        (["key", "Escape"], 1, "Pick cancelled"),
    ],
    ids=["click", "esc"],
)
def test_pick_position_shows_its_note_and_answers_the_click_or_esc(build_dir, tmp_path, window, gesture, returncode,
                                                                   answer):
    clicks = []
    window.geometry("400x200+300+200")  # under the point that is clicked
    window.bind("<ButtonPress>", lambda e: clicks.append(e))
    pump(window, 0.3)
    tool = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "pick_position"],
        cwd=tmp_path,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--name", "^Click anywhere to pick a position"],
                               capture_output=True, text=True, timeout=30)
        note = subprocess.run(["xprop", "-id", found.stdout.split()[0], "_NET_WM_NAME"],
                              capture_output=True, text=True, check=True)
        assert note.stdout.strip().endswith('"Click anywhere to pick a position \u2014 Esc cancels"'), note.stdout
        xdotool(*gesture)
        out, err = tool.communicate(timeout=40)
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()
    assert tool.returncode == returncode, err
    if returncode == 0:
        # The point, then the picture of what is there: a PNG of the window under it.
        x, y, capture = json.loads(out)
        assert [x, y] == answer
        assert capture["window"] == "tk"
        assert base64.b64decode(capture["image"]).startswith(b"\x89PNG")
    else:
        assert answer in err.decode().splitlines()
    assert [line for line in err.decode().splitlines() if line.startswith("window ")] == [
        "window minimize",
        "window restore",
        "window focus",
    ]
    pump(window, 0.3)
    assert clicks == []  # the pick's click went to the picker alone


def test_sigint_stops_the_recording(build_dir, recorder_folder):
    tool = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "start_recording"],
        cwd=recorder_folder,
        stdin=subprocess.PIPE,  # kept open: only the signal ends the tool
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        out = LineReader(tool.stdout)
        assert out.wait_for(lambda line: line == "Python recorder process started", 20), out.seen
        recorders = children_of(tool.pid)
        assert len(recorders) == 1
        tool.send_signal(signal.SIGINT)
        assert tool.wait(timeout=15) == 0
        assert out.wait_for(lambda line: line == '"Recording stopped"', 5), out.seen
        for pid in recorders:
            assert not Path(f"/proc/{pid}").exists(), "the recorder outlived Stop"
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()
