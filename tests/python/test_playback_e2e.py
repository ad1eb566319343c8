"""Playback end to end: velunda-cmd runs generated programs through the build's `py`."""

import json
import os
import shutil
import subprocess
import signal
import time
from pathlib import Path

import pytest
from conftest import pump


def velunda_cmd(build_dir, name, args, env=None, cwd=None):
    return subprocess.run(
        [str(build_dir / "velunda-cmd"), name, json.dumps(args)],
        capture_output=True,
        text=True,
        env=env,
        cwd=cwd,
        timeout=120,
    )


@pytest.fixture
def runtime_env(tmp_path):
    """A private runtime folder of the test's own, where playback keeps its programs."""
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
    env.pop("PYTHONPATH", None)
    return env, runtime


def document(actions, name="Test"):
    return {
        "name": name,
        "description": "",
        "actions": actions,
        "created_at": "2024-05-01T10:00:00.000Z",
        "modified_at": "2024-05-01T10:00:00.000Z",
        "version": "1.0.0",
    }


def split_events(stderr):
    """velunda-cmd's standard error: the answer text, and the events printed before it."""
    events, rest = [], []
    for line in stderr.splitlines(keepends=True):
        if line.startswith("event ") and not rest:
            _, name, payload = line.split(" ", 2)
            events.append((name, json.loads(payload)))
        else:
            rest.append(line)
    return "".join(rest), events


def test_python_info_finds_the_launcher_beside_the_executable(build_dir, tmp_path):
    # No py on PATH at all: the one beside velunda-cmd is found first.
    env = dict(os.environ, PATH=str(tmp_path))
    answer = velunda_cmd(build_dir, "get_python_info", {}, env=env)
    assert answer.returncode == 0, answer.stderr
    assert json.loads(answer.stdout) == {"available": True, "pevrin_installed": True}

    # A copy of velunda-cmd without a py beside it, and none on PATH or in the current folder.
    lonely = tmp_path / "lonely"
    lonely.mkdir()
    shutil.copy2(build_dir / "velunda-cmd", lonely / "velunda-cmd")
    shutil.copy2(build_dir / "py", tmp_path / "py")
    answer = velunda_cmd(lonely, "get_python_info", {}, env=env | {"PATH": ""}, cwd=tmp_path)
    assert json.loads(answer.stdout) == {"available": False, "pevrin_installed": False}
    answer = velunda_cmd(lonely, "play_actions", {"actions": []}, env=env | {"PATH": ""}, cwd=tmp_path)
    assert answer.returncode == 1
    assert answer.stderr.strip() == "Failed to execute script: program not found"


def test_play_script_reads_filters_and_saves_a_csv(build_dir, tmp_path, runtime_env):
    env, runtime = runtime_env
    source = tmp_path / "people in.csv"
    source.write_bytes("name;city;age\nZoë;Köln;34\nAna;Berlin;28\nJoe;Paris;41\n".encode("latin-1"))
    target = tmp_path / "adults.csv"
    actions = [
        {"type": "read_csv", "var_name": "df", "file_path": str(source), "delimiter": "auto", "encoding": "auto"},
        {"type": "filter", "var_name": "df", "column": "age", "filter_operator": ">=", "filter_value": "30"},
        {"type": "select_columns", "var_name": "df", "columns": ["name", "age"]},
        {"type": "save_csv", "var_name": "df", "file_path": str(target), "delimiter": ","},
    ]
    answer = velunda_cmd(build_dir, "play_script", {"script": document(actions)}, env=env)
    assert (answer.returncode, answer.stdout.strip()) == (0, '"Playback completed successfully"'), answer.stderr
    assert target.read_text(encoding="utf-8") == "name,age\nZoë,34\nJoe,41\n"
    assert list((runtime / "velunda").iterdir()) == []


def test_play_actions_failure_reports_the_traceback_and_removes_the_program(build_dir, runtime_env):
    env, runtime = runtime_env
    actions = [{"type": "custom", "code": "raise ValueError('step three broke')"}]
    answer = velunda_cmd(build_dir, "play_actions", {"actions": actions}, env=env)
    assert answer.returncode == 1
    answer_text, events = split_events(answer.stderr)
    # The failed step first, with Python's last line; then Python's whole text.
    assert answer_text.startswith(
        "Playback failed: Step 1 (Custom): ValueError: step three broke\n\nTraceback (most recent call last):"
    )
    assert events == [("playback-step", {"index": 0, "count": 1})]
    assert list((runtime / "velunda").iterdir()) == []


