#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""vornelle against a sound server that does not answer: the private
PulseAudio server is stopped (SIGSTOP) before the program starts, so that
the sound library's start-up waits on it, first in its own PulseAudio
driver (about 30 s here) and then in SDL's probe of the same server.

Ctrl-C and kill must end the program at any moment of that wait, and the
sound library's pipes and sockets must not take the standard descriptors
that the program was started without.

Usage: test_stalled_sound.py --silent PATH [--music PATH] --source DIR [--sanitized]
with PYTHONPATH as hostile_support.py gives it.
Without --music (vornelle not built) every test is skipped.
"""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import hostile_support as hs  # noqa: E402
from tiny_xm import tiny_xm  # noqa: E402

# How long to look for the second probe of the stalled server before the
# signal is sent anyway; the first probe gives up after about 30 s.
SECOND_PROBE_WAIT_S = 50


def setUpModule():
    hs.start_sound()
    if hs.SOUND:
        os.kill(hs.SOUND.server.process.pid, signal.SIGSTOP)


def tearDownModule():
    if hs.SOUND:
        os.kill(hs.SOUND.server.process.pid, signal.SIGCONT)
    hs.stop_sound()


def threads(pid):
    """The number of threads of a running process; 0 once it is gone."""
    return int(hs.proc_status(pid, "Threads") or 0)


def descriptor(pid, fd):
    """What the process's descriptor fd refers to (a path, "pipe:[...]",
    "socket:[...]"); None when it is not open."""
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except FileNotFoundError:
        return None


def await_second_probe(run):
    """Waits while the library's own PulseAudio driver waits for the server
    (the process has a thread of the driver's), until that probe has given
    up and the next one waits. Returns whether that was seen."""
    end = time.monotonic() + SECOND_PROBE_WAIT_S
    seen_driver_thread = False
    while time.monotonic() < end and run.proc.poll() is None:
        count = threads(run.proc.pid)
        if count >= 2:
            seen_driver_thread = True
        elif seen_driver_thread and count == 1:
            time.sleep(1)   # well inside the next probe
            return True
        time.sleep(0.1)
    return False


class StalledStart(unittest.TestCase):

    def setUp(self):
        if not hs.MUSIC:
            self.skipTest("vornelle is not built")

    def start(self, d, **options):
        with open(os.path.join(d, hs.MODULE_FILE), "wb") as f:
            f.write(tiny_xm())
        return hs.Run(hs.MUSIC, d, env=hs.SOUND.env(), **options)

    def test_signals_end_it_at_any_moment_of_the_start(self):
        # (signal, sent during the second probe rather than the first)
        cases = [(signal.SIGINT, False), (signal.SIGINT, True), (signal.SIGTERM, True)]
        with hs.ScratchDir() as d:
            runs = [self.start(d, stdin=hs.answers(40, 12)) for _ in cases]
            try:
                time.sleep(1)
                late = [run for run, (_, second) in zip(runs, cases) if second]
                for run, (number, second) in zip(runs, cases):
                    if not second:
                        run.proc.send_signal(number)
                reached = await_second_probe(late[0])
                if not reached:
                    print("note: no second probe seen; the late signals come after "
                          f"{SECOND_PROBE_WAIT_S} s")
                for run, (number, second) in zip(runs, cases):
                    if second:
                        run.proc.send_signal(number)
                for run, (number, second) in zip(runs, cases):
                    with self.subTest(signal=signal.Signals(number).name, second_probe=second):
                        self.assertEqual(run.finish(), -number, hs.brief(run.err))
            finally:
                for run in runs:
                    run.close()

    def test_closed_standard_descriptors_are_not_taken(self):
        with hs.ScratchDir() as d, self.start(d, stdin="closed", stdout="closed") as run:
            # The library has opened its pipes and its socket by now and
            # waits for the server.
            end = time.monotonic() + 10
            while time.monotonic() < end and threads(run.proc.pid) < 2:
                time.sleep(0.05)
            time.sleep(0.5)
            for fd in (0, 1):
                with self.subTest(fd=fd):
                    target = descriptor(run.proc.pid, fd)
                    self.assertIsNotNone(target)
                    self.assertFalse(target.startswith(("pipe:", "socket:")), target)
            self.assertEqual(run.interrupt(), -signal.SIGINT, hs.brief(run.err))


if __name__ == "__main__":
    hs.main()
