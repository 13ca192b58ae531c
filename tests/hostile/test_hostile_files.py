#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Hostile data files given to the real programs: the logo file and the
module file missing, of the wrong kind, unreadable, huge, truncated, full of
odd bytes, or taken away while the song plays.

Each program runs in a scratch directory of its own. vornelle plays through
a private sound server with a null sink, so its module is really loaded;
its usual module is a tiny song of about one second made by tiny_xm.py.

Usage: test_hostile_files.py --silent PATH [--music PATH] --source DIR [--sanitized]
with PYTHONPATH as hostile_support.py gives it.
"""

import errno
import os
import shutil
import signal
import struct
import sys
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import hostile_support as hs  # noqa: E402
from tiny_xm import tiny_xm  # noqa: E402

WIDTH, HEIGHT = 60, 20
FRAME = WIDTH * HEIGHT

EXPECTED = None     # ExpectedFrames


def setUpModule():
    global EXPECTED
    hs.start_sound()
    EXPECTED = hs.ExpectedFrames()


tearDownModule = hs.stop_sound


def logo_line(reason, directory):
    return f"{hs.LOGO_FILE}: {reason}; running without the logo (looked for in {directory})"


def run_as_nobody():
    """Command prefix that runs a program as the unprivileged user 65534,
    for whom file permissions hold even when the tests run as root; empty
    when the tests do not run as root."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv"):
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    return None


# --- logo files ---------------------------------------------------------------

def big_logo():
    """About 10 MB: 104858 numbered lines of 99 characters and a newline,
    one of them 150 characters wide. Only a correct widest line and line
    count put the right lines on the canvas."""
    lines = [b"%05d " % i + b"=" * 60 + b" %05d" % i + b" " * 26 + b"|" for i in range(104858)]
    lines[70000] = b"%-149s|" % b"the widest line"
    return b"\n".join(lines) + b"\n"


def write(name, data):
    def setup(d):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    return setup


def unreadable(d):
    write(hs.LOGO_FILE, b"secret\n")(d)
    os.chmod(os.path.join(d, hs.LOGO_FILE), 0)


def sparse(size):
    def setup(d):
        with open(os.path.join(d, hs.LOGO_FILE), "wb") as f:
            f.truncate(size)
    return setup


# A sparse file one byte past the largest that a 32-bit text can hold.
too_large = sparse(2 ** 31 - 1)
# Two gigabytes of logo under a limit of 1.5 GB on the address space.
LOGO_ADDRESS_SPACE = 3 << 29


BIG_LOGO = big_logo()
NUL_LOGO = b" /\\_/\\\n( o.o )\n > ^ <\n\0" + b"W" * 300 + b"\n" * 50
CR_LOGO = b"+----+\r\n|ab  |\r\n+----+\r\n"
HIGH_LOGO = b"\x80\x81\xfe\xff\n\xe9t\xe9\n" + bytes(range(128, 256)) + b"\n"

# (name, how the directory is prepared, the text the frames show, the reason
# on standard error or None, run as another user[, limit on the address space])
LOGO_CASES = [
    ("missing", lambda d: None, b"", os.strerror(errno.ENOENT), False),
    ("directory", lambda d: os.mkdir(os.path.join(d, hs.LOGO_FILE)), b"", os.strerror(errno.EISDIR), False),
    ("fifo without writer", lambda d: os.mkfifo(os.path.join(d, hs.LOGO_FILE)), b"", "Not a regular file", False),
    ("endless device", lambda d: os.symlink("/dev/zero", os.path.join(d, hs.LOGO_FILE)), b"",
     "Not a regular file", False),
    ("dangling symlink", lambda d: os.symlink("nowhere", os.path.join(d, hs.LOGO_FILE)), b"",
     os.strerror(errno.ENOENT), False),
    ("symlink loop", lambda d: os.symlink(hs.LOGO_FILE, os.path.join(d, hs.LOGO_FILE)), b"",
     os.strerror(errno.ELOOP), False),
    ("unreadable", unreadable, b"", os.strerror(errno.EACCES), True),
    ("larger than a text can hold", too_large, b"", os.strerror(errno.EFBIG), False),
    ("larger than the memory allowed", sparse(2000000000), b"", os.strerror(errno.ENOMEM), False,
     LOGO_ADDRESS_SPACE),
    ("empty", write(hs.LOGO_FILE, b""), b"", None, False),
    ("NUL bytes", write(hs.LOGO_FILE, NUL_LOGO), NUL_LOGO, None, False),
    ("carriage returns", write(hs.LOGO_FILE, CR_LOGO), CR_LOGO, None, False),
    ("bytes of 128 and above", write(hs.LOGO_FILE, HIGH_LOGO), HIGH_LOGO, None, False),
    ("10 MB", write(hs.LOGO_FILE, BIG_LOGO), BIG_LOGO, None, False),
]


