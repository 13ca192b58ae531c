#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Hostile standard streams given to the real programs: standard input that
ends or is closed at every point of the setup dialogue, standard output that
is closed, full or a pipe whose reader goes away, and absurd sizes and rates
typed into the dialogue.

vornelle runs with a private sound server and a tiny song, so that its music
is playing while these things happen.

Usage: test_hostile_streams.py --silent PATH [--music PATH] --source DIR [--sanitized]
with PYTHONPATH as hostile_support.py gives it.
"""

import errno
import fcntl
import os
import signal
import struct
import sys
import termios
import time
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import hostile_support as hs  # noqa: E402
from tiny_xm import tiny_xm  # noqa: E402


# Every kind of answer the dialogue meets, ending in a valid frame rate:
# a wrong menu answer, an empty line, text, zero, a height whose cell count
# exceeds 32 bits, a wrong frame-rate answer and a negative rate.
ANSWERS = b"7\n\n5\nabc\n0\n40\n99999999\n12\nx\n5\n-1\n2000000\n"
# Input cut anywhere before the rate's first digit never completes the
# dialogue (a last line without a newline still counts, so a cut inside the
# rate would give a smaller rate).
CUTS = range(ANSWERS.index(b"2000000"))


setUpModule = hs.start_sound
tearDownModule = hs.stop_sound


class RunDir:
    """A scratch directory holding a logo and the tiny song (which only
    vornelle reads); start() runs a program there."""

    def __init__(self):
        self.scratch = hs.ScratchDir()

    def __enter__(self):
        self.dir = self.scratch.__enter__()
        with open(os.path.join(self.dir, hs.LOGO_FILE), "wb") as f:
            f.write(b"<o>\n")
        with open(os.path.join(self.dir, hs.MODULE_FILE), "wb") as f:
            f.write(tiny_xm())
        return self

    def start(self, program, binary, stdin, **options):
        env = hs.SOUND.env() if program == "vornelle" else None
        return hs.Run(binary, self.dir, stdin, env=env, **options)

    def __exit__(self, *exc):
        self.scratch.__exit__(*exc)


class InputEnds(unittest.TestCase):
    """Standard input that ends or is missing before the dialogue is done:
    the program stops at once with status 1 and one line on standard error,
    and writes no frame."""

    def check_stopped(self, run, line=hs.INPUT_ENDED):
        status = run.finish()
        self.assertEqual(status, 1, hs.brief(run.err))
        self.assertEqual(bytes(run.err), line)
        self.assertTrue(hs.only_dialogue(bytes(run.out)), hs.brief(run.out))

    def test_input_cut_at_every_point(self):
        for program, binary in hs.programs():
            with RunDir() as run_dir:
                # Eight cuts at a time: each run ends by itself within moments.
                for first in range(0, len(CUTS), 8):
                    runs = [(cut, run_dir.start(program, binary, ANSWERS[:cut])) for cut in CUTS[first:first + 8]]
                    try:
                        for cut, run in runs:
                            with self.subTest(program=program, input=ANSWERS[:cut]):
                                self.check_stopped(run)
                    finally:
                        for _, run in runs:
                            run.close()

    def test_input_that_is_not_there(self):
        # A directory cannot be read: its reason is told, not an end.
        unreadable = hs.INPUT_UNREADABLE % os.strerror(errno.EISDIR).encode()
        for program, binary in hs.programs():
            for kind, line in [("closed", hs.INPUT_ENDED), ("/dev/null", hs.INPUT_ENDED), ("/", unreadable)]:
                with self.subTest(program=program, stdin=kind), RunDir() as run_dir:
                    with run_dir.start(program, binary, kind) as run:
                        self.check_stopped(run, line)

    def test_input_and_output_closed(self):
        # With a sound server up, the sound library's own pipe and socket
        # must not become standard input or output: every run ends at once
        # with status 1. Five runs at a time: where they were taken, the
        # outcome depended on timing.
        for program, binary in hs.programs():
            with self.subTest(program=program), RunDir() as run_dir:
                runs = [run_dir.start(program, binary, "closed", stdout="closed") for _ in range(5)]
                try:
                    for run in runs:
                        self.assertEqual(run.finish(), 1, hs.brief(run.err))
                        self.assertEqual(bytes(run.err), hs.INPUT_ENDED)
                finally:
                    for run in runs:
                        run.close()


def check_dialogue_then_frames(test, run, width, height):
    """Three frames of the screen's rows come after nothing but the
    dialogue; then SIGINT ends the run, which said nothing on stderr."""
    frames = run.read_frames(3, width * height)
    test.assertTrue(hs.only_dialogue(bytes(run.out[:run.dialogue_end()])), hs.brief(run.out))
    for frame in frames:
        test.assertEqual(frame[:1], b"\n")
        test.assertEqual(frame.count(b"\n"), height)
    test.assertEqual(run.interrupt(), -signal.SIGINT)
    test.assertEqual(bytes(run.err), b"")


class InputIsSlow(unittest.TestCase):
    """Standard input left non-blocking by another program, the answers
    typed one by one some time after each prompt: the dialogue waits for
    them, and the frames follow."""

    def test_nonblocking_input_waits_for_the_answers(self):
        width, height = 40, 12
        for program, binary in hs.programs():
            with self.subTest(program=program), RunDir() as run_dir:
                with run_dir.start(program, binary, "nonblocking pipe") as run:
                    for line in hs.answers(width, height).splitlines(keepends=True):
                        time.sleep(0.3)
                        self.assertIsNone(run.proc.poll(), hs.brief(run.err))
                        run.proc.stdin.write(line)
                        run.proc.stdin.flush()
                    check_dialogue_then_frames(self, run, width, height)


def frames_failed(error):
    """The line that tells why the frames could not be written."""
    return b"Cannot write the frames: %s\n" % os.strerror(error).encode()


class OutputGoesAway(unittest.TestCase):
    """Standard output that cannot take the frames: the program ends instead
    of running on for ever, with status 3 or by SIGPIPE."""

    def test_output_closed_or_full(self):
        for program, binary in hs.programs():
            for kind, error in [("closed", errno.EBADF), ("/dev/full", errno.ENOSPC)]:
                with self.subTest(program=program, stdout=kind), RunDir() as run_dir:
                    with run_dir.start(program, binary, hs.answers(40, 12), stdout=kind) as run:
                        self.assertEqual(run.finish(), 3, hs.brief(run.err))
                        self.assertEqual(bytes(run.err), frames_failed(error))

    def test_reader_goes_away(self):
        for program, binary in hs.programs():
            for ignore_sigpipe, status, err in [(False, -signal.SIGPIPE, b""),
                                                (True, 3, frames_failed(errno.EPIPE))]:
                with self.subTest(program=program, sigpipe_ignored=ignore_sigpipe), RunDir() as run_dir:
                    with run_dir.start(program, binary, hs.answers(40, 12),
                                     ignore_sigpipe=ignore_sigpipe) as run:
                        run.read_frames(5, 40 * 12)
                        run.stop_reading()
                        self.assertEqual(run.finish(), status, hs.brief(run.err))
                        self.assertEqual(bytes(run.err), err)


# Unread bytes at which a pipe of 64 KiB counts as full.
PIPE_FULL = 60000


def unread_bytes(fd):
    """How many bytes wait in the pipe behind fd."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