def test_play_script_clicks_and_types_into_a_window_without_pandas(build_dir, window, runtime_env):
    env, _ = runtime_env
    presses = []
    window.bind("<ButtonPress>", lambda e: presses.append((e.num, e.x_root, e.y_root)))
    entry = window.entry
    x = entry.winfo_rootx() + 20
    y = entry.winfo_rooty() + entry.winfo_height() // 2
    actions = [
        {"type": "click", "x": x, "y": y, "button": "left", "duration": 0},
        {"type": "typetext", "text": "typed by playback", "interval": 0.0},
        {"type": "keypress", "key": "backspace", "duration": 0},
        {"type": "custom", "code": "import sys\nassert 'pandas' not in sys.modules, 'pandas was imported'"},
    ]
    process = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "play_script", json.dumps({"script": document(actions)})],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
    )
    deadline = time.monotonic() + 60
    while process.poll() is None and time.monotonic() < deadline:
        pump(window, 0.05)
    out, err = process.communicate(timeout=10)
    assert (process.returncode, out.strip()) == (0, '"Playback completed successfully"'), err
    pump(window, 30.0, until=lambda: entry.get() == "typed by playbac")
    assert presses == [(1, x, y)]
    assert entry.get() == "typed by playbac"


def test_each_top_level_step_is_reported_as_it_starts(build_dir, tmp_path, runtime_env):
    """Reports come in step order while the steps run: two steps wait for the test to have
    seen their own report, which would never come if steps were reported when done."""
    env, runtime = runtime_env
    # `time` comes from the program's imports: importing it in a step would make it a local
    # name of the whole main() and break the waits before.
    wait_for_test = (
        "import pathlib\n"
        "go = pathlib.Path({!r})\n"
        "deadline = time.monotonic() + 30\n"
        "while not go.exists():\n"
        "    assert time.monotonic() < deadline, 'the report of this step never arrived'\n"
        "    time.sleep(0.01)"
    )
    actions = [
        {"type": "wait", "duration": 0.1},
        {"type": "custom", "code": wait_for_test.format(str(tmp_path / "go1"))},
        {"type": "loop", "iterations": 3, "actions": [{"type": "wait", "duration": 0.05}]},
        {"type": "comment", "text": "a step without code is reported too"},
        {"type": "custom", "code": wait_for_test.format(str(tmp_path / "go4"))},
    ]
    process = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "play_script", json.dumps({"script": document(actions)})],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
    )
    seen = []
    for line in process.stderr:
        if not line.startswith("event playback-step "):
            break
        payload = json.loads(line.split(" ", 2)[2])
        seen.append(payload["index"])
        assert payload["count"] == 5
        if payload["index"] in (1, 4):
            (tmp_path / f"go{payload['index']}").touch()
    process.wait(timeout=60)
    assert process.stdout.read().strip() == '"Playback completed successfully"'
    assert seen == [0, 1, 2, 3, 4]
    assert list((runtime / "velunda").iterdir()) == []


def test_a_playback_never_outlives_the_application(build_dir, tmp_path, runtime_env):
    """velunda-cmd killed with SIGKILL: its playback program ends with it."""
    env, runtime = runtime_env
    pid_file = tmp_path / "program.pid"
    code = "import os, pathlib, time\npathlib.Path({!r}).write_text(str(os.getpid()))\ntime.sleep(600)"
    actions = [{"type": "custom", "code": code.format(str(pid_file))}]
    app = subprocess.Popen(
        [str(build_dir / "velunda-cmd"), "play_actions", json.dumps({"actions": actions})],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=env,
    )
    deadline = time.monotonic() + 30
    while not (pid_file.exists() and pid_file.read_text()) and time.monotonic() < deadline:
        time.sleep(0.02)
    program = int(pid_file.read_text())
    assert process_state(program) not in (None, "Z")
    app.kill()
    app.wait(timeout=10)
    deadline = time.monotonic() + 10
    while process_state(program) not in (None, "Z") and time.monotonic() < deadline:
        time.sleep(0.02)
    assert process_state(program) in (None, "Z")


def process_state(pid):
    """The state letter of a process (Z for one that has ended but is not reaped), or None."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def _running(pid: int) -> bool:
    """Whether the process runs (a zombie has ended; it only waits to be reaped)."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2] != "Z"


def _wait_until(condition, seconds=60.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


@pytest.mark.parametrize("command", ["play_actions", "execute_until_step"])
def test_processes_a_run_started_end_when_the_application_is_killed(build_dir, runtime_env, tmp_path, command):
    env, _ = runtime_env
    marker = tmp_path / "pids"
    code = (
        "import os, subprocess\n"
        "child = subprocess.Popen(['sleep', '600'])\n"
        f"open({str(marker)!r}, 'w').write('%d %d' % (os.getpid(), child.pid))\n"
        "time.sleep(600)"
    )
    actions = [{"type": "custom", "code": code}]
    args = {"actions": actions} if command == "play_actions" else {"actions": actions, "stepIndex": 0, "varName": "df"}
    app = subprocess.Popen([str(build_dir / "velunda-cmd"), command, json.dumps(args)], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert _wait_until(lambda: marker.exists() and " " in marker.read_text()), "the step never started"
        program, sleeper = (int(pid) for pid in marker.read_text().split())
        app.kill()
        app.wait(timeout=30)
        assert _wait_until(lambda: not _running(program) and not _running(sleeper)), "the run outlived the application"
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        for pid in marker.read_text().split() if marker.exists() else []:
            try:
                os.kill(int(pid), signal.SIGKILL)  # what a failed run left
            except (OSError, ValueError):
                pass
