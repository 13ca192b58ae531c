#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installed tree: what `make install` puts where, that the installed
launchers run the intro with its logo and module from any directory, and that
`make uninstall` takes away all of it.

The build is installed under a scratch DESTDIR, as the `vornelle` install
component, so that the manifest it writes (install_manifest_vornelle.txt) is
not the one of a real `make install` (install_manifest.txt) in the same build
directory.

Usage: test_install.py CMAKE BUILD_DIR SOURCE_DIR
It reports as harness.report does: a closing line "N passed, N failed, N
skipped", status 1 on any failure, 77 when nothing could be tested.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

CMAKE = BUILD_DIR = SOURCE_DIR = None   # from the command line
PREFIX = "/usr/local"
COMPONENT = "vornelle"

# 80 x 25 and a typed rate above one million: no wait between frames.
ANSWERS = harness.preset_answers(b"1", 1000001)
LAST_PROMPT = harness.FPS_PROMPT
FRAME_BYTES = 80 * 25
# The logo enters from beyond the right edge and stands whole on the screen
# from about frame 35 on.
FRAMES = 60
RUN_DEADLINE_S = 30
# The hicolor sizes of the desktop icon.
ICON_SIZES = ["48x48", "128x128"]


def read_dialogue_and_frames(file, frames, deadline_s):
    """What the intro writes on file up to its last question and frames
    frames of 80 x 25 after it; less when the output ends or deadline_s
    seconds pass first."""
    return harness.read_dialogue_and_frames(file, frames, FRAME_BYTES, deadline_s)


