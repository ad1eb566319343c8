#!/usr/bin/env python3
"""The page's share of a crash-recovery write of a 10,000-step script in the real window:
the time the page's thread is held by the call to "write_recovery_file" (the bridge turns
the arguments into JSON text and hands them over; the file is written by the backend), and
the round trip until the backend has the file on disk.

Figures only, no limits: median and worst of several calls. Starts its own Xvfb (through
xvfb-run) when there is no DISPLAY.
"""
from __future__ import annotations

import os
import statistics
import tempfile
from pathlib import Path

import _harness
from _harness import App

RUNS = _harness.runs(20)
_harness.in_window_session()

from action_list import many_actions

MEASURE = """
const script = arguments[0];
const done = arguments[arguments.length - 1];
const holds = [], trips = [];
const file = new Blob([JSON.stringify(script)]).size;
(async () => {
  for (let i = 0; i < arguments[1]; i++) {
    const start = performance.now();
    const call = window.velunda.invoke('write_recovery_file', {script, path: 'work.json'});
    holds.push(performance.now() - start);
    await call;
    trips.push(performance.now() - start);
  }
  done({holds, trips, bytes: file});
})().catch((e) => done({error: String(e)}));
"""


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        # The recovery file goes to the run's own home, never the user's state folder.
        os.environ["XDG_STATE_HOME"] = str(Path(folder) / "home" / ".local" / "state")
        app = App(Path(folder))
        try:
            app.driver.set_script_timeout(300)
            result = app.driver.execute_async_script(MEASURE, many_actions(10_000), RUNS)
        finally:
            app.close()
    if "error" in result:
        raise SystemExit(result["error"])
    holds, trips = result["holds"], result["trips"]
    print(f"recovery write, 10,000 steps ({result['bytes'] / 1e6:.1f} MB of JSON), {RUNS} calls")
    print(f"  page thread held: median {statistics.median(holds):6.2f} ms, worst {max(holds):6.2f} ms")
    print(f"  until on disk:    median {statistics.median(trips):6.2f} ms, worst {max(trips):6.2f} ms")


if __name__ == "__main__":
    main()