class OutputIsSlow(unittest.TestCase):
    """A non-blocking standard output whose reader pauses now and then (as
    a terminal left non-blocking by another program over a slow link): the
    frames wait for room, arrive whole, and the program runs on."""

    def test_nonblocking_output_that_fills(self):
        width, height = 200, 100   # a frame of 20000 bytes: a pipe is full after three
        for program, binary in hs.programs():
            with self.subTest(program=program), RunDir() as run_dir:
                with run_dir.start(program, binary, hs.answers(width, height, 100),
                                   stdout="nonblocking pipe") as run:
                    fullest = 0
                    for pause in range(4):
                        run.read_frames(3 * (pause + 1), width * height)
                        # The program fills the pipe and must wait: the pause
                        # lasts until the pipe is full, however slowly the
                        # program gets its turns on a busy machine.
                        time.sleep(0.3)
                        end = time.monotonic() + hs.EXIT_TIMEOUT_S
                        while unread_bytes(run.proc.stdout.fileno()) < PIPE_FULL and time.monotonic() < end:
                            time.sleep(0.02)
                        fullest = max(fullest, unread_bytes(run.proc.stdout.fileno()))
                    # A pipe holds 64 KiB: it was full, so the writes met EAGAIN.
                    self.assertGreaterEqual(fullest, PIPE_FULL)
                    frames = run.read_frames(15, width * height)
                    for frame in frames:
                        self.assertEqual(frame[:1], b"\n")
                        self.assertEqual(frame.count(b"\n"), height)
                    self.assertIsNone(run.proc.poll(), hs.brief(run.err))
                    self.assertEqual(run.interrupt(), -signal.SIGINT)
                    self.assertEqual(bytes(run.err), b"")


