"""File commands through velunda-cmd, one process per call as separate windows would be:
recovery files belong to the process that wrote them, and reads of special files answer at
once."""

import json
import os
import subprocess

import pytest


def velunda_cmd(build_dir, name, args, env):
    return subprocess.run(
        [str(build_dir / "velunda-cmd"), name, json.dumps(args)],
        capture_output=True,
        text=True,
        env=env,
        timeout=60,
    )


@pytest.fixture
def state_env(tmp_path):
    state = tmp_path / "state"
    return dict(os.environ, HOME=str(tmp_path / "home"), XDG_STATE_HOME=str(state)), state / "velunda"


def document(name):
    return {
        "name": name,
        "description": "",
        "actions": [{"type": "comment", "text": name}],
        "created_at": "c",
        "modified_at": "m",
        "version": "1.0.0",
    }


def answer_of(result):
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_a_removal_in_another_process_leaves_the_writers_file(build_dir, state_env):
    env, folder = state_env
    answer_of(velunda_cmd(build_dir, "write_recovery_file", {"script": document("First"), "path": None}, env))
    answer_of(velunda_cmd(build_dir, "remove_recovery_file", {}, env))
    (written,) = folder.glob("recovery-*.json")
    assert oct(written.stat().st_mode & 0o777) == "0o600"

    found = answer_of(velunda_cmd(build_dir, "read_recovery_file", {}, env))
    assert found["script"]["name"] == "First"
    assert found["id"] == written.stem
    assert found["others"] == 0

    # A second writer has a file of its own: nothing is overwritten.
    answer_of(velunda_cmd(build_dir, "write_recovery_file", {"script": document("Second"), "path": None}, env))
    assert len(list(folder.glob("recovery-*.json"))) == 2
    found = answer_of(velunda_cmd(build_dir, "read_recovery_file", {}, env))
    assert (found["script"]["name"], found["others"]) == ("Second", 1)

    answer_of(velunda_cmd(build_dir, "remove_recovery_file", {"id": found["id"]}, env))
    found = answer_of(velunda_cmd(build_dir, "read_recovery_file", {}, env))
    assert found["script"]["name"] == "First"


@pytest.mark.parametrize(
    "command, prefix",
    [
        ("load_script", "Failed to read file: "),
        ("load_csv_data", "Failed to read CSV: "),
        ("detect_csv_columns", "Failed to read CSV: "),
        ("load_json_data", "Failed to read JSON: "),
    ],
)
def test_a_fifo_or_device_is_refused_at_once(build_dir, state_env, tmp_path, command, prefix):
    env, _ = state_env
    fifo = tmp_path / "pipe.json"
    os.mkfifo(fifo)
    for path in (fifo, "/dev/zero"):
        result = velunda_cmd(build_dir, command, {"path": str(path)}, env)
        assert result.returncode == 1
        assert result.stderr.strip() == prefix + "not a regular file"


def test_a_recovery_file_that_is_a_fifo_is_not_offered_and_refused(build_dir, state_env):
    env, folder = state_env
    folder.mkdir(parents=True, mode=0o700)
    os.mkfifo(folder / "recovery-1-abcdefgh.json")
    assert answer_of(velunda_cmd(build_dir, "read_recovery_file", {}, env)) is None
    result = velunda_cmd(build_dir, "read_recovery_file", {"id": "recovery-1-abcdefgh"}, env)
    assert result.returncode == 1
    assert result.stderr.strip() == "Failed to read recovery file: not a regular file"
