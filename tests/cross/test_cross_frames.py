#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A cross build's vornelle-silent, run under its emulator, writes the same
bytes as the one built for this machine: the dialogue and the frames, for a
table of screens and logos, compared byte for byte.

Usage: test_cross_frames.py NATIVE_SILENT CROSS_SILENT [SOURCE_DIR]
with tests/ on PYTHONPATH for the harness, as the build's test gives it; by
hand from the source tree: PYTHONPATH=tests tests/cross/test_cross_frames.py ...

The emulator's words come from VORNELLE_EMULATOR, as in every run of the
harness; the native program is run without them. It reports as
harness.report does: a closing line "N passed, N failed, N skipped", status
1 on any failure, 77 when nothing could be tested.
"""

import os
import sys
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = CROSS = None   # from the command line
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))

# answers, width, height, logo ("project" or "crafted"), frames. The frame
# counts reach the message's first letters (frame 162 at 80 columns, 204 at
# 40 and 41, 228 at 13) and, at 80 x 25, the whole sway of the logo.
CASES = [
    ("preset_80x25", harness.preset_answers(b"1"), 80, 25, "project", 400),
    ("preset_40x24", harness.preset_answers(b"4"), 40, 24, "project", 220),
    ("typed_41x13", harness.answers(41, 13), 41, 13, "crafted", 260),
    ("typed_13x41", harness.answers(13, 41), 13, 41, "crafted", 240),
    ("typed_1x1", harness.answers(1, 1), 1, 1, "crafted", 50),
    ("typed_300x90", harness.answers(300, 90), 300, 90, "project", 30),
]


def output_of(binary, emulator, answers, logo, width, height, frames):
    """Standard output of binary up to the end of frame `frames`, and its
    standard error at that moment, run in a scratch directory holding logo."""
    with harness.ScratchDir("vornelle-cross-") as scratch:
        with open(os.path.join(scratch, "wideHRF.txt"), "wb") as f:
            f.write(logo)
        with harness.Run(binary, scratch, answers, emulator=emulator) as run:
            run.read_frames(frames, width * height)
            end = run.dialogue_end() + frames * width * height
            return bytes(run.out[:end]), bytes(run.err)


class SameBytes(unittest.TestCase):
    """Each case's dialogue and frames are the same bytes from both builds."""


def _case(name, answers, width, height, logo_kind, frames):
    def test(self):
        logo = harness.project_logo(SOURCE_DIR) if logo_kind == "project" else harness.CRAFTED_LOGO
        native, native_err = output_of(NATIVE, (), answers, logo, width, height, frames)
        cross, cross_err = output_of(CROSS, None, answers, logo, width, height, frames)
        self.assertEqual((native_err, cross_err), (b"", b""))
        self.assertEqual(len(cross), len(native))
        if cross != native:
            start = len(native) - frames * width * height
            first = next(i for i in range(len(native)) if native[i] != cross[i])
            if first < start:
                self.fail(f"the dialogue differs at byte {first}: {native[first:first + 80]!r} "
                          f"against {cross[first:first + 80]!r}")
            n = (first - start) // (width * height)
            frame = slice(start + n * width * height, start + (n + 1) * width * height)
            self.fail(f"{name}: " + harness.describe_mismatch(n, native[frame], cross[frame]))
    test.__name__ = f"test_{name}"
    test.__doc__ = f"{width}x{height}, {logo_kind} logo, {frames} frames"
    return test


for _c in CASES:
    setattr(SameBytes, f"test_{_c[0]}", _case(*_c))


def main(argv):
    global NATIVE, CROSS, SOURCE_DIR
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        print("0 passed, 1 failed")
        return 2
    NATIVE, CROSS = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    if len(argv) > 3:
        SOURCE_DIR = os.path.abspath(argv[3])
    if not harness.EMULATOR:
        print("VORNELLE_EMULATOR is not set: no cross build to compare")
        print("0 passed, 0 failed, 1 skipped")
        return harness.SKIPPED
    harness.run_case(SameBytes)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