class LogoFiles(unittest.TestCase):
    """Every logo file: the programs never stop or block on it; a file that
    cannot be read gives one line on standard error and frames without a
    logo; a readable one shows its bytes up to the first NUL, placed by its
    widest line and line count."""

    def test_logo_files(self):
        positions = EXPECTED.sway_positions()
        for program, binary in hs.programs():
            for name, setup, shown, reason, as_other_user, *address_space in LOGO_CASES:
                with self.subTest(program=program, logo=name):
                    if address_space and hs.SANITIZED:
                        print(f"note: AddressSanitizer cannot run under a limit on the address space; "
                              f"logo {name!r} is tried in the plain build")
                        continue
                    self.check(binary, program, setup, shown, reason, as_other_user, positions,
                               address_space[0] if address_space else None)

    def check(self, binary, program, setup, shown, reason, as_other_user, positions, address_space):
        prefix = []
        if as_other_user:
            prefix = run_as_nobody()
            if prefix is None:
                print("note: no setpriv; the unreadable logo is not tried as root")
                return
        with hs.ScratchDir() as d:
            setup(d)
            if prefix:
                # The build tree may be closed to other users; a copy is not.
                binary = shutil.copy2(binary, os.path.join(d, program))
            env = None
            if program == "vornelle":
                write(hs.MODULE_FILE, tiny_xm())(d)
                env = hs.SOUND.env()
                if prefix:
                    # The other user cannot reach the sound server: the music
                    # reports that and the intro runs on without it.
                    home = os.path.join(d, "home")
                    os.mkdir(home)
                    os.chown(home, 65534, 65534)
                    env = hs.SOUND.no_sound_env(home)
            with hs.Run(binary, d, hs.answers(WIDTH, HEIGHT), env=env, prefix=prefix,
                        address_space=address_space) as run:
                frames = run.read_frames(max(positions) + 1, FRAME)
                for n in positions:
                    self.assertEqual(frames[n], EXPECTED.frame(WIDTH, HEIGHT, shown, n), f"frame {n}")
                self.assertEqual(run.interrupt(), -signal.SIGINT)
                lines = hs.stderr_lines(run)
                if program == "vornelle" and prefix:
                    lines = [line for line in lines if not hs.SOUND_INIT_FAILED.match(line)]
                self.assertEqual(lines, [logo_line(reason, os.path.realpath(d))] if reason else [])


def huge_logo():
    """100 MB: a million numbered lines of 99 characters and a newline."""
    return b"".join(b"%07d " % i + b"-" * 83 + b" %07d\n" % i for i in range(1000000))


# A logo of 100 MB against the shipped one, both runs side by side at the
# same time: the large one must show at least this share of the frames the
# small one shows. A frame that walked the whole text managed about 10 a
# second here, one that draws only the visible cells thousands, as the small
# logo does; the share leaves room for the two runs' uneven turns on a busy
# machine (a full test run once gave the large logo 61 frames against 1000,
# where a frame that walks the whole text gives 2). The window lasts until the
# small logo has shown REFERENCE_FRAMES.
HUGE_LOGO_LEAST_SHARE = 0.05
REFERENCE_FRAMES = 1000


