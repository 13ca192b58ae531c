# SPDX-License-Identifier: MIT
"""What the tests of the tarball and of the package share: running the
project's own build scripts as a step whose output explains its failure."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

JOBS = "2"   # the builds' parallel jobs


def step(command, check=True, cwd=None):
    """Standard output and error of command, together; when check is true a
    failure raises AssertionError with the end of that output."""
    done = subprocess.run(command, cwd=cwd, env=harness.env_outside_make(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed with {done.returncode}:\n{done.stdout[-6000:]}")
    return done.stdout
