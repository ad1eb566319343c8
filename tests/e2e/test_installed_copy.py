"""An installed copy (make install with DESTDIR) finds its recorder beside its own
executable, whatever folder it was started in, and records."""
from __future__ import annotations

import os
import subprocess
import time

from conftest import BUILD, wait_until, xdotool

OUTSIDE_THE_WINDOW = ("1850", "1050")  # the window is 1400 by 900 on a 1920 by 1080 screen


def test_installed_copy_records_when_started_elsewhere(start_velunda, tmp_path):
    destdir = tmp_path / "destdir"
    subprocess.run(["cmake", "--install", str(BUILD)], env=dict(os.environ, DESTDIR=str(destdir)),
                   check=True, capture_output=True, timeout=300)
    installed = [p for p in destdir.rglob("velunda") if p.parent.name == "bin"]
    assert len(installed) == 1, installed

    page = start_velunda(cwd=tmp_path / "somewhere" / "else", app=installed[0])
    page.run("window.__seen = [];"
             "window.velunda.listen('action-recorded', (a) => window.__seen.push(a));"
             "window.velunda.listen('recording-error', (e) => window.__seen.push({error: e}));")
    assert page.invoke("start_recording") == {"ok": True, "value": "Recording started"}
    try:
        def seen():
            return page.run("return window.__seen;")

        # Click until something arrives: the recorder's listeners start within a second or so.
        deadline = time.monotonic() + 30
        while not seen() and time.monotonic() < deadline:
            xdotool("mousemove", *OUTSIDE_THE_WINDOW, "click", "1")
            time.sleep(0.5)
        first = wait_until(seen, 5, message="a recorded action")[0]
        # The installed recorder also takes the picture of the target (OpenCV found).
        assert first.pop("image").startswith("iVBORw0KGgo"), seen()
        assert first == {"type": "click", "x": 1850, "y": 1050, "button": "left", "window": ""}, seen()
    finally:
        assert page.invoke("stop_recording") == {"ok": True, "value": "Recording stopped"}
