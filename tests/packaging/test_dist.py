#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The upstream tarball as a packager takes it: `packaging/make_dist.sh` (what
`make dist` runs) writes vornelle-VERSION.tar.gz with exactly the committed
files under vornelle-VERSION/, and the unpacked tarball alone builds and
passes all its tests as a Debian package build runs them.

That build is configured as debhelper 13 (Debian 12's) configures a CMake
project at compat level 13, with the packager's options that
docs/packaging.md gives for debian/rules: Debian's build flags (every
hardening feature) in the environment, CPPFLAGS folded into the compiler
flags, build type None, the games layout and the lean test tier; it is built,
tested and installed with the make commands debhelper runs, HOME in a folder
of its own. Without the test tools (the nocheck profile) it configures with
the doc's option for that.

Usage: test_dist.py SOURCE_DIR WORK_DIR VERSION
with tests/ on PYTHONPATH for the harness, as the build's test gives it; by
hand from the source tree: PYTHONPATH=tests tests/packaging/test_dist.py ...
WORK_DIR is emptied first. It reports as harness.report does: a closing line
"N passed, N failed, N skipped", status 1 on any failure, 77 when nothing
could be tested.
"""

import os
import re
import shlex
import shutil
import sys
import tarfile
import unittest

import harness
from release_support import JOBS, step

SOURCE_DIR = WORK_DIR = VERSION = None   # from the command line
# The lean tier: the GoogleTest programs, the frames end to end, the install.
LEAN_MUST_HOLD = ["end_to_end", "install"]
# What debhelper 13.11.4 passes to cmake before the packager's options at
# compat level 13 (Debian::Debhelper::Buildsystem::cmake), and the library
# folder of the host's multiarch triplet after them.
DEBHELPER_OPTIONS = ["-DCMAKE_INSTALL_PREFIX=/usr", "-DCMAKE_BUILD_TYPE=None", "-DCMAKE_INSTALL_SYSCONFDIR=/etc",
                     "-DCMAKE_INSTALL_LOCALSTATEDIR=/var", "-DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON",
                     "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON",
                     "-DFETCHCONTENT_FULLY_DISCONNECTED=ON", "-DCMAKE_INSTALL_RUNSTATEDIR=/run",
                     "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON", "-GUnix Makefiles", "-DCMAKE_VERBOSE_MAKEFILE=ON"]
# The variables that debhelper clears for the build at compat level 13.
DEBHELPER_CLEARS = ["XDG_CACHE_HOME", "XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                    "XDG_RUNTIME_DIR"]


def packager_options():
    """The cmake options docs/packaging.md gives for debian/rules: those of
    every build, and those added under the nocheck build profile."""
    with open(os.path.join(SOURCE_DIR, "docs", "packaging.md"), encoding="utf-8") as doc:
        text = doc.read()
    every = re.findall(r"(?m)^VORNELLE_CMAKE_OPTIONS = (.+)$", text)
    nocheck = re.findall(r"(?m)^  VORNELLE_CMAKE_OPTIONS \+= (.+)$", text)
    if len(every) != 1 or len(nocheck) != 1:
        raise AssertionError("docs/packaging.md does not give VORNELLE_CMAKE_OPTIONS once, with one nocheck line")
    return shlex.split(every[0]), shlex.split(nocheck[0])


DEBHELPER_ENVS = {}   # (source, home): the environment debhelper_env gave


def debhelper_env(source, home):
    """The environment of debhelper's build steps in source: Debian's build
    flags with every hardening feature (taken in source, whose path they map
    out of the objects) and CPPFLAGS in the compiler flags, as debhelper's
    cmake build system puts them, HOME in the folder home and no XDG
    folders. Asked of dpkg-buildflags once for each source and home (a dozen
    calls), a copy each time."""
    if (source, home) not in DEBHELPER_ENVS:
        env = {k: v for k, v in harness.env_outside_make().items() if k not in DEBHELPER_CLEARS}
        env["DEB_BUILD_MAINT_OPTIONS"] = "hardening=+all"
        for flag in step(["dpkg-buildflags", "--list"], env=env).split():
            env[flag] = step(["dpkg-buildflags", "--get", flag], cwd=source, env=env).strip()
        for flag in ("CFLAGS", "CXXFLAGS"):
            env[flag] += " " + env["CPPFLAGS"]
        os.makedirs(home, exist_ok=True)
        env["HOME"] = home
        DEBHELPER_ENVS[(source, home)] = env
    return dict(DEBHELPER_ENVS[(source, home)])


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

    def unpack(self):
        """The folder of the unpacked tarball (unpacked once)."""
        source = os.path.join(WORK_DIR, self.name)
        if not os.path.isdir(source):
            with tarfile.open(self.tarball) as tar:
                if hasattr(tarfile, "tar_filter"):
                    tar.extractall(WORK_DIR, filter="tar")
                else:
                    tar.extractall(WORK_DIR)
        return source

    def configure_as_debhelper(self, build, options):
        """Configures the unpacked tarball in build as debhelper does, with
        the packager's options; returns the environment of the build."""
        source = self.unpack()
        env = debhelper_env(source, os.path.join(WORK_DIR, "home"))
        multiarch = step(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], env=env).strip()
        os.makedirs(build)
        step(["cmake"] + DEBHELPER_OPTIONS + [f"-DCMAKE_INSTALL_LIBDIR=lib/{multiarch}"] + options
             + [os.path.relpath(source, build)], cwd=build, env=env)
        return env

    def test_2_configured_as_a_debian_package_build_it_builds_passes_every_test_and_installs(self):
        build = os.path.join(WORK_DIR, "obj")
        env = self.configure_as_debhelper(build, packager_options()[0])
        step(["make", "-j", JOBS, "VERBOSE=1"], cwd=build, env=env)
        # The GoogleTest cases are listed once their programs are built.
        listed = step(["ctest", "-N", "-L", "unit"], cwd=build, env=env)
        every = step(["ctest", "-N"], cwd=build, env=env)
        self.assertEqual(listed.split("\n")[-3:], every.split("\n")[-3:],
                         "the lean configuration has tests outside the unit tier")
        # The install test is handed the games layout's folders.
        install = step(["ctest", "-N", "-V", "-R", "^install$"], cwd=build, env=env)
        for folder in ("bin=/usr/games", "data=/usr/share/games/vornelle", "programs=/usr/libexec/vornelle"):
            self.assertIn(folder, install)
        out = step(["make", "-j", JOBS, "test", f"ARGS+=-j{JOBS}"], cwd=build,
                   env=dict(env, CTEST_OUTPUT_ON_FAILURE="1"))
        self.assertIn("100% tests passed", out)
        for name in LEAN_MUST_HOLD:
            self.assertRegex(out, rf"Test +#\d+: {name} \.+ +Passed")
        self.assertNotRegex(out, r"\*\*\*Skipped|Not Run", "a test was skipped in the package build")
        dynamic = step(["readelf", "-d", os.path.join(build, "intro", "vornelle-silent")])
        self.assertIn("BIND_NOW", dynamic, "Debian's linker flags did not reach the build")

        stage = os.path.join(WORK_DIR, "debian-tmp")
        step(["make", "-j1", "install", f"DESTDIR={stage}", "AM_UPDATE_INFO_DIR=no"], cwd=build, env=env)
        for path in ("usr/games/vornelle", "usr/games/vornelle-silent", "usr/share/games/vornelle/zaruzeduro.xm",
                     "usr/libexec/vornelle/vornelle", "usr/share/man/man6/vornelle.6"):
            self.assertTrue(os.path.isfile(os.path.join(stage, path)), path)
        self.assertEqual(os.readlink(os.path.join(stage, "usr/share/man/man6/vornelle-silent.6")), "vornelle.6")

    def test_3_without_the_test_tools_it_configures_with_the_nocheck_option(self):
        # GoogleTest and Python are Build-Depends only outside the nocheck
        # profile: CMake is told they cannot be found.
        every, nocheck = packager_options()
        self.configure_as_debhelper(os.path.join(WORK_DIR, "obj-nocheck"), every + nocheck + [
            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"])
        with self.assertRaises(AssertionError, msg="the build needs GoogleTest or Python without the nocheck option"):
            self.configure_as_debhelper(os.path.join(WORK_DIR, "obj-nocheck-missing"), every + [
                "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"])


if __name__ == "__main__":
    SOURCE_DIR, WORK_DIR, VERSION = sys.argv[1:4]
    if not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
        print("skipped: not a git checkout, and the tarball is made from the committed tree")
        sys.exit(harness.SKIPPED)
    harness.run_case(Tarball)
