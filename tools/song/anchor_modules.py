#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures zaruzeduro beside six tracker modules from Debian's game packages
and prints the table of docs/music.md: for each measure of
module_report.py's LIMITS, zaruzeduro's figure, the six modules' range
(lowest to highest) and the range zaruzeduro is held to; then each module's
own figures.

The six are fetched with `apt-get download` into a scratch folder that is
removed afterwards (nothing lands in the tree), unpacked with `dpkg-deb -x`,
rendered through libmikmod's disk writer at their own channel count
(zaruzeduro at 4 voices, as vornelle's first pass plays it) and measured by
module_report.measure: one rule for all seven. The figures that need the
names of zaruzeduro's sections or instruments (the kick over the bass), and
the ones that compare zaruzeduro's renders with each other, have no range.

Usage:
  anchor_modules.py RENDER_MODULE MODULE

RENDER_MODULE is the built tools/render_module, MODULE data/zaruzeduro.xm.
Needs apt-get and dpkg-deb, a reachable Debian mirror, numpy and scipy.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import module_report  # every measure, one definition

# (Debian package, the module's path inside it)
ANCHORS = [
    ("gemdropx", "usr/share/games/gemdropx/sounds/2force.xm"),
    ("gemdropx", "usr/share/games/gemdropx/sounds/hr_suds.xm"),
    ("gemdropx", "usr/share/games/gemdropx/sounds/22drops.mod"),
    ("gemdropx", "usr/share/games/gemdropx/sounds/citron.mod"),
    ("ballz-data", "usr/share/games/ballz/finalman-quickie.xm"),
    ("tecnoballz-data", "usr/share/games/tecnoballz/musics/tecnoballz.mod"),
]

# Figures that only zaruzeduro has: its own renders against each other.
ZARUZEDURO_ONLY = {"voices_4_vs_64_db", "voices_4_vs_64_largest_difference", "channels_sum_largest_difference"}


def fetch(directory):
    """The six modules' paths, unpacked under `directory`."""
    packages = sorted({package for package, _ in ANCHORS})
    subprocess.run(["apt-get", "download"] + packages, cwd=directory, check=True, stdout=subprocess.DEVNULL)
    unpacked = os.path.join(directory, "unpacked")
    for name in sorted(os.listdir(directory)):
        if name.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", os.path.join(directory, name), unpacked], check=True)
    paths = [os.path.join(unpacked, path) for _, path in ANCHORS]
    for path in paths:
        if not os.path.isfile(path):
            raise SystemExit(f"anchor_modules: {path} is not in its package")
    return paths


def channel_count(module):
    return module_report.read_module(module)[0]


def range_text(name, values):
    low, high = min(values), max(values)
    return module_report.shown(name, low) if low == high else (
        f"{module_report.shown(name, low)} to {module_report.shown(name, high)}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    render_module, module = sys.argv[1:]
    ours = module_report.measure(render_module, module, 4, module_report.SECTIONS)
    directory = tempfile.mkdtemp(prefix="vornelle-anchor-modules-")
    os.chmod(directory, 0o755)   # apt-get downloads as its own unprivileged user where it can
    try:
        paths = fetch(directory)
        theirs = []
        for path in paths:
            voices = channel_count(path)
            print(f"measuring {os.path.basename(path)} at {voices} voices", file=sys.stderr)
            theirs.append(module_report.measure(render_module, path, voices))
    finally:
        shutil.rmtree(directory)
    names = [os.path.basename(path) for _, path in ANCHORS]

    print("| measure | zaruzeduro | the six modules | held to |")
    print("|---|---|---|---|")
    for (name, label, _, _, _, _, _), (_, wanted) in zip(module_report.LIMITS, module_report.table_rows()):
        anchors = "" if name in ZARUZEDURO_ONLY or name not in theirs[0] else range_text(
            name, [figures[name] for figures in theirs])
        print(f"| {label} | {module_report.shown(name, ours[name])} | {anchors} | {wanted} |")
    print()
    print("| figure | " + " | ".join(["zaruzeduro.xm"] + names) + " |")
    print("|---" * (len(names) + 2) + "|")
    print("| voices | " + " | ".join(str(f["voices"]) for f in [ours] + theirs) + " |")
    print("| lead channel | " + " | ".join(str(f["lead_channel"] + 1) for f in [ours] + theirs) + " |")
    print("| seconds as the patterns play | " + " | ".join(f"{f['played_seconds']:.1f}" for f in [ours] + theirs)
          + " |")
    for name, _, _, _, _, _, _ in module_report.LIMITS:
        if name in ZARUZEDURO_ONLY or name not in theirs[0]:
            continue
        print(f"| `{name}` | " + " | ".join(module_report.shown(name, f[name]) for f in [ours] + theirs) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
