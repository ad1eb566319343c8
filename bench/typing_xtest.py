"""Typing 1,000 characters as real key presses: the package's type_text against xdotool
type, with the same text and the same pause between characters, in the same run.

Both run as whole processes (start-up included) into a focused xterm whose program
reads and drops what it receives; the package's own typing time without the
interpreter start is shown beside. Medians of interleaved rounds; needs a display, so
it starts its own Xvfb when DISPLAY is not set.
"""

from __future__ import annotations

import os
import random
import statistics
import string
import subprocess
import sys
import time
from pathlib import Path

from bench_python_runs import BUILD, start_display

ROUNDS = 5
DELAY_MS = 5
CHARACTERS = 1000


def sample_text(alphabet: str) -> str:
    chooser = random.Random(17)
    return "".join(chooser.choice(alphabet) for _ in range(CHARACTERS))


def timed(command) -> float:
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def main() -> int:
    py = BUILD / "py"
    if not py.exists():
        print(f"py is not built in {BUILD}", file=sys.stderr)
        return 1
    server = start_display()
    terminal = subprocess.Popen(
        ["xterm", "-geometry", "80x24+0+0", "-e", "sh", "-c", "stty raw -echo; cat > /dev/null"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(terminal.pid)],
                               capture_output=True, text=True, timeout=20)
        subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0]], check=True)
        texts = {
            "ASCII": sample_text(string.ascii_letters + string.digits + " .,;:-_!?@"),
            # Half of these are on no key of the US layout: they go through lent key codes.
            "with accents": sample_text(string.ascii_lowercase + "éßäöüÄ€ç"),
        }
        for name, text in texts.items():
            ours = [str(py), "-c", f"from pevrin_windows import type_text; type_text({text!r}, interval={DELAY_MS / 1000})"]
            inner = [str(py), "-c",
                     "import time; from pevrin_windows import type_text, _x11; _x11.keyboard(); "
                     f"t = time.perf_counter(); type_text({text!r}, interval={DELAY_MS / 1000}); "
                     "print(time.perf_counter() - t)"]
            theirs = ["xdotool", "type", "--delay", str(DELAY_MS), text]
            figures = {"package": [], "xdotool": [], "typing only": []}
            for _ in range(ROUNDS):
                figures["package"].append(timed(ours))
                figures["xdotool"].append(timed(theirs))
                run = subprocess.run(inner, check=True, capture_output=True, text=True)
                figures["typing only"].append(float(run.stdout))
            median = {key: statistics.median(values) for key, values in figures.items()}
            print(f"{CHARACTERS} characters, {name}, {DELAY_MS} ms between characters "
                  f"(median of {ROUNDS}):")
            print(f"  type_text (process)        {median['package']:.3f} s")
            print(f"  xdotool type               {median['xdotool']:.3f} s")
            print(f"  type_text (typing only)    {median['typing only']:.3f} s")
            print(f"  ratio type_text / xdotool  {median['package'] / median['xdotool']:.2f} (target at most 1.2)")
    finally:
        terminal.terminate()
        terminal.wait()
        if server is not None:
            server.terminate()
            server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
