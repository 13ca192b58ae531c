#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Both programs run for a few hundred frames under valgrind's memcheck and
are then interrupted: no invalid read or write, no use of an uninitialised
value, no bad free anywhere on the way. Leaks are not counted: the programs
release nothing by design and end by the interrupt signal.

vornelle plays a song of a quarter of a second through a private sound
server, so that the song ends and is loaded afresh during the run, and once
more with a song that has ended as soon as it starts, which is loaded afresh
at every pump.

Usage: test_valgrind.py --silent PATH [--music PATH] --source DIR
with PYTHONPATH as hostile_support.py gives it.
"""

import os
import re
import shutil
import signal
import struct
import sys
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import hostile_support as hs  # noqa: E402
from tiny_xm import tiny_xm  # noqa: E402

WIDTH, HEIGHT = 40, 12
FRAMES = 300


setUpModule = hs.start_sound
tearDownModule = hs.stop_sound


def song_without_orders():
    data = bytearray(tiny_xm())
    struct.pack_into("<H", data, 64, 0)
    return bytes(data)


class Memcheck(unittest.TestCase):

    def setUp(self):
        if shutil.which("valgrind") is None:
            self.fail("valgrind is not installed")

    def memcheck(self, binary, rate, module=None, env=None):
        with hs.ScratchDir() as d:
            shutil.copyfile(os.path.join(hs.SOURCE_DIR, "data", hs.LOGO_FILE), os.path.join(d, hs.LOGO_FILE))
            song = os.path.join(d, hs.MODULE_FILE)
            if module is not None:
                with open(song, "wb") as f:
                    f.write(module)
                os.utime(song, (1000, os.stat(song).st_mtime))
            log = os.path.join(d, "memcheck.log")
            prefix = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=no",
                      "--track-origins=no", "--log-file=" + log]
            with hs.Run(binary, d, hs.answers(WIDTH, HEIGHT, rate), env=env, prefix=prefix) as run:
                run.read_frames(1, WIDTH * HEIGHT)
                if module is not None:
                    # The load at the start has read the song (unless the file
                    # system records no reads); a read after this point is a
                    # load at the song's end.
                    if os.stat(song).st_atime == 1000:
                        print("note: reads are not recorded here; the song's restart is not awaited")
                    else:
                        os.utime(song, (1000, os.stat(song).st_mtime))
                        run.read_until(lambda: os.stat(song).st_atime != 1000, "the song's restart")
                run.read_frames(FRAMES, WIDTH * HEIGHT)
                status = run.interrupt()
            with open(log, encoding="utf-8", errors="replace") as f:
                report = f.read()
        summary = re.search(r"ERROR SUMMARY: (\d+) errors", report)
        self.assertIsNotNone(summary, report[-3000:])
        self.assertEqual(summary.group(1), "0", report[-6000:])
        self.assertEqual(status, -signal.SIGINT, report[-3000:])

    def test_silent(self):
        self.memcheck(hs.SILENT, hs.NO_PAUSE)

    def test_music(self):
        if not hs.MUSIC:
            self.skipTest("vornelle is not built")
        # 1000 frames a second: a pump after every frame, so the song plays.
        for name, module in [("quarter-second song", tiny_xm(rows=4)),
                             ("song without orders", song_without_orders())]:
            with self.subTest(module=name):
                self.memcheck(hs.MUSIC, 1000, module=module, env=hs.SOUND.env())


if __name__ == "__main__":
    hs.main()
