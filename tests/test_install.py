#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installed tree: what `make install` puts where, that the installed
launchers run the intro with its logo and module from any directory, and that
`make uninstall` takes away all of it.

The build is installed under a scratch DESTDIR with the prefix and the folders
it was configured with (Debian's games layout moves the launchers and the
data), as the `vornelle` install component, so that the manifest it writes
(install_manifest_vornelle.txt) is not the one of a real `make install`
(install_manifest.txt) in the same build directory.

Usage: test_install.py CMAKE BUILD_DIR SOURCE_DIR bin=DIR programs=DIR data=DIR man=DIR dataroot=DIR
Each DIR is the absolute install folder the build was configured with: the
launchers, the programs, the logo and module, the manual pages (the folder
that holds man6) and the root of the desktop entry and icons. It reports as
harness.report does: a closing line "N passed, N failed, N skipped", status 1
on any failure, 77 when nothing could be tested.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

CMAKE = BUILD_DIR = SOURCE_DIR = None   # from the command line
FOLDERS = {}                            # bin, programs, data, man, dataroot: absolute, from the command line
COMPONENT = "vornelle"


def menu_files(root):
    """Where the desktop entry, each icon that packaging/icons ships (the PNG
    of each size, the SVG of scalable/) and the AppStream metadata go under
    the data root root."""
    icons = os.path.join(SOURCE_DIR, "packaging", "icons")
    shipped = [(size, name) for size in os.listdir(icons) for name in os.listdir(os.path.join(icons, size))
               if name.endswith(".svg" if size == "scalable" else ".png")]
    return ([f"{root}/applications/vornelle.desktop"]
            + [f"{root}/icons/hicolor/{size}/apps/{name}" for size, name in shipped]
            + [f"{root}/metainfo/{name}" for name in os.listdir(os.path.join(SOURCE_DIR, "packaging"))
               if name.endswith(".metainfo.xml")])


