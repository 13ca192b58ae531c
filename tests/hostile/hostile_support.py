# SPDX-License-Identifier: MIT
"""Shared pieces of the hostile-input tests: their command line, a private
sound server, and the frames that a run should show. Running the programs and
the dialogue's text come from tests/harness.py, re-exported here.

Every test script takes the same command line:

  SCRIPT --silent PATH [--music PATH] --source DIR [--sanitized]

with tests/ and tests/music/ on PYTHONPATH for the harness, the frame model
and the sound server, as the build's tests give them; by hand from the source
tree: PYTHONPATH=tests:tests/music tests/hostile/SCRIPT ...

--music is left out when vornelle is not built; --sanitized says that the
programs carry AddressSanitizer, which turns an allocation failure into a
report of its own. The scripts report as harness.report does (status 1 on
any failure, 77 when nothing could be tested).
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

import harness
import reference_frames
import sound_check
from harness import (  # noqa: F401  (re-exported for the hostile scripts)
    CTRL_C_LINE, EXIT_TIMEOUT_S, FPS_MENU, FPS_PROMPT, HEIGHT_PROMPT, INPUT_ENDED, INPUT_UNREADABLE,
    NO_PAUSE, SCREEN_MENU, WIDTH_PROMPT, Run, answers, brief, only_dialogue, proc_status)

HERE = os.path.dirname(os.path.abspath(__file__))

SILENT = None
MUSIC = None
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
SANITIZED = False


SOUND = None   # the private sound server while a test module runs, when vornelle is tested


def start_sound():
    """Reads the arguments and, when vornelle is tested, starts the sound server: a setUpModule."""
    global SOUND
    parse_args()
    if MUSIC:
        SOUND = SoundServer().__enter__()


def stop_sound():
    """Stops the sound server that start_sound started: a tearDownModule."""
    global SOUND
    if SOUND:
        SOUND.__exit__()
        SOUND = None


def parse_args():
    global SILENT, MUSIC, SOURCE_DIR, SANITIZED
    parser = argparse.ArgumentParser()
    parser.add_argument("--silent", required=True)
    parser.add_argument("--music")
    parser.add_argument("--source", default=SOURCE_DIR)
    parser.add_argument("--sanitized", action="store_true")
    args, rest = parser.parse_known_args()
    SILENT = os.path.abspath(args.silent)
    MUSIC = os.path.abspath(args.music) if args.music else None
    SOURCE_DIR = os.path.abspath(args.source)
    SANITIZED = args.sanitized
    return [sys.argv[0]] + rest


def programs():
    """(name, path) of every program built."""
    found = [("vornelle-silent", SILENT)]
    if MUSIC:
        found.append(("vornelle", MUSIC))
    return found


class ScratchDir(harness.ScratchDir):
    """A scratch directory of the hostile tests."""

    def __init__(self):
        super().__init__("vornelle-hostile-")


def stderr_lines(run):
    return bytes(run.err).decode("latin-1").splitlines()


# --- a private sound server ---------------------------------------------------

class SoundServer:
    """The music tests' private PulseAudio server with a null sink
    (tests/music/sound_check.py), in a scratch directory of its own. env()
    gives the environment that sends libmikmod's output there; no_sound_env()
    one in which no sound server can be reached. A missing pulseaudio fails
    the tests that need it."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="vornelle-sound-")
        self.server = sound_check.PulseServer(self.dir)
        try:
            self.server.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def env(self):
        return self.server.client_env()

    @staticmethod
    def no_sound_env(home):
        env = dict(os.environ)
        env["PULSE_SERVER"] = "unix:/nonexistent/vornelle-no-sound"
        env["HOME"] = home
        return env

    def __exit__(self, *exc):
        self.server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


# --- the frames a run should show -----------------------------------------------

class PlacedLogo:
    """The logo as the scene places it: the bytes before the first NUL, centred
    by the widest newline-ended line, a third down less half the line count,
    swayed by the sway table. Only rows on the canvas are drawn, so a logo of
    many megabytes costs no more than a small one."""

    def __init__(self, model, text, width, height):
        self.model = model
        lines = text.split(b"\0", 1)[0].split(b"\n")
        widest = max((len(line) for line in lines[:-1]), default=0)
        self.lines = lines
        self.x = model.cdiv(width, 2) - model.cdiv(widest, 2)
        self.y = model.cdiv(height, 3) - model.cdiv(len(lines), 2)

    def draw(self, canvas, n):
        x = self.x + self.model.SWAY[n % len(self.model.SWAY)]
        for row in range(canvas.height):
            index = row - self.y
            if 0 <= index < len(self.lines):
                visible = max(0, canvas.width - x)
                canvas.draw_text_transparent(x, row, self.lines[index][:visible])


class ExpectedFrames:
    """Frames of the whole intro for a logo text, from the project's frame
    model with the logo placed as above."""

    def __init__(self):
        self.model = reference_frames
        self.message = self.model.scroll_message_from_source(
            os.path.join(SOURCE_DIR, "intro", "scroll_message.cpp"))
        if isinstance(self.message, str):
            self.message = self.message.encode("latin-1")

    def frame(self, width, height, logo_text, n):
        logo = PlacedLogo(self.model, logo_text, width, height)
        return self.model.render(width, height, logo, self.message, n).frame_bytes()

    def sway_positions(self):
        """Frames whose sway is the largest, none, and the smallest."""
        sway = self.model.SWAY
        return [sway.index(max(sway)), sway.index(0), sway.index(min(sway))]


# --- running a test script ------------------------------------------------------

def main():
    argv = parse_args()
    harness.report(unittest.main(argv=argv, exit=False, verbosity=2).result)


def fail_with_output(test, run, what):
    test.fail(f"{what}; status {run.proc.returncode}, stderr {bytes(run.err[:1000])!r}, "
              f"stdout ends {bytes(run.out[-300:])!r}")


MODULE_FILE = "zaruzeduro.xm"
LOGO_FILE = "wideHRF.txt"
LOAD_FAILED = re.compile(r"^Could not load module, reason: \S.*$")
SOUND_INIT_FAILED = re.compile(r"^(Could not initialize sound|Reason: \S.*)$")
