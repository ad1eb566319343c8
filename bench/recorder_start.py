"""From pressing Record to the recorder listening, against a bare pynput listener start.

Record: `velunda-cmd start_recording` answers "Recording started" once the recorder's
capture is live; the time from its start to that answer (the tool's own start
included). Bare: a Python process that starts pynput's mouse and keyboard listeners
and says so once both have started. Medians of interleaved rounds; needs a display,
so it starts its own Xvfb when DISPLAY is not set.
"""

from __future__ import annotations

import statistics
import subprocess
import sys
import time

from _harness import BUILD, use_display

ROUNDS = 7

BARE = (
    "import sys\n"
    "from pynput import keyboard, mouse\n"
    "m, k = mouse.Listener(), keyboard.Listener()\n"
    "m.start(); k.start(); m.wait(); k.wait()\n"
    "print('ready', flush=True)\n"
    "sys.stdin.read()\n"
)


def until_line(command, wanted: str, cwd=None) -> float:
    """Seconds from the start of `command` to a line on its standard output that holds
    `wanted`; the process is then ended by closing its standard input."""
    started = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    for line in process.stdout:
        if wanted in line:
            break
    else:
        raise RuntimeError(f"{command[0]} never said {wanted!r}")
    elapsed = time.perf_counter() - started
    process.stdin.close()
    process.stdout.read()
    process.wait(timeout=30)
    return elapsed


def main() -> int:
    cmd, py = BUILD / "velunda-cmd", BUILD / "py"
    if not cmd.exists() or not py.exists():
        print(f"velunda-cmd and py are not built in {BUILD}", file=sys.stderr)
        return 1
    use_display()
    # From the build folder the recorder lies at ../python/recorder.py.
    record = [str(cmd), "start_recording"]
    bare = [str(py), "-c", BARE]
    until_line(bare, "ready")  # warm the file cache once
    figures = {"record": [], "bare": []}
    for _ in range(ROUNDS):
        figures["record"].append(until_line(record, "Recording started", cwd=BUILD))
        figures["bare"].append(until_line(bare, "ready"))
    record_s, bare_s = (statistics.median(figures[k]) for k in ("record", "bare"))
    print(f"Record to listening (median of {ROUNDS}):")
    print(f"  start_recording answered       {record_s:.3f} s")
    print(f"  bare pynput listeners started  {bare_s:.3f} s")
    print(f"  ratio                          {record_s / bare_s:.2f} (target at most 1.3)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
