"""The application's temporary programs live no longer than their runs: ended by
SIGTERM in the middle of a playback it takes the program file with it, and at start it
removes what a killed process of ours left."""
from __future__ import annotations

import os
import signal
from pathlib import Path

from conftest import alive, descendants, wait_until

WAIT_A_MINUTE = {
    "name": "Long wait",
    "description": "",
    "actions": [{"type": "wait", "duration": 60}],
    "created_at": "c",
    "modified_at": "m",
    "version": "1.0.0",
}


def private_folder(parent: Path, name: str) -> Path:
    folder = parent / name
    folder.mkdir()
    folder.chmod(0o700)
    return folder


def test_sigterm_during_playback_leaves_no_program_and_start_clears_leftovers(start_velunda, tmp_path):
    runtime = private_folder(tmp_path, "runtime")
    scripts = private_folder(runtime, "velunda")
    left_by_a_killed_preview = scripts / "pevrin_preview.py"
    left_by_a_killed_preview.write_text("print('left behind')\n")
    not_ours = scripts / "notes.txt"
    not_ours.write_text("kept\n")

    page = start_velunda(env={"XDG_RUNTIME_DIR": str(runtime)})
    assert page.app_pid is not None
    assert not left_by_a_killed_preview.exists()
    assert not_ours.exists()

    page.start("play", "window.velunda.invoke('play_script', args[0])", {"script": WAIT_A_MINUTE})
    wait_until(lambda: list(scripts.glob("automation_*.py")), 30, message="the playback's program file")
    processes = descendants(page.app_pid)
    try:
        os.kill(page.app_pid, signal.SIGTERM)
        wait_until(lambda: not alive(page.app_pid), 15, message="the application to end")
        assert sorted(p.name for p in scripts.iterdir()) == ["notes.txt"]
    finally:
        # The user's program goes on after the application; this one is ended here.
        for pid in processes:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
