"""Typing 1,000 characters as real key presses: the package's type_text against xdotool
type, with the same text and the same pause between characters, in the same run.

Both run as whole processes (start-up included) into a focused xterm whose program
reads and drops what it receives. xdotool's --delay D types a character about every
D/2 ms, while type_text's interval is the time from one character to the next, so
xdotool with twice the delay is shown as well: that pair paces the characters alike.
Medians of interleaved rounds; needs a display, so it starts its own Xvfb when DISPLAY
is not set.
"""

from __future__ import annotations

import random
import statistics
import string
import subprocess
import sys

from _harness import BUILD, use_display, timed

ROUNDS = 5
DELAY_MS = 5
CHARACTERS = 1000


def sample_text(alphabet: str) -> str:
    chooser = random.Random(17)
    return "".join(chooser.choice(alphabet) for _ in range(CHARACTERS))


def main() -> int:
    py = BUILD / "py"
    if not py.exists():
        print(f"py is not built in {BUILD}", file=sys.stderr)
        return 1
    use_display()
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
            for delay in (0, DELAY_MS):
                ours = [str(py), "-c",
                        f"from pevrin_windows import type_text; type_text({text!r}, interval={delay / 1000})"]
                figures = {"type_text": [], "xdotool": [], "xdotool, twice the delay": []}
                for _ in range(ROUNDS):
                    figures["type_text"].append(timed(ours))
                    figures["xdotool"].append(timed(["xdotool", "type", "--delay", str(delay), text]))
                    if delay:
                        figures["xdotool, twice the delay"].append(
                            timed(["xdotool", "type", "--delay", str(2 * delay), text]))
                median = {key: statistics.median(values) for key, values in figures.items() if values}
                print(f"{CHARACTERS} characters, {name}, {delay} ms between characters (median of {ROUNDS}, "
                      "whole processes):")
                print(f"  type_text                      {median['type_text']:.3f} s")
                print(f"  xdotool type --delay {delay:<2}        {median['xdotool']:.3f} s"
                      f"   ratio {median['type_text'] / median['xdotool']:.2f}")
                if delay:
                    # xdotool waits half its delay per character (measured here: --delay 10 types
                    # a character every ~5.5 ms), so this pair paces the characters alike.
                    twice = median["xdotool, twice the delay"]
                    print(f"  xdotool type --delay {2 * delay:<2}        {twice:.3f} s"
                          f"   ratio {median['type_text'] / twice:.2f}")
    finally:
        terminal.terminate()
        terminal.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
