# SPDX-License-Identifier: MIT
"""What the tests of the tarball and of the package share: running the
project's own build scripts as a step whose output explains its failure."""

import os
import subprocess


def quiet_env():
    """The environment without make's job server: this process may run under
    `make test`, whose job server is not the inner build's."""
    return {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}


def step(command, check=True, cwd=None):
    """Standard output and error of command, together; when check is true a
    failure raises AssertionError with the end of that output."""
    done = subprocess.run(command, cwd=cwd, env=quiet_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed with {done.returncode}:\n{done.stdout[-6000:]}")
    return done.stdout