def full_nonblocking_pipe():
    """A pipe whose write end is non-blocking and already full: (read end,
    write end, the filler's length)."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"#" * 4096)
    except BlockingIOError:
        pass
    return read_end, write_end, filled


class DialogueOutputIsFull(unittest.TestCase):
    """A non-blocking standard output that is full when the program starts,
    drained a second later: the banner, the menus and the prompts wait for
    room and arrive whole, and the frames follow."""

    def test_dialogue_waits_for_room(self):
        width, height = 40, 12
        answers = b"5\n%d\n%d\n5\n50\n" % (width, height)
        dialogue = (hs.SCREEN_MENU + hs.WIDTH_PROMPT + hs.HEIGHT_PROMPT + hs.FPS_MENU + hs.FPS_PROMPT)
        for program, binary in hs.programs():
            with self.subTest(program=program), RunDir() as run_dir:
                read_end, write_end, filled = full_nonblocking_pipe()
                with run_dir.start(program, binary, answers, stdout=(read_end, write_end)) as run:
                    time.sleep(1)
                    self.assertIsNone(run.proc.poll(), hs.brief(run.err))
                    run.read_until(lambda: len(run.out) > filled, "the banner")
                    self.assertEqual(bytes(run.out[:filled]), b"#" * filled)
                    del run.out[:filled]
                    self.assertTrue(run.out.startswith(b"\x1b[3"), hs.brief(run.out))   # the banner's colour
                    check_dialogue_then_frames(self, run, width, height)
                    self.assertTrue(bytes(run.out).endswith(dialogue, 0, run.dialogue_end()), hs.brief(run.out))


# (name, answers, dialogue text that must appear, screen width and height)
ABSURD_ANSWERS = [
    # The screen 100000 wide that follows has rings reaching 100000 cells
    # out; its frames must still come without a long wait.
    ("cell count past 32 bits", b"5\n100000\n100000\n1\n5\n2000000\n",
     hs.HEIGHT_PROMPT + b"Wrong height.\n" + hs.HEIGHT_PROMPT + hs.FPS_MENU, (100000, 1)),
    ("cell count one past 32 bits", b"5\n2\n1073741824\n12\n5\n2000000\n",
     hs.HEIGHT_PROMPT + b"Wrong height.\n" + hs.HEIGHT_PROMPT + hs.FPS_MENU, (2, 12)),
    ("widths past 32 bits", b"5\n2147483648\n99999999999999999999999\n40\n12\n5\n2000000\n",
     hs.WIDTH_PROMPT + b"Wrong width.\n" + hs.WIDTH_PROMPT + b"Wrong width.\n" + hs.WIDTH_PROMPT
     + hs.HEIGHT_PROMPT, (40, 12)),
    ("one cell", b"5\n1\n1\n5\n2000000\n", hs.WIDTH_PROMPT + hs.HEIGHT_PROMPT + hs.FPS_MENU, (1, 1)),
    ("rates past 32 bits, then the largest", b"5\n40\n12\n5\n2147483648\n0\n2147483647\n",
     hs.FPS_PROMPT + b"Wrong fps.\n" + hs.FPS_PROMPT + b"Wrong fps.\n" + hs.FPS_PROMPT, (40, 12)),
    ("one frame a second", b"5\n40\n12\n5\n1\n", hs.FPS_PROMPT, (40, 12)),
    ("last answer without a newline", b"5\n40\n12\n5\n2000000", hs.FPS_PROMPT, (40, 12)),
]

# Screens whose cells fit 32 bits but not into the memory the process may
# have: width x height cells plus a frame buffer of the same size.
UNALLOCATABLE = [(1, 2147483647), (2147483647, 1), (46341, 46340)]
ADDRESS_SPACE = 3 << 29   # 1.5 GB: far below the 4 GB that those screens need


class AbsurdAnswers(unittest.TestCase):
    """Sizes and rates far off the menu: refused with the usual complaint
    and asked again, or accepted and shown."""

    def test_absurd_answers(self):
        for program, binary in hs.programs():
            for name, answers, dialogue, (width, height) in ABSURD_ANSWERS:
                with self.subTest(program=program, answers=name), RunDir() as run_dir:
                    with run_dir.start(program, binary, answers) as run:
                        # A frame of W x H: W x H bytes, a newline first and
                        # one before each further row.
                        frame = run.read_frames(1, width * height)[0]
                        self.assertIn(dialogue, bytes(run.out[:run.dialogue_end()]))
                        self.assertEqual(frame[:1], b"\n")
                        self.assertEqual(frame.count(b"\n"), height)
                        self.assertEqual(run.interrupt(), -signal.SIGINT)
                        self.assertEqual(bytes(run.err), b"")

    def test_screen_that_cannot_be_allocated(self):
        if hs.SANITIZED:
            self.skipTest("AddressSanitizer reports a failed allocation itself; the plain build checks this")
        for program, binary in hs.programs():
            for width, height in UNALLOCATABLE:
                with self.subTest(program=program, width=width, height=height), RunDir() as run_dir:
                    with run_dir.start(program, binary, hs.answers(width, height),
                                     address_space=ADDRESS_SPACE) as run:
                        self.assertEqual(run.finish(), 2, hs.brief(run.err))
                        self.assertEqual(bytes(run.err),
                                         b"Cannot allocate a screen of %d x %d characters.\n" % (width, height))
                        self.assertEqual(run.frame_count(1), 0)


class SoundStartUnderMemoryLimit(unittest.TestCase):
    """vornelle under a limit of 100 MB on its address space: the sound
    library's connection to the server can hang for good, with handlers of
    an output driver's probe in place; Ctrl-C must still end it."""

    def test_interrupt_ends_a_start_that_hangs(self):
        if not hs.MUSIC:
            self.skipTest("vornelle is not built")
        if hs.SANITIZED:
            self.skipTest("AddressSanitizer cannot run under a limit on the address space")
        with RunDir() as run_dir:
            with run_dir.start("vornelle", hs.MUSIC, hs.answers(40, 12), address_space=100 << 20) as run:
                # Wait until the sound library runs a thread of its own (its
                # connection to the server has begun), then a little longer,
                # so that the interrupt comes while the connection hangs.
                end = time.monotonic() + 10
                while time.monotonic() < end and len(os.listdir(f"/proc/{run.proc.pid}/task")) < 2:
                    time.sleep(0.05)
                time.sleep(1)
                self.assertEqual(run.interrupt(), -signal.SIGINT)


