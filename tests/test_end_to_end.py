#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of vornelle-silent.

The real program is run in a scratch directory with its answers on a pipe;
its frames are read from standard output and compared byte for byte with an
independent model of the frames (reference_frames.py, next to this file).
A typed frame rate above one million gives a frame interval of 0, so the
frames come as fast as they are read.

Usage: test_end_to_end.py PATH/TO/vornelle-silent [SOURCE_DIR [SLEEP_TRAP]]

SOURCE_DIR (default: the parent of this file's directory) supplies
data/wideHRF.txt and intro/scroll_message.cpp. SLEEP_TRAP, the library built
from sleep_trap.cpp, lets the tests see the program's sleeps; without it
they are skipped. It reports as harness.report does: a closing line "N
passed, N failed, N skipped", status 1 on any failure, 77 when nothing could
be tested.
"""

import os
import re
import signal
import sys
import unittest

import harness
import reference_frames as model
from harness import FPS_PROMPT, NO_PAUSE, SCREEN_MENU, preset_answers

BINARY = None       # set from the command line
# Built with AddressSanitizer, whose shadow memory no limit on the address space leaves room for.
SANITIZED = os.environ.get("VORNELLE_SANITIZED") == "1"
SLEEP_TRAP = None   # the sleep trap library, from the command line; None: not built
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# --- the dialogue as the program writes it, after the banner -------------------

BANNER = harness.banner("vornelle-silent")
# Frame rate 2000000 fps: an interval of 0, frames without pause.
NO_PAUSE_DIALOGUE = harness.FPS_MENU + FPS_PROMPT


def preset(answer):
    """Answers and expected dialogue (after the banner) for a screen preset."""
    return (preset_answers(answer), SCREEN_MENU + NO_PAUSE_DIALOGUE)


def typed(width, height):
    """Answers and expected dialogue for a typed screen size."""
    return (harness.answers(width, height),
            SCREEN_MENU + harness.WIDTH_PROMPT + harness.HEIGHT_PROMPT + NO_PAUSE_DIALOGUE)


# Answers the dialogue has to put up with: a menu answer out of range, a zero
# width, a number with trailing text, an empty line, text for a number.
NOISY = (b"7\n5\n0\n120x\n40\n\n5\nabc\n%d\n" % NO_PAUSE,
         SCREEN_MENU * 2 + harness.WIDTH_PROMPT + harness.WRONG_WIDTH + harness.WIDTH_PROMPT
         + harness.HEIGHT_PROMPT + harness.FPS_MENU * 2 + FPS_PROMPT + harness.WRONG_FPS + FPS_PROMPT)

# --- logos ------------------------------------------------------------------

def project_logo():
    return harness.project_logo(SOURCE_DIR)


def scroll_message():
    return model.scroll_message_from_source(
        os.path.join(SOURCE_DIR, "intro", "scroll_message.cpp"))


# --- running the program ----------------------------------------------------

class Run(harness.Run):
    """One run of the program in a scratch directory of its own, holding the
    logo file (bytes), a directory in its place ("directory") or none (None).
    The answers are written to its standard input, which is then closed
    (None: standard input is /dev/null). merged: standard error shares
    standard output's pipe, as on a terminal."""

    def __init__(self, answers, logo, env=None, merged=False, address_space=None):
        self.scratch = harness.ScratchDir("vornelle-e2e-")
        self.dir = self.scratch.__enter__()
        if logo == "directory":
            os.mkdir(os.path.join(self.dir, "wideHRF.txt"))
        elif logo is not None:
            with open(os.path.join(self.dir, "wideHRF.txt"), "wb") as f:
                f.write(logo)
        super().__init__(BINARY, self.dir, answers, env=env, stderr="stdout" if merged else "pipe",
                         address_space=address_space)

    def close(self):
        super().close()
        self.scratch.__exit__()


def read_frames(run, dialogue, width, height, count):
    """Checks the dialogue and returns the first `count` frames as bytes."""
    run.read_until(lambda: run.out.count(FPS_PROMPT) >= dialogue.count(FPS_PROMPT),
                   "the last dialogue prompt")
    match = re.compile(BANNER + re.escape(dialogue)).match(run.out)
    if match is None:
        raise AssertionError("the dialogue differs from the expected one:\n"
                             f"expected (after the banner) {dialogue!r}\n"
                             f"got {bytes(run.out[:len(dialogue) + 200])!r}")
    start, size = match.end(), width * height
    run.read_until(lambda: len(run.out) >= start + count * size, f"{count} frames")
    return [bytes(run.out[start + i * size:start + (i + 1) * size]) for i in range(count)]


# --- the cases --------------------------------------------------------------

# name, (answers, dialogue after the banner), width, height, logo, frames.
# Frame counts cover the first appearance of the message (frame 162 at 80
# columns, 204 at 40 and 41, 126 at 120, 228 at 13) and, at 80 x 25, the full
# sway of the logo (178 frames).
FRAME_CASES = [
    ("preset_80x25", preset(b"1"), 80, 25, "project", 400),
    ("preset_80x50", preset(b"2"), 80, 50, "project", 170),
    ("preset_80x24", preset(b"3"), 80, 24, "project", 170),
    ("preset_40x24", preset(b"4"), 40, 24, "project", 210),
    ("typed_120x40", typed(120, 40), 120, 40, "crafted", 140),
    ("typed_41x13_odd", typed(41, 13), 41, 13, "crafted", 260),
    ("typed_13x41_tall", typed(13, 41), 13, 41, "crafted", 240),
    ("typed_1x1", typed(1, 1), 1, 1, "crafted", 50),
    ("noisy_answers_120x40", NOISY, 120, 40, "project", 40),
    ("no_logo_file_80x25", preset(b"1"), 80, 25, None, 200),
    ("last_answer_without_newline", (preset(b"1")[0][:-1], preset(b"1")[1]),
     80, 25, "project", 3),
]

# Standard input ending during the dialogue: None is /dev/null, bytes are
# what the pipe carries before it closes.
CLOSED_INPUT_CASES = [
    ("stdin_dev_null", None),
    ("empty_pipe", b""),
    ("after_screen_answer", b"1\n"),
    ("during_width", b"5\n"),
    ("during_height", b"5\n80\n"),
    ("during_typed_fps", b"1\n5\n"),
    ("after_rejected_fps", b"1\n5\n0\n"),
]


class FrameStream(unittest.TestCase):
    """The frames of a run equal the model's, for a table of sizes and logos;
    the run ends by SIGINT only."""

    def check_case(self, answers_dialogue, width, height, logo_kind, count):
        answers, dialogue = answers_dialogue
        logo = {"project": project_logo, "crafted": lambda: harness.CRAFTED_LOGO,
                None: lambda: None}[logo_kind]()
        expected = model.frames_with_logo_text(width, height, logo or b"",
                                               scroll_message(), count)

        run = Run(answers, logo)
        try:
            if logo is None:
                # the complaint about the missing logo precedes the first frame:
                # it is on the stderr pipe by the time that frame is on stdout
                read_frames(run, dialogue, width, height, 1)
                run.drain_stderr_now()
                self.assertEqual(run.err.count(b"\n"), 1,
                                 f"one line on stderr expected, got {bytes(run.err)!r}")
                self.assertTrue(run.err.endswith(b"\n"))
                self.assertIn(b"wideHRF.txt", run.err)
            actual = read_frames(run, dialogue, width, height, count)
            bad = [n for n in range(count) if actual[n] != expected[n]]
            if bad:
                self.fail(f"{len(bad)} of {count} frames differ, first {bad[:10]}\n"
                          + harness.describe_mismatch(bad[0], expected[bad[0]], actual[bad[0]]))
            status = run.interrupt()
            self.assertEqual(status, -signal.SIGINT, "the process should die of SIGINT")
            if logo is not None:
                self.assertEqual(bytes(run.err), b"", "nothing on stderr expected")
        finally:
            run.close()


class WholeMessage(unittest.TestCase):
    """Every letter of the scroll message, on its way across an 80 x 25
    screen, is drawn with the model's glyph: the run streams frames until the
    whole message has passed, and every 37th frame is compared (a letter
    stays on screen for 80 frames, so each is seen at least twice)."""

    def test_the_whole_message_passes(self):
        width, height = 80, 25
        message = scroll_message()
        count = (len(message) * model.GLYPH_WIDTH + width) // model.SCROLLER_SPEED
        logo = project_logo()
        answers, dialogue = preset(b"1")
        run = Run(answers, logo)
        try:
            actual = read_frames(run, dialogue, width, height, count)
        finally:
            run.close()
        for n in range(0, count, 37):
            expected = model.frames_with_logo_text(width, height, logo, message, 1, first=n)[0]
            if actual[n] != expected:
                self.fail(harness.describe_mismatch(n, expected, actual[n]))


class Sleeps(unittest.TestCase):
    """Between two frames the program sleeps once, for the whole interval,
    and not at all when frames follow without pause (a typed rate above
    1000000). Seen through the sleep trap, preloaded into the program."""

    def sleeps_of(self, rate, count):
        """Runs the program at a typed rate on 40 x 12 until it has shown at
        least count frames, then interrupts it. Returns the sleeps it logged
        and the number of frames it showed in all."""
        if SLEEP_TRAP is None:
            self.skipTest("no sleep trap in this build")
        with harness.ScratchDir("vornelle-sleeps-") as scratch:
            log = os.path.join(scratch, "sleeps.log")
            env = dict(os.environ, LD_PRELOAD=SLEEP_TRAP, VORNELLE_SLEEP_LOG=log)
            _, dialogue = typed(40, 12)
            answers = harness.answers(40, 12, rate)
            run = Run(answers, project_logo(), env=env)
            try:
                read_frames(run, dialogue, 40, 12, count)
                self.assertEqual(run.interrupt(), -signal.SIGINT)
            finally:
                run.close()
            shown = (len(run.out) - run.out.rfind(FPS_PROMPT) - len(FPS_PROMPT)) // (40 * 12)
            with open(log, "rb") as f:
                return f.read().splitlines(), shown

    def test_no_sleep_without_pause(self):
        sleeps, shown = self.sleeps_of(2000000, 500)
        self.assertGreaterEqual(shown, 500)
        self.assertEqual(sleeps, [])

    def test_one_sleep_of_the_interval_per_frame(self):
        sleeps, shown = self.sleeps_of(500, 20)   # an interval of 2000 us
        # Each frame shown is followed by its sleep; the interrupt may come
        # before the last one's.
        self.assertIn(len(sleeps), (shown - 1, shown))
        self.assertEqual(set(sleeps), {b"usleep 2000"})


def _frame_test(case):
    name, answers_dialogue, width, height, logo_kind, count = case

    def test(self):
        self.check_case(answers_dialogue, width, height, logo_kind, count)
    test.__name__ = f"test_{name}"
    test.__doc__ = f"{width}x{height}, {logo_kind or 'no'} logo, {count} frames"
    return test


for _case in FRAME_CASES:
    setattr(FrameStream, f"test_{_case[0]}", _frame_test(_case))


class FirstFrame(unittest.TestCase):
    """In frame 0 the three ring sets share the canvas centre and the spacing
    3, so every ring cell that the logo and the scroller leave free shows '+',
    and every other free cell is blank. Checked on the program's own output
    with the model's ring, logo and scroller masks."""

    def test_rings_show_pluses(self):
        message = scroll_message()
        for answers_dialogue, width, height, logo in [
                (preset(b"1"), 80, 25, project_logo()),
                (typed(41, 13), 41, 13, harness.CRAFTED_LOGO),
                (typed(120, 40), 120, 40, project_logo())]:
            with self.subTest(size=f"{width}x{height}"):
                run = Run(answers_dialogue[0], logo)
                try:
                    frame = read_frames(run, answers_dialogue[1], width, height, 1)[0]
                finally:
                    run.close()
                rows = harness.frame_rows(frame)
                self.assertEqual(len(rows), height)
                covered = (model.logo_cells(width, height, logo, 0)
                           | model.scroller_cells(width, height, message, 0))
                rings = {(c, r) for c, r in model.ring_cells(width, height, 0)
                         if c < width - 1} - covered
                self.assertGreater(len(rings), width)  # many rings are visible
                for r in range(height):
                    for c in range(width - 1):
                        if (c, r) in covered:
                            continue
                        want = "+" if (c, r) in rings else " "
                        self.assertEqual(rows[r][c], want, f"cell ({c},{r}) of frame 0")


class ClosedInput(unittest.TestCase):
    """Standard input ending during the dialogue ends the program promptly
    with exit status 1 and one line on standard error, and no frame."""

    def test_input_ends_during_dialogue(self):
        for name, answers in CLOSED_INPUT_CASES:
            with self.subTest(name):
                run = Run(answers, project_logo())
                try:
                    status = run.finish()
                finally:
                    run.close()
                self.assertEqual(status, 1)
                self.assertEqual(run.err.count(b"\n"), 1, bytes(run.err))
                self.assertTrue(run.err.endswith(b"\n") and len(run.err) > 1, bytes(run.err))
                self.assertTrue(re.match(BANNER + re.escape(SCREEN_MENU), run.out),
                                bytes(run.out[:300]))


class ScreenTooLarge(unittest.TestCase):
    """A screen that the dialogue accepts but whose canvas cannot be had ends
    the program with status 2 and the screen's line on standard error, and
    no frame: under 1.5 GB of address space, where 2 GB of cells cannot be
    had; and a 32-bit program under 3.5 GB too, where they can, but a frame
    of 2^31 bytes is one more than a vector may hold (a 64-bit one would
    fill 2 GB of cells there before its frame failed, which takes long)."""

    CASES = [(2147483647, 1, 3 << 29), (1, 2147483647, 3 << 29)]
    CASES_32_BITS = [(2147483647, 1, 7 << 29)]

    def test_status_2_and_the_screens_line(self):
        if SANITIZED:
            self.skipTest("AddressSanitizer cannot run under a limit on the address space")
        with open(BINARY, "rb") as f:
            elf_class = f.read(5)[4:]   # 1: 32-bit, 2: 64-bit
        for width, height, limit in self.CASES + (self.CASES_32_BITS if elf_class == b"\x01" else []):
            with self.subTest(width=width, height=height, limit_mb=limit >> 20):
                run = Run(harness.answers(width, height), project_logo(), address_space=limit)
                try:
                    status = run.finish(timeout=60)   # a program that fills its cells first takes long
                finally:
                    run.close()
                self.assertEqual(status, 2, harness.brief(run.err))
                self.assertEqual(bytes(run.err), b"Cannot allocate a screen of %d x %d characters.\n"
                                 % (width, height))
                self.assertTrue(run.out.endswith(FPS_PROMPT), harness.brief(run.out))


class LogoReport(unittest.TestCase):
    """A logo that cannot be read is reported before the banner, where a user
    looks first, with the directory it was looked for in; the frames then
    run as without a logo. Standard error shares standard output's pipe."""

    def test_unreadable_logo_is_told_above_the_banner(self):
        for logo, reason in [(None, "No such file or directory"), ("directory", "Is a directory")]:
            with self.subTest(logo=logo):
                answers, dialogue = preset(b"1")
                run = Run(answers, logo, merged=True)
                try:
                    line = (b"wideHRF.txt: %s; running without the logo (looked for in %s)\n"
                            % (reason.encode(), os.path.realpath(run.dir).encode()))
                    run.read_until(lambda: len(run.out) >= len(line), "the logo's line")
                    self.assertEqual(bytes(run.out[:len(line)]), line)
                    del run.out[:len(line)]
                    frames = read_frames(run, dialogue, 80, 25, 2)
                    expected = model.frames_with_logo_text(80, 25, b"", scroll_message(), 2)
                    self.assertEqual(frames, expected)
                    self.assertEqual(run.interrupt(), -signal.SIGINT)
                finally:
                    run.close()


class InputEndsOnALineOfItsOwn(unittest.TestCase):
    """Where standard output and standard error share a terminal, the line
    that tells of the ended input stands on a line of its own, not after
    the prompt."""

    def test_the_prompts_line_is_ended_first(self):
        for answers in [b"", b"5\n"]:
            with self.subTest(answers=answers):
                run = Run(answers, project_logo(), merged=True)
                try:
                    self.assertEqual(run.finish(), 1)
                finally:
                    run.close()
                self.assertTrue(run.out.endswith(b"?\nStandard input ended before the setup was complete.\n"),
                                bytes(run.out[-200:]))


class ScrollMessage(unittest.TestCase):
    """The scroll message the frames rely on: one line of characters that
    all have glyphs, 40 blanks in front and 28 behind, so that it enters
    from the right edge and pauses before it comes round again."""

    def test_message_form(self):
        message = scroll_message()
        self.assertTrue(message.startswith(b" " * 40) and message[40:41] != b" ")
        self.assertTrue(message.endswith(b" " * 28) and message[-29:-28] != b" ")
        self.assertTrue(all(32 <= b <= 121 for b in message),
                        sorted({chr(b) for b in message if not 32 <= b <= 121}))


def main(argv):
    global BINARY, SOURCE_DIR, SLEEP_TRAP
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        print("0 passed, 1 failed")
        return 2
    BINARY = os.path.abspath(argv[1])
    if len(argv) > 2:
        SOURCE_DIR = os.path.abspath(argv[2])
    if len(argv) > 3:
        SLEEP_TRAP = os.path.abspath(argv[3])
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    harness.report(unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