def frames_side_by_side(runs, wanted):
    """Reads every run in turn until the first has shown `wanted` more
    frames; returns how many more frames each showed meanwhile."""
    first = [run.frame_count(FRAME) for run in runs]
    lead = runs[0]
    while lead.frame_count(FRAME) - first[0] < wanted:
        for run in runs:
            run.read_some(0.005, f"{wanted} frames side by side")
    return [run.frame_count(FRAME) - start for run, start in zip(runs, first)]


class LargeLogo(unittest.TestCase):
    """A logo of 100 MB costs a frame no more than its visible cells: its
    lines are found once when the scene is built, and the frames come about
    as fast as with the shipped logo, run the same way at the same time. The
    frames are those of the whole text."""

    def test_a_large_logo_costs_only_its_visible_cells(self):
        logo = huge_logo()
        with open(os.path.join(hs.SOURCE_DIR, "data", hs.LOGO_FILE), "rb") as f:
            small_logo = f.read()
        positions = EXPECTED.sway_positions()
        expected = {n: EXPECTED.frame(WIDTH, HEIGHT, logo, n) for n in positions}
        for program, binary in hs.programs():
            with self.subTest(program=program), hs.ScratchDir() as d, hs.ScratchDir() as reference_dir:
                write(hs.LOGO_FILE, logo)(d)
                write(hs.LOGO_FILE, small_logo)(reference_dir)
                for folder in (d, reference_dir):
                    write(hs.MODULE_FILE, tiny_xm())(folder)
                env = hs.SOUND.env() if program == "vornelle" else None
                with hs.Run(binary, d, hs.answers(WIDTH, HEIGHT), env=env) as run, \
                        hs.Run(binary, reference_dir, hs.answers(WIDTH, HEIGHT), env=env) as reference:
                    frames = run.read_frames(max(positions) + 1, FRAME)
                    for n in positions:
                        self.assertEqual(frames[n], expected[n], f"frame {n}")
                    reference.read_frames(1, FRAME)
                    reference_shown, shown = frames_side_by_side([reference, run], REFERENCE_FRAMES)
                    print(f"{program}: {shown} frames with the 100 MB logo while the shipped logo "
                          f"showed {reference_shown}")
                    self.assertGreaterEqual(shown, HUGE_LOGO_LEAST_SHARE * reference_shown,
                                            f"{shown} frames against {reference_shown} with the shipped logo")
                    for each in (run, reference):
                        each.drop_frames()   # no need to keep the frames
                        self.assertEqual(each.interrupt(), -signal.SIGINT)
                        self.assertEqual(hs.stderr_lines(each), [])


# --- module files ----------------------------------------------------------------

def xm_with(offset, fmt, value):
    data = bytearray(tiny_xm())
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


TINY = tiny_xm()
SHORT_SONG = tiny_xm(rows=6)   # about 0.36 s
# Byte offsets in the tiny module: the header is 336 bytes, the pattern 45,
# the instrument header 263, the sample header 40, the sample data 64.
MODULE_LOAD_FAILS = [
    ("empty", write(hs.MODULE_FILE, b"")),
    ("truncated in the header", write(hs.MODULE_FILE, TINY[:40])),
    ("truncated in the pattern", write(hs.MODULE_FILE, TINY[:350])),
    ("truncated in the instrument", write(hs.MODULE_FILE, TINY[:500])),
    ("text", write(hs.MODULE_FILE, b"not a module at all\n" * 20)),
    ("zeros", write(hs.MODULE_FILE, bytes(4096))),
    ("module header with no channels", write(hs.MODULE_FILE, xm_with(68, "<H", 0))),
    ("module header with 65535 patterns", write(hs.MODULE_FILE, xm_with(70, "<H", 65535))),
    ("a directory", lambda d: os.mkdir(os.path.join(d, hs.MODULE_FILE))),
    ("a FIFO without writer", lambda d: os.mkfifo(os.path.join(d, hs.MODULE_FILE))),
]