def expected_files(music):
    """The absolute paths the install puts files at, by kind: launchers and
    programs (run), data (copies of data/), pages, and the rest (menus)."""
    bin_, programs, data, man, root = (FOLDERS[k] for k in ("bin", "programs", "data", "man", "dataroot"))
    names = ["vornelle-silent"] + (["vornelle"] if music else [])
    return {"run": [f"{bin_}/{n}" for n in names] + [f"{programs}/{n}" for n in names],
            "data": [f"{data}/wideHRF.txt", f"{data}/zaruzeduro.xm"],
            "pages": [f"{man}/man6/vornelle.6", f"{man}/man6/vornelle-silent.6"],
            "menus": menu_files(root)}


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vornelle-install-")
        cls.stage = os.path.join(cls.scratch, "stage")
        cls.elsewhere = os.path.join(cls.scratch, "elsewhere")
        os.mkdir(cls.elsewhere)
        cls.env = dict(os.environ, DESTDIR=cls.stage)
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--component", COMPONENT],
                       env=cls.env, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(BUILD_DIR, f"install_manifest_{COMPONENT}.txt")) as manifest:
            cls.manifest = manifest.read().split()
        # Whether vornelle should be there is the build's answer, not the install's.
        cls.music = os.path.exists(os.path.join(BUILD_DIR, "music", "vornelle"))
        cls.files = expected_files(cls.music)
        cls.every = sorted(path for kind in cls.files.values() for path in kind)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def staged(self, path):
        return self.stage + path

    def staged_tree(self):
        """The absolute paths of the files and of the folders under the stage."""
        files, folders = [], []
        for d, _, names in os.walk(self.stage):
            folder = os.path.normpath("/" + os.path.relpath(d, self.stage))
            folders.append(folder)
            files += [os.path.join(folder, name) for name in names]
        return sorted(files), sorted(folders)

    def test_1_every_file_is_in_its_place_and_listed(self):
        self.assertEqual(sorted(self.manifest), self.every)
        self.assertEqual(self.staged_tree()[0], self.every, "the install put files where it lists none")
        for path in self.files["run"]:
            self.assertTrue(os.access(self.staged(path), os.X_OK), path)
        for path in self.files["data"]:
            with open(self.staged(path), "rb") as got, \
                    open(os.path.join(SOURCE_DIR, "data", os.path.basename(path)), "rb") as shipped:
                self.assertEqual(got.read(), shipped.read(), path)
        for path in self.files["menus"]:
            self.assertTrue(os.path.isfile(self.staged(path)), path)
        page, alias = self.files["pages"]
        with open(self.staged(page), "rb") as got, \
                open(os.path.join(SOURCE_DIR, "man", "man6", "vornelle.6"), "rb") as shipped:
            self.assertEqual(got.read(), shipped.read(), page)
        # The second program's page is a symbolic link beside the page, as
        # Debian installs a page's other names.
        self.assertTrue(os.path.islink(self.staged(alias)), f"{alias} is not a symbolic link")
        self.assertEqual(os.readlink(self.staged(alias)), "vornelle.6")

    def test_2_the_silent_launcher_runs_the_intro_with_its_logo_from_anywhere(self):
        launcher = self.staged(os.path.join(FOLDERS["bin"], "vornelle-silent"))
        program = self.staged(os.path.join(FOLDERS["programs"], "vornelle-silent"))
        installed, _ = harness.frames_of([launcher], self.elsewhere)
        at_home, _ = harness.frames_of([os.path.join(BUILD_DIR, "intro", "vornelle-silent")],
                                       os.path.join(SOURCE_DIR, "data"))
        without_logo, _ = harness.frames_of([program], self.elsewhere)
        self.assertTrue(installed == at_home, "the installed intro draws other frames than the built one in data/")
        self.assertTrue(installed != without_logo, "the logo makes no difference to the frames")
        with open(os.path.join(SOURCE_DIR, "data", "wideHRF.txt"), "rb") as logo:
            mark = harness.logo_marks(logo.read())
        self.assertTrue(any(mark in frame for frame in installed),
                        f"{mark!r} of the logo is in none of the frames")

    def test_3_the_music_launcher_finds_the_module_from_anywhere(self):
        if not self.music:
            self.skipTest("built without vornelle")
        env = harness.null_sound_env(self.scratch)
        silent, _ = harness.frames_of([self.staged(os.path.join(FOLDERS["bin"], "vornelle-silent"))], self.elsewhere)
        frames, errors = harness.frames_of([self.staged(os.path.join(FOLDERS["bin"], "vornelle"))],
                                           self.elsewhere, env)
        self.assertEqual(errors, "")
        self.assertTrue(frames == silent, "vornelle draws other frames than vornelle-silent")
        _, errors = harness.frames_of([self.staged(os.path.join(FOLDERS["programs"], "vornelle"))],
                                      self.elsewhere, env)
        self.assertIn("Could not load module", errors, "the module was found without the launcher")

    def test_4_uninstall_leaves_nothing_behind(self):
        subprocess.run([CMAKE, f"-DMANIFEST={BUILD_DIR}/install_manifest_{COMPONENT}.txt",
                        "-P", os.path.join(SOURCE_DIR, "tools", "build", "uninstall.cmake")],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        files, folders = self.staged_tree()
        self.assertEqual(files, [])
        # The install made the folders above its files in the empty stage;
        # those are shared with other software and stay, empty. Vornelle's
        # own, the programs' and the data's, go.
        above = {"/"}
        for path in self.every:
            folder = os.path.dirname(path)
            while folder != "/":
                above.add(folder)
                folder = os.path.dirname(folder)
        self.assertEqual(folders, sorted(above - {FOLDERS["programs"], FOLDERS["data"]}))


if __name__ == "__main__":
    CMAKE, BUILD_DIR, SOURCE_DIR = sys.argv[1:4]
    FOLDERS.update(arg.split("=", 1) for arg in sys.argv[4:])
    if sorted(FOLDERS) != ["bin", "data", "dataroot", "man", "programs"]:
        sys.exit(__doc__)
    harness.run_case(Installed)