class MemoryLimits(unittest.TestCase):
    """Under any limit on the address space that lets the program start, a
    screen either runs with its usual frames or ends with status 2 and the
    screen's message: memory that runs out for the rings' images (which
    only save time) is never fatal. Scanned in small steps from the least
    limit under which vornelle-silent starts at all; vornelle shares the
    code and needs a sound library's worth more."""

    WIDTH, HEIGHT = 200, 100
    STEP = 64 << 10
    SPAN = 8 << 20

    def outcome(self, run_dir, answers, limit):
        with run_dir.start("vornelle-silent", hs.SILENT, answers, address_space=limit) as run:
            try:
                run.read_until(lambda: run.proc.poll() is not None
                               or run.frame_count(self.WIDTH * self.HEIGHT) >= 3, "3 frames or the end")
            except AssertionError:
                pass   # the output ended: the status tells why
            if run.proc.poll() is None:
                frames = run.frames(self.WIDTH * self.HEIGHT)[:3]
                return run.interrupt(), bytes(run.err), frames
            return run.finish(), bytes(run.err), []

    def least_limit_that_starts(self, run_dir):
        """The least limit, in steps, under which the program reaches its dialogue."""
        low, high = 1 << 20, 256 << 20
        self.assertEqual(self.outcome(run_dir, b"", high)[:2], (1, hs.INPUT_ENDED))
        while high - low > self.STEP:
            middle = (low + high) // 2 // self.STEP * self.STEP
            if self.outcome(run_dir, b"", middle)[:2] == (1, hs.INPUT_ENDED):
                high = middle
            else:
                low = middle
        return high

    def test_every_limit_runs_or_says_why(self):
        if hs.SANITIZED:
            self.skipTest("AddressSanitizer cannot run under a limit on the address space")
        with RunDir() as run_dir:
            with open(os.path.join(run_dir.dir, hs.LOGO_FILE), "rb") as f:
                logo = f.read()
            expected = [hs.ExpectedFrames().frame(self.WIDTH, self.HEIGHT, logo, n) for n in range(3)]
            start = self.least_limit_that_starts(run_dir)
            seen = {}
            for limit in range(start, start + self.SPAN, self.STEP):
                with self.subTest(limit_kib=limit >> 10):
                    status, err, frames = self.outcome(run_dir, hs.answers(self.WIDTH, self.HEIGHT), limit)
                    if status == 2:
                        self.assertEqual(err, b"Cannot allocate a screen of %d x %d characters.\n"
                                         % (self.WIDTH, self.HEIGHT))
                        self.assertEqual(frames, [])
                    else:
                        self.assertEqual(status, -signal.SIGINT, hs.brief(err))
                        self.assertEqual(err, b"")
                        self.assertEqual(frames, expected)
                    seen[status] = seen.get(status, 0) + 1
            # The scan reached limits under which the frames run.
            self.assertIn(-signal.SIGINT, seen)


if __name__ == "__main__":
    hs.main()
