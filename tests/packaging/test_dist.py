#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The upstream tarball as a packager takes it: `packaging/make_dist.sh` (what
`make dist` runs) writes vornelle-VERSION.tar.gz with exactly the committed
files under vornelle-VERSION/, and the unpacked tarball alone configures with
the lean test tier, builds and passes it.

The build is configured as Debian's debhelper configures it: no build type of
the project's own and the distribution's optimisation in the flags.

Usage: test_dist.py SOURCE_DIR WORK_DIR VERSION
WORK_DIR is emptied first. It reports as harness.report does: a closing line
"N passed, N failed, N skipped", status 1 on any failure, 77 when nothing
could be tested.
"""

import os
import shutil
import sys
import tarfile
import unittest

from release_support import JOBS, step

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

SOURCE_DIR = WORK_DIR = VERSION = None   # from the command line
# The lean tier: the GoogleTest programs, the frames end to end, the install.
LEAN_MUST_HOLD = ["end_to_end", "install"]


class Tarball(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        os.makedirs(WORK_DIR)
        out = step(["sh", os.path.join(SOURCE_DIR, "packaging", "make_dist.sh"), WORK_DIR])
        cls.tarball = out.strip().split("\n")[-1]
        cls.name = f"vornelle-{VERSION}"

    def test_1_the_tarball_holds_exactly_the_committed_tree(self):
        self.assertEqual(self.tarball, os.path.join(os.path.realpath(WORK_DIR), f"{self.name}.tar.gz"))
        committed = step(["git", "-C", SOURCE_DIR, "ls-tree", "-r", "--name-only", "HEAD"]).split()
        with tarfile.open(self.tarball) as tar:
            files = [m.name for m in tar.getmembers() if not m.isdir() and m.name != "pax_global_header"]
        self.assertEqual(sorted(files), sorted(f"{self.name}/{path}" for path in committed))

    def test_2_the_unpacked_tarball_builds_and_passes_the_lean_tests(self):
        with tarfile.open(self.tarball) as tar:
            if hasattr(tarfile, "tar_filter"):
                tar.extractall(WORK_DIR, filter="tar")
            else:
                tar.extractall(WORK_DIR)
        source = os.path.join(WORK_DIR, self.name)
        build = os.path.join(WORK_DIR, "build")
        step(["cmake", "-S", source, "-B", build, "--log-level=WARNING", "-DCMAKE_BUILD_TYPE=None",
              "-DCMAKE_CXX_FLAGS=-O2", "-DVORNELLE_LEAN_TESTS=ON"])
        step(["cmake", "--build", build, "-j", JOBS])
        # The GoogleTest cases are listed once their programs are built.
        listed = step(["ctest", "--test-dir", build, "-N", "-L", "unit"])
        every = step(["ctest", "--test-dir", build, "-N"])
        self.assertEqual(listed.split("\n")[-3:], every.split("\n")[-3:],
                         "the lean configuration has tests outside the unit tier")
        out = step(["ctest", "--test-dir", build, "-L", "unit", "-j", JOBS, "--output-on-failure"])
        self.assertIn("100% tests passed", out)
        for name in LEAN_MUST_HOLD:
            self.assertRegex(out, rf"Test +#\d+: {name} \.+ +Passed")


if __name__ == "__main__":
    SOURCE_DIR, WORK_DIR, VERSION = sys.argv[1:4]
    if not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
        print("skipped: not a git checkout, and the tarball is made from the committed tree")
        sys.exit(harness.SKIPPED)
    harness.run_case(Tarball)
