"""The window requests that commands make (minimise, restore, focus, events), tested
in C++ against a real GTK window; the program needs the display this layer has."""
import subprocess

from conftest import BUILD


def test_window_requests_on_a_real_display():
    program = BUILD / "tests" / "velunda_window_tests"
    assert program.exists(), f"{program} is not built"
    done = subprocess.run([str(program)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "[  PASSED  ]" in done.stdout and "[  FAILED  ]" not in done.stdout