def frames_of(command, cwd, env=None):
    """Runs command in cwd with the answers on its input and returns its first
    FRAMES frames and its standard error; the program is killed after that."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=err)
        proc.stdin.write(ANSWERS)
        proc.stdin.close()
        try:
            out = read_dialogue_and_frames(proc.stdout.fileno(), FRAMES, RUN_DEADLINE_S)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()
        err.seek(0)
        errors = err.read().decode("latin-1")
    start = out.find(LAST_PROMPT)
    if start < 0:
        raise AssertionError(f"{command[0]} never asked for the frame rate; it wrote {out[:300]!r}, {errors!r}")
    body = out[start + len(LAST_PROMPT):]
    frames = [body[i * FRAME_BYTES:(i + 1) * FRAME_BYTES] for i in range(FRAMES)]
    if len(frames[-1]) != FRAME_BYTES:
        raise AssertionError(f"{command[0]} wrote {len(body)} bytes of frames, fewer than {FRAMES} frames")
    return frames, errors


def null_sound_env(scratch):
    """An environment without a sound server in which ALSA's default device
    is a null sink, so that the sound starts and the module is loaded
    wherever the test runs. Its home folder lies in scratch."""
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write("pcm.!default { type null }\n")
    return dict(os.environ, HOME=home, PULSE_SERVER="unix:" + os.path.join(scratch, "no-server"))


def logo_marks(logo):
    """The first 16 characters of the logo's longest run of non-blank ones:
    drawn without holes wherever the logo is drawn, and short enough to show
    whole on a screen even when the logo is wider than it."""
    runs = [run for line in logo.split(b"\n") for run in line.split(b" ") if run]
    return max(runs, key=len)[:16]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vornelle-install-")
        cls.stage = os.path.join(cls.scratch, "stage")
        cls.elsewhere = os.path.join(cls.scratch, "elsewhere")
        os.mkdir(cls.elsewhere)
        cls.env = dict(os.environ, DESTDIR=cls.stage)
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX, "--component", COMPONENT],
                       env=cls.env, check=True, stdout=subprocess.DEVNULL)
        cls.root = cls.stage + PREFIX
        with open(os.path.join(BUILD_DIR, f"install_manifest_{COMPONENT}.txt")) as manifest:
            cls.manifest = manifest.read().split()
        cls.music = os.path.exists(os.path.join(cls.root, "bin", "vornelle"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def installed(self, path):
        return os.path.join(self.root, path)

    def test_1_every_file_is_in_its_place_and_listed(self):
        expected = ["bin/vornelle-silent", "libexec/vornelle/vornelle-silent",
                    "share/vornelle/wideHRF.txt", "share/vornelle/zaruzeduro.xm",
                    "share/man/man6/vornelle.6", "share/man/man6/vornelle-silent.6",
                    "share/applications/vornelle.desktop"]
        expected += [f"share/icons/hicolor/{size}/apps/vornelle.png" for size in ICON_SIZES]
        if self.music:
            expected += ["bin/vornelle", "libexec/vornelle/vornelle"]
        self.assertEqual(sorted(self.manifest), sorted(f"{PREFIX}/{p}" for p in expected))
        for path in expected:
            if path.startswith("share/vornelle/"):
                with open(self.installed(path), "rb") as got, \
                        open(os.path.join(SOURCE_DIR, "data", os.path.basename(path)), "rb") as shipped:
                    self.assertEqual(got.read(), shipped.read(), path)
            elif path.startswith("share/"):
                self.assertTrue(os.path.isfile(self.installed(path)), path)
            else:
                self.assertTrue(os.access(self.installed(path), os.X_OK), path)
        found = sorted(os.path.relpath(os.path.join(d, f), self.root)
                       for d, _, files in os.walk(self.stage) for f in files)
        self.assertEqual(found, sorted(expected), "the install put files where it lists none")

    def test_2_the_silent_launcher_runs_the_intro_with_its_logo_from_anywhere(self):
        installed, _ = frames_of([self.installed("bin/vornelle-silent")], self.elsewhere)
        at_home, _ = frames_of([os.path.join(BUILD_DIR, "intro", "vornelle-silent")],
                               os.path.join(SOURCE_DIR, "data"))
        without_logo, _ = frames_of([self.installed("libexec/vornelle/vornelle-silent")], self.elsewhere)
        self.assertTrue(installed == at_home, "the installed intro draws other frames than the built one in data/")
        self.assertTrue(installed != without_logo, "the logo makes no difference to the frames")
        with open(os.path.join(SOURCE_DIR, "data", "wideHRF.txt"), "rb") as logo:
            mark = logo_marks(logo.read())
        self.assertTrue(any(mark in frame for frame in installed),
                        f"{mark!r} of the logo is in none of the frames")

    def test_3_the_music_launcher_finds_the_module_from_anywhere(self):
        if not self.music:
            self.skipTest("built without vornelle")
        env = null_sound_env(self.scratch)
        silent, _ = frames_of([self.installed("bin/vornelle-silent")], self.elsewhere)
        frames, errors = frames_of([self.installed("bin/vornelle")], self.elsewhere, env)
        self.assertEqual(errors, "")
        self.assertTrue(frames == silent, "vornelle draws other frames than vornelle-silent")
        _, errors = frames_of([self.installed("libexec/vornelle/vornelle")], self.elsewhere, env)
        self.assertIn("Could not load module", errors, "the module was found without the launcher")

    def test_4_uninstall_leaves_nothing_behind(self):
        subprocess.run([CMAKE, f"-DMANIFEST={BUILD_DIR}/install_manifest_{COMPONENT}.txt",
                        "-P", os.path.join(SOURCE_DIR, "tools", "build", "uninstall.cmake")],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        files = [os.path.join(d, f) for d, _, names in os.walk(self.stage) for f in names]
        self.assertEqual(files, [])
        # The install made the standard folders of the empty stage; they are
        # shared with other software and stay, empty. Vornelle's own go.
        folders = sorted(os.path.relpath(d, self.root) for d, _, _ in os.walk(self.root))
        shared = ["share/man", "share/man/man6", "share/applications", "share/icons", "share/icons/hicolor"]
        shared += [f"share/icons/hicolor/{size}{apps}" for size in ICON_SIZES for apps in ("", "/apps")]
        self.assertEqual(folders, sorted([".", "bin", "libexec", "share"] + shared))


if __name__ == "__main__":
    CMAKE, BUILD_DIR, SOURCE_DIR = sys.argv[1:4]
    harness.run_case(Installed)
