"""Start-up cost of Python runs, measured in one go so the figures compare.

1. Playback of a one-click script (velunda-cmd play_script) against one process that
   imports pevrin_windows and clicks through pynput directly: the overhead of the
   generated program, its temporary file and the runner.
2. get_python_info against two bare starts of py, that is two interpreter starts that
   run nothing (py -c pass); "py --version" twice is shown beside them, though it
   stops before the interpreter is set up and so costs far less than any real run.

Medians of a few interleaved rounds; needs a display, so it starts its own Xvfb when
DISPLAY is not set.
"""

from __future__ import annotations

import json
import statistics
import sys

from _harness import BUILD, use_display, timed

ROUNDS = 7


def main() -> int:
    cmd, py = BUILD / "velunda-cmd", BUILD / "py"
    if not cmd.exists() or not py.exists():
        print(f"velunda-cmd and py are not built in {BUILD}", file=sys.stderr)
        return 1
    use_display()
    script = {
        "name": "One click",
        "description": "",
        "actions": [{"type": "click", "x": 40, "y": 40, "button": "left", "duration": 0}],
        "created_at": "",
        "modified_at": "",
        "version": "1.0.0",
    }
    playback = [str(cmd), "play_script", json.dumps({"script": script})]
    direct = [
        str(py),
        "-c",
        "import pevrin_windows\n"
        "from pynput.mouse import Button, Controller\n"
        "c = Controller()\nc.position = (40, 40)\nc.click(Button.left)\n",
    ]
    info = [str(cmd), "get_python_info"]
    version = [str(py), "--version"]
    bare = [str(py), "-c", "pass"]

    timed(direct)  # warm the file cache once
    figures = {"playback": [], "direct": [], "info": [], "two_starts": [], "two_versions": []}
    for _ in range(ROUNDS):
        figures["playback"].append(timed(playback))
        figures["direct"].append(timed(direct))
        figures["info"].append(timed(info))
        figures["two_starts"].append(timed(bare) + timed(bare))
        figures["two_versions"].append(timed(version) + timed(version))
    med = {name: statistics.median(values) * 1000 for name, values in figures.items()}
    print(f"rounds: {ROUNDS} (medians)")
    print(f"play_script one click        {med['playback']:8.1f} ms")
    print(f"py: import + pynput click    {med['direct']:8.1f} ms")
    print(f"  ratio {med['playback'] / med['direct']:.2f} (target at most 1.30)")
    print(f"get_python_info              {med['info']:8.1f} ms")
    print(f"two bare py -c pass          {med['two_starts']:8.1f} ms")
    print(f"  ratio {med['info'] / med['two_starts']:.2f} (target at most 1.20)")
    print(f"two py --version             {med['two_versions']:8.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
