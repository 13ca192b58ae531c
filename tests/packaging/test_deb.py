#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package as `make deb` builds it (packaging/make_deb.sh): lintian
finds nothing to say, its fields and files are those of the games layout,
and installed with dpkg into a scratch root with a database of its own, its
launchers run the intro from an empty folder, vornelle finds its module, and
a purge leaves no file of the package behind. Built a second time, from
another folder with another umask, time zone and locale, it is the same bytes,
every time stamp the last commit's. Nothing is installed on the machine that
runs the test.

Usage: test_deb.py SOURCE_DIR WORK_DIR VERSION
with tests/ on PYTHONPATH for the harness, as the build's test gives it; by
hand from the source tree: PYTHONPATH=tests tests/packaging/test_deb.py ...
WORK_DIR is emptied first. It reports as harness.report does: a closing line
"N passed, N failed, N skipped", status 1 on any failure, 77 when nothing
could be tested.
"""

import filecmp
import gzip
import io
import os
import re
import shutil
import sys
import tarfile
import unittest

import harness
from release_support import JOBS, ar_members, deb_differences, step, tar_entries, unpacked

SOURCE_DIR = WORK_DIR = VERSION = MAKE_DEB = None   # from the command line
LAUNCHERS = ["usr/games/vornelle", "usr/games/vornelle-silent"]
PROGRAMS = ["usr/libexec/vornelle/vornelle", "usr/libexec/vornelle/vornelle-silent"]
DATA = ["usr/share/games/vornelle/wideHRF.txt", "usr/share/games/vornelle/zaruzeduro.xm"]
DOCS = ["usr/share/doc/vornelle/copyright", "usr/share/doc/vornelle/changelog.gz",
        "usr/share/man/man6/vornelle.6.gz", "usr/share/man/man6/vornelle-silent.6.gz"]
DESKTOP = ["usr/share/applications/vornelle.desktop", "usr/share/icons/hicolor/48x48/apps/vornelle.png",
           "usr/share/icons/hicolor/128x128/apps/vornelle.png", "usr/share/icons/hicolor/scalable/apps/vornelle.svg",
           "usr/share/metainfo/io.github.vornelle.vornelle.metainfo.xml", "usr/share/lintian/overrides/vornelle"]


def source_state():
    """The commit and the uncommitted changes of the source tree, which the
    package is built from; None outside a git checkout."""
    if not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
        return None
    return [step(["git", "-C", SOURCE_DIR] + command) for command in (["rev-parse", "HEAD"], ["diff", "HEAD"])]


def write_ar(path, members):
    """Writes members, (name, header fields from the time stamp to the mode,
    data) as ar_members gives them, as an ar archive at path."""
    with open(path, "wb") as archive:
        archive.write(b"!<arch>\n")
        for name, fields, data in members:
            archive.write(name.encode().ljust(16) + fields + str(len(data)).encode().ljust(10) + b"`\n" + data)
            archive.write(b"\n" * (len(data) % 2))


def host_has_package():
    out = step(["dpkg-query", "-W", "-f", "${Status}", "vornelle"], check=False)
    return "ok installed" in out or "config-files" in out


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        os.makedirs(WORK_DIR)
        cls.host_had_it = host_has_package()
        cls.source_state = source_state()
        # The script's own choice of time stamps is what is tested.
        cls.env = {k: v for k, v in harness.env_outside_make().items() if k != "SOURCE_DATE_EPOCH"}
        out = step(["sh", MAKE_DEB, os.path.join(WORK_DIR, "build"), JOBS], env=cls.env)
        cls.deb = out.strip().split("\n")[-1]
        cls.files = sorted(line.split(None, 5)[5].lstrip("./").split(" -> ")[0]
                           for line in step(["dpkg-deb", "-c", cls.deb]).strip().split("\n")
                           if not line.startswith("d"))

    def test_1_lintian_has_nothing_to_say(self):
        out = step(["lintian", "-I", "-E", "--pedantic", self.deb])
        tags = [line for line in out.split("\n") if re.match(r"[EWIPX]: ", line)]
        self.assertEqual(tags, [])

    def test_2_fields_for_apt_show(self):
        def field(name):
            return step(["dpkg-deb", "-f", self.deb, name]).strip()
        self.assertEqual(field("Package"), "vornelle")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Section"), "games")
        depends = field("Depends")
        self.assertRegex(depends, r"(^|, )libmikmod3 \(>= [0-9.]+\)")
        self.assertRegex(depends, r"(^|, )libc6 \(>= [0-9.]+\)")
        description = field("Description").split("\n")
        self.assertLess(len(description[0]), 80)
        self.assertGreaterEqual(len(description), 4, "the description has no paragraph under its synopsis")
        self.assertIn("vornelle-silent", " ".join(description))

    def test_3_the_games_layout_and_nothing_else(self):
        self.assertEqual(self.files, sorted(LAUNCHERS + PROGRAMS + DATA + DOCS + DESKTOP))
        scratch = os.path.join(WORK_DIR, "unpacked")
        step(["dpkg-deb", "-x", self.deb, scratch])
        for program in PROGRAMS:
            self.assertIn(", stripped", step(["file", os.path.join(scratch, program)]), program)
            dynamic = step(["readelf", "-d", os.path.join(scratch, program)])
            self.assertIn("BIND_NOW", dynamic, f"{program} is not linked with Debian's hardening flags")
        # The second program's page is a link to the first's, as dh_installman makes it.
        self.assertEqual(os.readlink(os.path.join(scratch, "usr/share/man/man6/vornelle-silent.6.gz")),
                         "vornelle.6.gz")
        copyright_text = open(os.path.join(scratch, "usr/share/doc/vornelle/copyright")).read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))

    def test_4_installed_in_a_scratch_root_it_runs_and_purges_without_a_trace(self):
        if os.geteuid() != 0:
            self.skipTest("dpkg installs files owned by root only when run as root")
        root = os.path.join(WORK_DIR, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        open(os.path.join(admin, "status"), "w").close()
        # The machine's dpkg configuration may leave out documentation (as
        # container images do); every file of the package is wanted here.
        dpkg = ["dpkg", f"--root={root}", f"--log={os.path.join(WORK_DIR, 'dpkg.log')}", "--path-include=*"]
        step(dpkg + ["--force-depends", "--install", self.deb])
        self.assertIn("ii  vornelle", step(dpkg + ["-l", "vornelle"]))
        for path in self.files:
            self.assertTrue(os.path.lexists(os.path.join(root, path)), path)

        empty = os.path.join(WORK_DIR, "empty")
        os.mkdir(empty)
        frames, errors = harness.frames_of([os.path.join(root, LAUNCHERS[1])], empty)
        with open(os.path.join(SOURCE_DIR, "data", "wideHRF.txt"), "rb") as logo:
            mark = harness.logo_marks(logo.read())
        self.assertTrue(any(mark in frame for frame in frames), f"{mark!r} of the logo is in none of the frames")
        self.assertEqual(errors, "")
        music_frames, errors = harness.frames_of([os.path.join(root, LAUNCHERS[0])], empty,
                                                 harness.null_sound_env(WORK_DIR))
        self.assertEqual(errors, "", "vornelle did not find its module or its sound")
        self.assertTrue(music_frames == frames, "vornelle draws other frames than vornelle-silent")
        self.assertEqual(os.listdir(empty), [], "the intro left a file in the folder it was started from")

        step(dpkg + ["--purge", "vornelle"])
        left = [path for path in self.files if os.path.lexists(os.path.join(root, path))]
        self.assertEqual(left, [])
        # Only dpkg's own database remains in the scratch root.
        others = [os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names]
        self.assertEqual([p for p in others if not p.startswith("var/lib/dpkg/")], [])
        self.assertFalse(os.path.exists(os.path.join(root, "usr")), "the purge left folders of the package")
        self.assertEqual(host_has_package(), self.host_had_it, "the test changed the machine's packages")

    def test_5_built_again_elsewhere_it_is_the_same_bytes(self):
        # Another build folder and working directory, group-writable files,
        # another time zone and locale, and a minute later.
        elsewhere = os.path.join(WORK_DIR, "elsewhere", "deeper")
        os.makedirs(elsewhere)
        env = dict(self.env, TZ="Pacific/Chatham", LC_ALL="C.UTF-8")
        out = step(["sh", "-c", 'umask 002 && exec sh "$0" "$@"', MAKE_DEB, os.path.join(elsewhere, "build"), JOBS],
                   cwd=elsewhere, env=env)
        again = out.strip().split("\n")[-1]
        if source_state() != self.source_state:
            self.skipTest("the source tree changed while the two packages were built")
        self.assertTrue(filecmp.cmp(self.deb, again, shallow=False),
                        "the packages differ:\n" + "\n".join(deb_differences(self.deb, again)))
        if self.source_state is None:
            return
        commit_time = int(step(["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"]))
        stamps = set()
        for name, header, data in ar_members(self.deb):
            stamps.add(int(header[:12]))
            if ".tar" in name:
                stamps |= {fields[6] for fields in tar_entries(unpacked(name, data)).values()}
        self.assertEqual(stamps, {commit_time}, "time stamps other than the last commit's")

    def test_6_a_difference_is_named_by_member_file_and_field(self):
        # A copy of the package with a later debian-binary member and a
        # later time stamp on one launcher in the data archive.
        members = ar_members(self.deb)
        changed = []
        for name, fields, data in members:
            if name == "debian-binary":
                fields = str(int(fields[:12]) + 1).encode().ljust(12) + fields[12:]
            elif name.startswith("data.tar"):
                self.assertEqual(name, "data.tar.gz", "the package's data archive is no longer gzipped")
                out = io.BytesIO()
                with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data))) as tar, \
                        tarfile.open(fileobj=out, mode="w", format=tar.format) as copy:
                    for entry in tar.getmembers():
                        if entry.name.endswith(LAUNCHERS[0]):
                            entry.mtime += 1
                        copy.addfile(entry, tar.extractfile(entry) if entry.isfile() else None)
                data = gzip.compress(out.getvalue(), mtime=0)
            changed.append((name, fields, data))
        copy_path = os.path.join(WORK_DIR, "changed.deb")
        write_ar(copy_path, changed)
        found = deb_differences(self.deb, copy_path)
        self.assertEqual(len(found), 2, found)
        self.assertTrue(found[0].startswith("debian-binary: ar header"), found)
        self.assertRegex(found[1], rf"^data\.tar\.gz \S*{LAUNCHERS[0]}: time (\d+) against (\d+)$")
        self.assertEqual(deb_differences(self.deb, self.deb), [])


if __name__ == "__main__":
    SOURCE_DIR, WORK_DIR, VERSION = sys.argv[1:4]
    MAKE_DEB = os.path.join(SOURCE_DIR, "packaging", "make_deb.sh")
    harness.run_case(Package)
