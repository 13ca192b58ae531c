#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""`make run-silent` as a user meets it, on a build that the Makefile has
already configured and built: it neither configures nor builds again, starts
the intro in data/, and Ctrl-C (the interrupt sent to the whole foreground
process group, as a terminal sends it) ends it without a line from make, also
when make itself is slow to take the interrupt (on a busy machine, a make that
runs after its recipe's shell has ended reports "wait: No child processes").

Usage: test_make_run.py SOURCE_DIR BUILD_DIR
It reports as harness.report does: a closing line "N passed, N failed, N
skipped", status 1 on any failure, 77 when nothing could be tested.
"""

import os
import signal
import subprocess
import sys
import unittest

import harness

SOURCE_DIR = BUILD_DIR = None   # from the command line
FRAMES = 3
FRAME_BYTES = harness.FRAME_BYTES_80X25
DEADLINE_S = 60
ROUNDS = 4          # the late make below showed a racy recipe in about 60% of rounds here
LATE_MAKE_NICE = 10


def busy_processor():
    """A process that keeps one of this process's processors busy, and that
    processor; this process (and so the make it starts, the recipe's shell
    and the intro) moves to the others, where there are others."""
    allowed = os.sched_getaffinity(0)
    cpu = min(allowed)
    spinner = subprocess.Popen(["sh", "-c", "while :; do :; done"])
    os.sched_setaffinity(spinner.pid, {cpu})
    os.sched_setaffinity(0, allowed - {cpu} or allowed)
    return spinner, cpu


def interrupted_run(env, late_cpu):
    """Starts make run-silent, reads the dialogue and some frames, makes make
    (alone, not the recipe's shell or the intro) late to run by sharing
    late_cpu with a busy process at a lower priority, and sends the interrupt
    to the whole process group. Returns what make and the intro wrote on
    standard output and standard error."""
    proc = subprocess.Popen(["make", "-C", SOURCE_DIR, "--no-print-directory", "run-silent",
                             f"BUILD={BUILD_DIR}"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, start_new_session=True)
    proc.stdin.write(harness.SCREEN_80X25_ANSWERS)
    proc.stdin.close()
    try:
        out = harness.read_dialogue_and_frames(proc.stdout.fileno(), FRAMES, FRAME_BYTES, DEADLINE_S)
        os.sched_setaffinity(proc.pid, {late_cpu})
        os.setpriority(os.PRIO_PROCESS, proc.pid, LATE_MAKE_NICE)
        os.killpg(proc.pid, signal.SIGINT)
        while os.read(proc.stdout.fileno(), 65536):
            pass
        proc.wait(timeout=DEADLINE_S)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    errors = proc.stderr.read()
    proc.stdout.close()
    proc.stderr.close()
    return out, errors


class MakeRun(unittest.TestCase):
    def test_quiet_start_and_an_interrupt_without_a_word_from_make(self):
        env = harness.env_outside_make()
        allowed = os.sched_getaffinity(0)
        spinner, late_cpu = busy_processor()
        try:
            for round_ in range(1, ROUNDS + 1):
                out, errors = interrupted_run(env, late_cpu)
                start = out.find(harness.FPS_PROMPT)
                self.assertGreaterEqual(start, 0, f"round {round_}: the intro never asked for the frame rate: "
                                                  f"{out[:300]!r}, {errors!r}")
                self.assertGreaterEqual(len(out) - start - len(harness.FPS_PROMPT), FRAMES * FRAME_BYTES,
                                        f"round {round_}: too few frames")
                before_banner = out[:out.find(b"Vornelle Intro.")]
                self.assertNotIn(b"Configuring", before_banner,
                                 f"round {round_}: a configured build was configured again")
                self.assertNotIn(b"Building", before_banner, f"round {round_}: an up-to-date build was built again")
                self.assertEqual(errors, b"", f"round {round_}: standard error after Ctrl-C")
        finally:
            spinner.kill()
            spinner.wait()
            os.sched_setaffinity(0, allowed)


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = sys.argv[1:3]
    harness.run_case(MakeRun)
