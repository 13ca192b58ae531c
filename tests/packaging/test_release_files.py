#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The files a release ships beside the programs: the manual pages render
without a warning and name every message the README lists; the desktop entry
is valid and starts the intro in a terminal; the AppStream metadata is
valid and agrees with the entry and the news; the icons are RGBA PNGs of
their folder's size, transparent around the tile and rendered from their
drawings; NEWS.md's newest entry is this version; and every source, script
and build file carries its licence line; and no test script imports another
(what they share is in the harness), nor any script edits its import path.

Usage: test_release_files.py SOURCE_DIR VERSION
with tests/ on PYTHONPATH for the harness, as the build's test gives it; by
hand from the source tree: PYTHONPATH=tests tests/packaging/test_release_files.py ...
It reports as harness.report does: a closing line "N passed, N failed, N
skipped", status 1 on any failure, 77 when nothing could be tested.
"""

import ast
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

import harness

SOURCE_DIR = VERSION = None   # from the command line
PAGES = ["vornelle.6", "vornelle-silent.6"]
# The folder of the section folders, which man(1) searches; the pages are
# rendered from there.
MAN_DIR = "man"
LICENCE_LINE = "SPDX-License-Identifier: MIT"
METAINFO_ID = "io.github.vornelle.vornelle"
# Each PNG of the icon and the drawing it is rendered from.
ICON_DRAWINGS = {"48x48": "48x48/vornelle.svg", "128x128": "scalable/vornelle.svg"}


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


def paeth(a, b, c):
    """The PNG filter's predictor of a byte from its left, upper and upper-left neighbours."""
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def png_image(path):
    """(width, height, bit depth, colour type, chunk names, rows) of a PNG;
    rows holds the unfiltered bytes of each line of an 8-bit image, and is
    None for other depths."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    chunks, pixels, at = [], b"", 8
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        chunks.append(name.decode("ascii"))
        if name == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif name == b"IDAT":
            pixels += body
        at += 12 + length
    if depth != 8:
        return width, height, depth, colour, chunks, None
    step = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = width * step
    raw = zlib.decompress(pixels)
    rows, above = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            corner = above[x - step] if x >= step else 0
            line[x] = (line[x] + [0, left, above[x], (left + above[x]) // 2,
                                  paeth(left, above[x], corner)][kind]) & 0xFF
        rows.append(bytes(line))
        above = line
    return width, height, depth, colour, chunks, rows


class ManualPages(unittest.TestCase):
    def test_both_formatters_render_the_pages_without_a_warning(self):
        for page in PAGES:
            _, errors = run(["groff", "-man", "-ww", "-z", os.path.join("man6", page)],
                            cwd=os.path.join(SOURCE_DIR, MAN_DIR))
            self.assertEqual(errors, "", page)
        out, errors = run(["mandoc", "-Tlint", os.path.join("man6", "vornelle.6")],
                          cwd=os.path.join(SOURCE_DIR, MAN_DIR))
        self.assertEqual(out + errors, "")

    def test_the_silent_page_is_a_symbolic_link_to_the_main_page(self):
        # A link, as Debian installs a page's other names; a .so page would
        # draw mandoc's warning that .so is fragile.
        link = os.path.join(SOURCE_DIR, MAN_DIR, "man6", "vornelle-silent.6")
        self.assertTrue(os.path.islink(link), "vornelle-silent.6 is not a symbolic link")
        self.assertEqual(os.readlink(link), "vornelle.6")
        out, errors = run(["mandoc", "-Tlint", os.path.join("man6", "vornelle-silent.6")],
                          cwd=os.path.join(SOURCE_DIR, MAN_DIR))
        self.assertEqual(out + errors, "")

    def test_every_message_of_the_readme_is_in_the_page(self):
        page = " ".join(rendered("vornelle.6").split())
        messages = readme_messages()
        self.assertGreaterEqual(len(messages), 7, messages)
        for message in messages:
            self.assertTrue(re.search(message_pattern(message), page), f"{message!r} is not in the page")

    def test_the_page_has_its_sections_and_the_exit_statuses(self):
        page = rendered("vornelle.6")
        headings = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "DIAGNOSTICS",
                    "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"]
        for heading in headings:
            self.assertRegex(page, rf"(?m)^{heading}$")
        at = [page.index(f"\n{heading}\n") for heading in headings[1:]]
        self.assertEqual(at, sorted(at), "the sections are out of their usual order")
        statuses = page[page.index("\nEXIT STATUS\n"):page.index("\nFILES\n")]
        self.assertEqual(re.findall(r"(?m)^ +([0-9]+) +[a-z]", statuses), ["1", "2", "3"])


    def test_every_piped_example_answers_both_questions(self):
        # A menu answer is one character of its own: "25" would be read as 2.
        # A typed number (or %s, a number from the shell) is above 0.
        page = rendered("vornelle.6")
        examples = page[page.index("\nEXAMPLES\n"):page.index("\nSEE ALSO\n")]
        piped = re.findall(r"printf '([^']*)' [^|]*\| (vornelle(?:-silent)?)\b", examples)
        self.assertGreaterEqual(len(piped), 3, examples)
        self.assertIn("vornelle-silent", [program for _, program in piped])
        for answers, _ in piped:
            lines = answers.split("\\n")
            self.assertEqual(lines[-1], "", f"{answers!r} does not end its last answer with a newline")
            queue = lines[:-1]
            for menu_numbers in (2, 1):
                menu = queue.pop(0) if queue else ""
                self.assertRegex(menu, r"^[1-5]$", answers)
                if menu == "5":
                    for _ in range(menu_numbers):
                        number = queue.pop(0) if queue else ""
                        self.assertRegex(number, r"^([1-9][0-9]*|%s)$", answers)
            self.assertEqual(queue, [], f"{answers!r} has answers left over")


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

    def test_each_icon_is_an_rgba_png_of_its_folders_size_transparent_around_the_tile(self):
        folder = os.path.join(SOURCE_DIR, "packaging", "icons")
        sizes = sorted(name for name in os.listdir(folder) if name != "scalable")
        self.assertEqual(sizes, ["128x128", "48x48"])
        for size in sizes:
            width, height, depth, colour, chunks, rows = png_image(os.path.join(folder, size, "vornelle.png"))
            self.assertEqual(f"{width}x{height}", size)
            self.assertEqual((depth, colour), (8, 6), f"{size}: not 8-bit RGBA")
            self.assertNotIn("tIME", chunks, f"{size}: a time stamp makes the file differ at each rendering")
            alpha = [row[3::4] for row in rows]
            edge = alpha[0] + alpha[-1] + bytes(line[0] for line in alpha) + bytes(line[-1] for line in alpha)
            self.assertEqual(set(edge), {0}, f"{size}: the edge of the picture is not transparent")
            self.assertEqual(alpha[height // 2][width // 2], 255, f"{size}: the middle is not opaque")

    def test_each_png_is_its_drawing_rendered(self):
        # A drawing changed without make_icon.sh run again leaves the old PNG.
        folder = os.path.join(SOURCE_DIR, "packaging", "icons")
        with tempfile.TemporaryDirectory(prefix="vornelle-icon-") as scratch:
            for size, drawing in ICON_DRAWINGS.items():
                svg = os.path.join(folder, drawing)
                root = ElementTree.parse(svg).getroot()
                self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg", drawing)
                fresh = os.path.join(scratch, f"{size}.png")
                pixels = int(size.split("x")[0])
                run(["rsvg-convert", "--width", str(pixels), "--height", str(pixels), "--output", fresh, svg])
                shipped = png_image(os.path.join(folder, size, "vornelle.png"))[5]
                rendered_now = png_image(fresh)[5]
                # Another librsvg may shade an edge a little differently: up to
                # one byte in a hundred may stray.
                far = sum(abs(p - q) > 32 for old, new in zip(shipped, rendered_now) for p, q in zip(old, new))
                self.assertLess(far, pixels * pixels * 4 // 100, f"{size} differs from {drawing}")

    def test_the_metainfo_is_valid_and_agrees_with_the_entry_and_the_news(self):
        path = os.path.join(SOURCE_DIR, "packaging", f"{METAINFO_ID}.metainfo.xml")
        done = subprocess.run(["appstreamcli", "validate", "--no-net", path],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        remarks = re.findall(r"(?m)^[EW]: .*", done.stdout + done.stderr)
        self.assertEqual(remarks, [])
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), METAINFO_ID)
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), "vornelle.desktop")
        categories = [c.text for c in component.findall("categories/category")]
        self.assertEqual(";".join(categories) + ";", self.entry()["Categories"])
        self.assertEqual(sorted(b.text for b in component.findall("provides/binary")),
                         ["vornelle", "vornelle-silent"])
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertIsNotNone(component.find("content_rating[@type='oars-1.1']"))
        with open(os.path.join(SOURCE_DIR, "NEWS.md"), encoding="utf-8") as news:
            dated = dict(re.findall(r"(?m)^## (\S+) \((\d{4}-\d{2}-\d{2})\)$", news.read()))
        release = component.find("releases/release")   # the newest comes first
        self.assertEqual((release.get("version"), release.get("date")), (VERSION, dated.get(VERSION)))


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
        kinds = re.compile(r"(\.(cpp|h|py|sh|cmake|in|md|6|desktop|xml|svg)|/CMakeLists\.txt|^CMakeLists\.txt|"
                           r"^Makefile|^\.ci/run|^\.gitignore|lintian-overrides|^LICENSE)$")
        missing = []
        for path in listed.split("\n"):
            if not kinds.search(path):
                continue
            with open(os.path.join(SOURCE_DIR, path), encoding="utf-8", errors="replace") as source:
                head = source.read(300).split("\n")[:2]
            # The first line, or the second after a script's #! line or an
            # XML declaration, which must come first.
            first = head[1] if head[0].startswith(("#!", "<?xml")) and len(head) > 1 else head[0]
            if LICENCE_LINE not in first:
                missing.append(path)
        self.assertEqual(missing, [])


class TestScripts(unittest.TestCase):
    def test_no_test_script_imports_another(self):
        # What test scripts share lives in the harness or a support module; a
        # script imported by another runs its module code there and ties the
        # two together.
        scripts, importers = set(), {}
        for folder, _, files in os.walk(os.path.join(SOURCE_DIR, "tests")):
            for name in files:
                if not name.endswith(".py"):
                    continue
                if name.startswith("test_"):
                    scripts.add(name[:-3])
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    tree = ast.parse(source.read(), path)
                names = set()
                for node in ast.walk(tree):
                    if isinstance(node, ast.Import):
                        names.update(alias.name for alias in node.names)
                    elif isinstance(node, ast.ImportFrom) and node.module:
                        names.add(node.module)
                importers[os.path.relpath(path, SOURCE_DIR)] = names
        offending = {path: sorted(names & scripts) for path, names in importers.items() if names & scripts}
        self.assertEqual(offending, {})

    def test_no_script_edits_its_import_path(self):
        # The tests' scripts find the harness and their helpers through the
        # PYTHONPATH that the build's tests give them (tests/CMakeLists.txt),
        # and a script run by hand through the one its usage line gives; a
        # script's own folder is on the path already.
        offending = []
        for top in ("tests", "bench", "tools"):
            for folder, _, files in os.walk(os.path.join(SOURCE_DIR, top)):
                for name in sorted(files):
                    if not name.endswith(".py"):
                        continue
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as source:
                        tree = ast.parse(source.read(), path)
                    if any(isinstance(node, ast.Attribute) and node.attr == "path" and
                           isinstance(node.value, ast.Name) and node.value.id == "sys" for node in ast.walk(tree)):
                        offending.append(os.path.relpath(path, SOURCE_DIR))
        self.assertEqual(offending, [])


if __name__ == "__main__":
    SOURCE_DIR, VERSION = sys.argv[1:3]
    harness.run_case(ManualPages, Desktop, Release, TestScripts)
