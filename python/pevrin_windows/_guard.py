"""Ends a run's processes when the application that started it has gone.

The application gives a program it runs the number of a descriptor that reads end of
file once the application has ended, however it ended (a kill -9 included), in the
environment variable ``VELUNDA_GUARD_FD``. The kernel already ends the program itself
then, but not what the program started (a ``sleep``, a subprocess of a Custom step).
So a small watcher process, forked here, waits for that end of file and ends the whole
process group. It also waits on a pipe of its own from the program, so that it leaves
quietly when the program ends first, while the application still runs.
"""

from __future__ import annotations

import os
import select
import signal

GUARD_VARIABLE = "VELUNDA_GUARD_FD"


def _close_all_but(keep: list[int]) -> None:
    start = 3
    for fd in sorted(keep):
        os.closerange(start, fd)
        start = fd + 1
    os.closerange(start, os.sysconf("SC_OPEN_MAX"))


def _watch(guard: int, alive: int) -> None:
    # Nothing of the program's stays open here: its output pipes, held by the watcher,
    # would keep the application reading after the program has ended.
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    _close_all_but([guard, alive])
    poller = select.poll()
    poller.register(guard, select.POLLIN)
    poller.register(alive, select.POLLIN)
    while True:
        ready = {fd for fd, _ in poller.poll()}
        # When the application is killed its descriptors close before the kernel ends the
        # program, so a gone application is always seen here first.
        if guard in ready:
            os.killpg(os.getpgid(0), signal.SIGKILL)
        if alive in ready:
            return


def watch_application() -> None:
    """Starts the watcher when the application asked for one; does nothing otherwise."""
    value = os.environ.pop(GUARD_VARIABLE, None)
    if value is None:
        return
    try:
        guard = int(value)
        os.set_inheritable(guard, False)
        alive_read, alive_write = os.pipe()
    except (ValueError, OSError):
        return
    try:
        pid = os.fork()
    except OSError:
        os.close(alive_read)
        os.close(alive_write)
        return
    if pid == 0:
        try:
            os.close(alive_write)
            _watch(guard, alive_read)
        finally:
            os._exit(0)
    # The program keeps the write end for as long as it lives (it is not inherited by the
    # processes it starts, os.pipe's ends never are), and needs nothing else of this.
    os.close(alive_read)
    os.close(guard)
