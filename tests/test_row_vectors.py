#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The row blocks of engine/canvas_rows.h compile to vector code at -O2.

A distribution builds with -O2 and no link-time optimisation. The frame's
longest loops, the ring images' copy and the transparent text, run at vector
speed there only while GCC vectorises their block of fixed size under the
cheap cost model of -O2; a loop it leaves scalar costs some nine times as
many instructions per cell. This compiles the two files that use the blocks
as such a build compiles them and asks GCC which loops it vectorised.

Usage: test_row_vectors.py CXX COMPILER_ID SOURCE_DIR

Exits 77 (skipped) for a compiler other than GCC, whose reports it reads,
and for a target whose baseline has no vector unit (i386, s390x): there the
transparent text's compare stays scalar at -O3 as at -O2.
"""

import os
import re
import subprocess
import sys

# Each file that uses the blocks, and the rule it uses them through.
USERS = {"engine/canvas.cpp": "canvas_row_overlay", "engine/ring_set.cpp": "canvas_row_select"}
BLOCK_LOOP = "for (std::size_t i = 0; i < canvas_row_block; ++i)"
# Targets whose baseline instruction set has 16-byte vectors with byte compares.
VECTOR_TARGETS = ("x86_64-", "aarch64-")


def block_loop_line(source_dir):
    """The line number of the block's loop in canvas_rows.h."""
    with open(os.path.join(source_dir, "engine", "canvas_rows.h"), encoding="utf-8") as header:
        for number, line in enumerate(header, start=1):
            if BLOCK_LOOP in line:
                return number
    raise SystemExit("canvas_rows.h: the block loop %r is gone" % BLOCK_LOOP)


def vectorised_lines(cxx, source_dir, path):
    """The lines of canvas_rows.h whose loops GCC vectorised in path at -O2."""
    command = [cxx, "-std=c++20", "-O2", "-fopt-info-vec-optimized", "-I", os.path.join(source_dir, "engine"),
               "-c", os.path.join(source_dir, path), "-o", os.devnull]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit("%s did not compile:\n%s" % (path, done.stderr))
    return {int(m.group(1)) for m in re.finditer(r"canvas_rows\.h:(\d+):\d+: optimized: loop vectorized",
                                                 done.stderr)}


def main():
    cxx, compiler_id, source_dir = sys.argv[1:4]
    if compiler_id != "GNU":
        print("skipped: the vectoriser's reports are read from GCC only, not %s" % compiler_id)
        return 77
    target = subprocess.run([cxx, "-dumpmachine"], capture_output=True, text=True, check=True).stdout.strip()
    if not target.startswith(VECTOR_TARGETS):
        print("skipped: %s has no vector unit at its baseline" % target)
        return 77
    loop = block_loop_line(source_dir)
    failures = 0
    for path, rule in USERS.items():
        lines = vectorised_lines(cxx, source_dir, path)
        if loop in lines:
            print("ok: %s: %s's block loop (canvas_rows.h:%d) is vector code at -O2" % (path, rule, loop))
        else:
            print("FAIL: %s: %s's block loop (canvas_rows.h:%d) stays scalar at -O2; vectorised there: %s"
                  % (path, rule, loop, sorted(lines) or "none"))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
