#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The files a release ships beside the programs: the manual pages render
without a warning and name every message the README lists; the desktop entry
is valid and starts the intro in a terminal; the icons are PNGs of their
folder's size; NEWS.md's newest entry is this version; and every source,
script and build file carries its licence line.

Usage: test_release_files.py SOURCE_DIR VERSION
It reports as harness.report does: a closing line "N passed, N failed, N
skipped", status 1 on any failure, 77 when nothing could be tested.
"""

import os
import re
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

SOURCE_DIR = VERSION = None   # from the command line
PAGES = ["vornelle.6", "vornelle-silent.6"]
# The folder man(1) searches, relative to which ".so" names the page it includes.
MAN_DIR = "man"
LICENCE_LINE = "SPDX-License-Identifier: MIT"


def run(command, cwd=None, check=True, env=None):
    """(standard output, standard error) of command, which must succeed when
    check is true."""
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, env=env)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed with {done.returncode}: {done.stderr}")
    return done.stdout, done.stderr


def rendered(page):
    """The page as plain text on one long line per paragraph, unhyphenated."""
    out, _ = run(["groff", "-man", "-Tascii", "-rLL=300n", "-rHY=0", "-P-cbou",
                  os.path.join("man6", page)], cwd=os.path.join(SOURCE_DIR, MAN_DIR))
    return re.sub(r"[ \t]+", " ", out)


def readme_messages():
    """Every line the README says the programs may write: the rows of its
    table of lines, and the two lines of a failed sound start."""
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    table = text[text.index("| line | what it means |"):]
    table = table[:table.index("\n\n")]
    messages = re.findall(r"^\| `([^`]+)` \|", table, re.M)
    sound = re.search(r"```text\n(.*?)```", text, re.S).group(1)
    return messages + sound.strip().split("\n")


def message_pattern(message):
    """A pattern of message in which its upper-case placeholders (REASON, DIR,
    W, H) and libmikmod's reason stand for any text."""
    parts = re.split(r"\b(?:[A-Z]+|Could not open sound device)\b", message)
    return ".+?".join(re.escape(part) for part in parts)


class ManualPages(unittest.TestCase):
    def test_both_formatters_render_the_pages_without_a_warning(self):
        for page in PAGES:
            _, errors = run(["groff", "-man", "-ww", "-z", os.path.join("man6", page)],
                            cwd=os.path.join(SOURCE_DIR, MAN_DIR))
            self.assertEqual(errors, "", page)
        out, errors = run(["mandoc", "-Tlint", os.path.join("man6", "vornelle.6")],
                          cwd=os.path.join(SOURCE_DIR, MAN_DIR))
        self.assertEqual(out + errors, "")

    def test_the_silent_page_is_the_main_page(self):
        # mandoc's only remark on the link is its general advice against .so
        # (a warning, with its exit status).
        out, errors = run(["mandoc", "-Tlint", os.path.join("man6", "vornelle-silent.6")],
                          cwd=os.path.join(SOURCE_DIR, MAN_DIR), check=False)
        remarks = [line for line in (out + errors).split("\n") if line and ".so is fragile" not in line]
        self.assertEqual(remarks, [])
        self.assertEqual(rendered("vornelle-silent.6"), rendered("vornelle.6"))

    def test_every_message_of_the_readme_is_in_the_page(self):
        page = " ".join(rendered("vornelle.6").split())
        messages = readme_messages()
        self.assertGreaterEqual(len(messages), 7, messages)
        for message in messages:
            self.assertTrue(re.search(message_pattern(message), page), f"{message!r} is not in the page")

    def test_the_page_has_its_sections_and_the_exit_statuses(self):
        page = rendered("vornelle.6")
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "DIAGNOSTICS",
                        "EXIT STATUS", "FILES", "SEE ALSO"]:
            self.assertRegex(page, rf"(?m)^{heading}$")
        statuses = page[page.index("\nEXIT STATUS\n"):page.index("\nFILES\n")]
        self.assertEqual(re.findall(r"(?m)^ +([0-9]+) +[a-z]", statuses), ["1", "2", "3"])


class Desktop(unittest.TestCase):
    def entry(self):
        with open(os.path.join(SOURCE_DIR, "packaging", "vornelle.desktop"), encoding="utf-8") as entry:
            return dict(line.split("=", 1) for line in entry.read().split("\n")
                        if "=" in line and not line.startswith("#"))

    def test_the_entry_is_valid_and_runs_the_intro_in_a_terminal(self):
        _, errors = run(["desktop-file-validate", os.path.join(SOURCE_DIR, "packaging", "vornelle.desktop")])
        self.assertEqual(errors, "")
        entry = self.entry()
        self.assertEqual(entry["Terminal"], "true")
        self.assertEqual(entry["Exec"], "vornelle")
        self.assertEqual(entry["Categories"], "Game;Amusement;")
        self.assertEqual(entry["Icon"], "vornelle")

    def test_each_icon_is_a_png_of_its_folders_size(self):
        folder = os.path.join(SOURCE_DIR, "packaging", "icons")
        sizes = sorted(os.listdir(folder))
        self.assertEqual(sizes, ["128x128", "48x48"])
        for size in sizes:
            with open(os.path.join(folder, size, "vornelle.png"), "rb") as icon:
                head = icon.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", size)
            width, height = struct.unpack(">II", head[16:24])
            self.assertEqual(f"{width}x{height}", size)


class Release(unittest.TestCase):
    def test_the_newest_news_is_this_version(self):
        with open(os.path.join(SOURCE_DIR, "NEWS.md"), encoding="utf-8") as news:
            headings = re.findall(r"(?m)^## (\S+) \(\d{4}-\d{2}-\d{2}\)$", news.read())
        self.assertEqual(headings[:1], [VERSION])

    def test_only_the_targets_that_set_up_a_machine_install_packages(self):
        # make -n prints each target's commands without running them. A
        # packager's bare make, and install and dist, build with what is there.
        def commands(target):
            return run(["make", "-n", "--no-print-directory", "-C", SOURCE_DIR] + ([target] if target else []),
                       env=harness.env_outside_make())[0]
        targets = ["", "build", "install", "dist", "deps", "run", "run-silent", "test", "deb"]
        installing = [target or "(bare)" for target in targets if "install_deps.sh" in commands(target)]
        self.assertEqual(installing, ["deps", "run", "run-silent", "test", "deb"])
        self.assertIn("cmake_quietly.sh build", commands(""))

    def test_every_source_script_and_build_file_carries_the_licence_line(self):
        if not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
            self.skipTest("not a git checkout: the committed files are not known")
        listed, _ = run(["git", "-C", SOURCE_DIR, "ls-files"])
        kinds = re.compile(r"(\.(cpp|h|py|sh|cmake|in|md|6|desktop)|/CMakeLists\.txt|^CMakeLists\.txt|"
                           r"^Makefile|^\.ci/run|^\.gitignore|lintian-overrides|^LICENSE)$")
        missing = []
        for path in listed.split("\n"):
            if not kinds.search(path):
                continue
            with open(os.path.join(SOURCE_DIR, path), encoding="utf-8", errors="replace") as source:
                head = source.read(300).split("\n")[:2]
            # The first line, or the second after a script's #! line.
            first = head[1] if head[0].startswith("#!") and len(head) > 1 else head[0]
            if LICENCE_LINE not in first:
                missing.append(path)
        self.assertEqual(missing, [])


if __name__ == "__main__":
    SOURCE_DIR, VERSION = sys.argv[1:3]
    harness.run_case(ManualPages, Desktop, Release)
