#!/usr/bin/python3
"""Checks the Debian package: builds it from the existing build folder (cpack), checks it
with lintian (no errors allowed), unpacks it into a temporary root and runs its own
command-line tool from there: the Python check, a playback of a Wait, a preview of a CSV,
and a recording that starts the unpacked recorder (needs a display: scripts/test.sh runs
this under Xvfb). Usage: scripts/package-test.py [BUILD-FOLDER]"""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("BUILD", TOP / "build")).resolve()

# What the scripts import and the package therefore depends on, besides its libraries.
PYTHON_DEPENDS = ["python3", "python3-pandas", "python3-openpyxl", "python3-pynput", "python3-xlib", "python3-tk"]
LIBRARY_DEPENDS = ["libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0"]

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def build_package():
    jobs = os.environ.get("JOBS", "2")
    subprocess.run(["cmake", "--build", str(BUILD), "-j" + jobs, "--target", "velunda", "velunda-cmd"], check=True,
                   stdout=subprocess.DEVNULL)
    for old in (BUILD / "package").glob("velunda_*.deb"):
        old.unlink()
    subprocess.run(["cpack", "--config", "CPackConfig.cmake"], cwd=BUILD, check=True, stdout=subprocess.DEVNULL)
    debs = list((BUILD / "package").glob("velunda_*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one velunda_*.deb in {BUILD / 'package'}, found {debs}")
    return debs[0]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], check=True, capture_output=True, text=True).stdout.strip()


def run_tool(root, env, name, args=None):
    command = [str(root / "usr/bin/velunda-cmd"), name] + ([json.dumps(args)] if args is not None else [])
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=root, timeout=300)


def answer_of(done):
    return json.loads(done.stdout) if done.returncode == 0 else ("failed", done.stderr.strip())


def record_until_listening(root, env):
    """Starts a recording with the unpacked tool; the recorder's path and whether it got as
    far as listening (or the tool's output when it did not)."""
    tool = subprocess.Popen([str(root / "usr/bin/velunda-cmd"), "start_recording"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env, cwd=root)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in tool.stdout] + [lines.put(None)],
                     daemon=True).start()
    seen, script = [], None
    try:
        while True:
            # A generous limit against a hang; the loop ends at the marker or at the end.
            line = lines.get(timeout=120)
            if line is None:
                return script, False, seen
            seen.append(line)
            if line.startswith("Starting recorder with script: "):
                script = line.split(": ", 1)[1].strip("'\"")
            if line == "Recorder listening" or "Recorder script not found" in line:
                return script, line == "Recorder listening", seen
    except queue.Empty:
        return script, False, seen
    finally:
        tool.stdin.close()
        try:
            tool.wait(timeout=60)
        except subprocess.TimeoutExpired:
            tool.kill()
            tool.wait()


def main():
    deb = build_package()
    print(f"{deb.name}: {deb.stat().st_size} bytes", flush=True)
    depends = field(deb, "Depends")
    print(f"Depends: {depends}", flush=True)
    names = [part.strip().split(" ")[0] for alternative in depends.split(",") for part in alternative.split("|")]
    for name in LIBRARY_DEPENDS + PYTHON_DEPENDS:
        check(name in names, f"Depends names {name}")

    lintian = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", str(deb)],
                             capture_output=True, text=True)
    print(lintian.stdout + lintian.stderr, end="", flush=True)
    check(lintian.returncode == 0, "lintian reports no error")

    with tempfile.TemporaryDirectory(prefix="velunda-deb-") as temporary:
        root = Path(temporary) / "root"
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        for path in ["usr/lib/velunda/bin/velunda", "usr/lib/velunda/bin/py", "usr/share/velunda/python/recorder.py",
                     "usr/share/velunda/python/pevrin_windows/__init__.py",
                     "usr/share/applications/com.pevrin.velunda.desktop",
                     "usr/share/icons/hicolor/256x256/apps/com.pevrin.velunda.png"]:
            check((root / path).is_file(), f"the package has {path}")
        check((root / "usr/bin/velunda").resolve() == root / "usr/lib/velunda/bin/velunda", "usr/bin/velunda links")
        check(not (root / "usr/bin/py").exists(), "no usr/bin/py, which pythonpy owns")

        # No py on PATH and no package path from outside: only the unpacked files can answer.
        empty = Path(temporary) / "empty"
        empty.mkdir()
        runtime = Path(temporary) / "runtime"
        runtime.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        env.update(PATH=str(empty), XDG_RUNTIME_DIR=str(runtime))
        bare = subprocess.run(["/usr/bin/python3", "-c", "import pevrin_windows"], capture_output=True, env=env,
                              cwd=empty)
        check(bare.returncode != 0, "the bare system Python has no pevrin_windows (so the next checks mean something)")

        info = answer_of(run_tool(root, env, "get_python_info", {}))
        check(info == {"available": True, "pevrin_installed": True}, f"get_python_info answers {info}")

        played = run_tool(root, env, "play_actions", {"actions": [{"type": "wait", "duration": 0.1}]})
        check(played.returncode == 0, f"a Wait plays back: {answer_of(played)}")

        table = Path(temporary) / "people.csv"
        table.write_text('name,city\nAnn,"Berlin, Germany"\nBob,Hamburg\n', encoding="utf-8")
        read_csv = {"type": "read_csv", "var_name": "df", "file_path": str(table), "delimiter": "auto",
                    "encoding": "auto"}
        until = {"actions": [read_csv], "stepIndex": 0, "varName": "df"}
        preview = answer_of(run_tool(root, env, "execute_until_step", until))
        check(preview == [["name", "city"], ["Ann", "Berlin, Germany"], ["Bob", "Hamburg"]],
              f"a CSV previews: {preview}")

        script, listening, seen = record_until_listening(root, env)
        check(script is not None and Path(script).resolve() == root / "usr/share/velunda/python/recorder.py",
              f"the tool finds the unpacked recorder: {script}")
        check(listening, "the unpacked recorder starts and listens: " + " | ".join(seen[-5:]))

    if failures:
        print(f"{len(failures)} package check(s) failed", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
