#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""`make run-silent` as a user meets it, on a build that the Makefile has
already configured and built: it neither configures nor builds again, starts
the intro in data/, and Ctrl-C (the interrupt sent to the whole foreground
process group, as a terminal sends it) ends it without a line from make.

Usage: test_make_run.py SOURCE_DIR BUILD_DIR
The output ends with one line "N passed, N failed"; the exit status is
non-zero on any failure.
"""

import os
import signal
import subprocess
import sys
import unittest

from test_install import ANSWERS, FRAME_BYTES, LAST_PROMPT, read_dialogue_and_frames

SOURCE_DIR = BUILD_DIR = None   # from the command line
FRAMES = 3
DEADLINE_S = 60


class MakeRun(unittest.TestCase):
    def test_quiet_start_and_an_interrupt_without_a_word_from_make(self):
        # This process may run under `make test`: its job server is not the
        # inner make's.
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        proc = subprocess.Popen(["make", "-C", SOURCE_DIR, "--no-print-directory", "run-silent",
                                 f"BUILD={BUILD_DIR}"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env, start_new_session=True)
        proc.stdin.write(ANSWERS)
        proc.stdin.close()
        try:
            out = read_dialogue_and_frames(proc.stdout.fileno(), FRAMES, DEADLINE_S)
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
        start = out.find(LAST_PROMPT)
        self.assertGreaterEqual(start, 0, f"the intro never asked for the frame rate: {out[:300]!r}, {errors!r}")
        self.assertGreaterEqual(len(out) - start - len(LAST_PROMPT), FRAMES * FRAME_BYTES, "too few frames")
        before_banner = out[:out.find(b"Vornelle Intro.")]
        self.assertNotIn(b"Configuring", before_banner, "a configured build was configured again")
        self.assertNotIn(b"Building", before_banner, "an up-to-date build was built again")
        self.assertEqual(errors, b"", "standard error after Ctrl-C")


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = sys.argv[1:3]
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    print(f"{result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
