#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Debian changelog of a release from its entry in NEWS.md.

Usage: debian_changelog.py NEWS.md VERSION MAINTAINER [OUTPUT.gz]

Without OUTPUT.gz the changelog goes to standard output; with it, into that
file, compressed as Debian wants it (best compression, no name and no time
stamp in the gzip header).

The newest entry of NEWS.md, headed "## VERSION (YYYY-MM-DD)", must be the
release's VERSION, so that the package can never carry the news of another
release. Its paragraphs become the changelog's items and the list items under
a paragraph its sub-items; the entry's date becomes the trailer's date.
"""

import datetime
import email.utils
import gzip
import re
import sys
import textwrap

WIDTH = 78


def newest_entry(news):
    """(version, date, lines) of the first "## " entry of news."""
    lines = news.split("\n")
    for i, line in enumerate(lines):
        heading = re.fullmatch(r"## (\S+) \((\d{4}-\d{2}-\d{2})\)", line)
        if heading:
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("## ")), len(lines))
            return heading.group(1), datetime.date.fromisoformat(heading.group(2)), lines[i + 1:end]
    raise SystemExit("debian_changelog: NEWS.md has no entry headed '## VERSION (YYYY-MM-DD)'")


def blocks(lines):
    """The entry's paragraphs and list items, each as ('para' or 'item', text)."""
    found = []
    for line in lines:
        if not line.strip():
            found.append(None)
        elif line.startswith("- "):
            found.append(("item", line[2:].strip()))
        elif found and found[-1] is not None:
            kind, text = found[-1]
            found[-1] = (kind, text + " " + line.strip())
        else:
            found.append(("para", line.strip()))
    return [b for b in found if b is not None]


def changelog(news, version, maintainer):
    news_version, date, lines = newest_entry(news)
    if news_version != version:
        raise SystemExit(f"debian_changelog: NEWS.md's newest entry is {news_version}, the release is {version}")
    out = [f"vornelle ({version}) unstable; urgency=medium", ""]
    for kind, text in blocks(lines):
        first, rest = ("  * ", "    ") if kind == "para" else ("    - ", "      ")
        out += textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                             break_on_hyphens=False)
    noon = datetime.datetime.combine(date, datetime.time(12, 0), datetime.timezone.utc)
    out += ["", f" -- {maintainer}  {email.utils.format_datetime(noon)}", ""]
    return "\n".join(out)


if __name__ == "__main__":
    news_path, version, maintainer = sys.argv[1:4]
    with open(news_path, encoding="utf-8") as news:
        text = changelog(news.read(), version, maintainer)
    if len(sys.argv) > 4:
        with open(sys.argv[4], "wb") as out, \
                gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as packed:
            packed.write(text.encode("utf-8"))
    else:
        sys.stdout.write(text)