class ModuleFiles(unittest.TestCase):
    """vornelle with a module that cannot be played: one line naming the
    library's reason, then the intro runs on without music; a module that
    goes away while the song plays ends the music without a word."""

    def setUp(self):
        if not hs.MUSIC:
            self.skipTest("vornelle is not built")

    def start(self, d, rate=hs.NO_PAUSE):
        write(hs.LOGO_FILE, b"[logo]\n")(d)
        return hs.Run(hs.MUSIC, d, hs.answers(WIDTH, HEIGHT, rate), env=hs.SOUND.env())

    def check_frames(self, run, count):
        frames = run.read_frames(count, FRAME)
        self.assertEqual(frames[0], EXPECTED.frame(WIDTH, HEIGHT, b"[logo]\n", 0))
        return frames

    def test_missing_module(self):
        with hs.ScratchDir() as d, self.start(d) as run:
            self.check_frames(run, 3)
            self.assertEqual(run.interrupt(), -signal.SIGINT)
            self.assertEqual(hs.stderr_lines(run), ["Could not load module, reason: Could not open requested file"])

    def test_modules_that_do_not_load(self):
        for name, setup in MODULE_LOAD_FAILS:
            with self.subTest(module=name), hs.ScratchDir() as d:
                setup(d)
                with self.start(d) as run:
                    self.check_frames(run, 3)
                    self.assertEqual(run.interrupt(), -signal.SIGINT)
                    lines = hs.stderr_lines(run)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertRegex(lines[0], hs.LOAD_FAILED)

    def test_modules_that_load(self):
        # A module cut in its sample data still loads, with a shorter sample;
        # one without orders loads but has ended as soon as it starts, so it
        # is loaded afresh at every pump. Neither says anything.
        cases = [("truncated in the sample data", TINY[:700]),
                 ("empty order list", xm_with(64, "<H", 0))]
        for name, data in cases:
            with self.subTest(module=name), hs.ScratchDir() as d:
                write(hs.MODULE_FILE, data)(d)
                with self.start(d, rate=100) as run:
                    self.check_frames(run, 100)
                    self.assertEqual(run.interrupt(), -signal.SIGINT)
                    self.assertEqual(hs.stderr_lines(run), [])

    def test_module_taken_away_while_the_song_plays(self):
        """The song (about 0.4 s) ends and is loaded afresh while the file is
        there; then the file is deleted or replaced, and the intro runs on
        past the next end of the song without a message."""
        def delete(path):
            os.unlink(path)

        def replace_by_text(path):
            with open(path, "wb") as f:
                f.write(b"no longer a module\n")

        def replace_by_fifo(path):
            os.unlink(path)
            os.mkfifo(path)

        for name, take_away in [("deleted", delete), ("replaced by text", replace_by_text),
                                ("replaced by a FIFO", replace_by_fifo)]:
            with self.subTest(change=name), hs.ScratchDir() as d:
                path = os.path.join(d, hs.MODULE_FILE)
                write(hs.MODULE_FILE, SHORT_SONG)(d)
                os.utime(path, (1000, os.stat(path).st_mtime))
                # At 100 frames per second every frame waits at least 10 ms.
                with self.start(d, rate=100) as run:
                    self.check_frames(run, 1)
                    if os.stat(path).st_atime == 1000:
                        print("note: reads are not recorded here; the song's restart is not awaited")
                    else:
                        # The load at the start has read the file; the load at
                        # the song's end reads it again.
                        os.utime(path, (1000, os.stat(path).st_mtime))
                        run.read_until(lambda: os.stat(path).st_atime != 1000, "the song's restart")
                    take_away(path)
                    # 100 more frames take 1 s at least: the song ends again.
                    seen = run.frame_count(FRAME)
                    run.read_frames(seen + 100, FRAME)
                    self.assertEqual(run.interrupt(), -signal.SIGINT)
                    self.assertEqual(hs.stderr_lines(run), [])


if __name__ == "__main__":
    hs.main()
