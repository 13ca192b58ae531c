# SPDX-License-Identifier: MIT
"""What the tests of the tarball and of the package share: running the
project's own build scripts as a step whose output explains its failure, and
saying where two Debian packages differ."""

import gzip
import hashlib
import io
import lzma
import subprocess
import tarfile

import harness

JOBS = "2"   # the builds' parallel jobs


def step(command, check=True, cwd=None, env=None):
    """Standard output and error of command, together, run in env (this
    process's environment without make's job server when None); when check is
    true a failure raises AssertionError with the end of that output."""
    done = subprocess.run(command, cwd=cwd, env=env or harness.env_outside_make(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed with {done.returncode}:\n{done.stdout[-6000:]}")
    return done.stdout


def ar_members(path):
    """(name, header fields from the time stamp to the mode, data) of each
    member of the ar archive at path, a Debian package, in order."""
    with open(path, "rb") as archive:
        data = archive.read()
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError(f"{path} is not an ar archive")
    members, pos = [], 8
    while pos < len(data):
        header = data[pos:pos + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().strip().rstrip("/"), header[16:48], data[pos + 60:pos + 60 + size]))
        pos += 60 + size + size % 2
    return members


def unpacked(name, data):
    """The tar archive inside the ar member name: data itself, or data
    decompressed by the compressor its name ends with."""
    if name.endswith(".gz"):
        return gzip.decompress(data)
    if name.endswith(".xz"):
        return lzma.decompress(data)
    return data


def tar_entries(data):
    """name: (type, mode, uid, gid, owner, group, time stamp, link target, the
    content's SHA-256) of each entry of the tar archive data, in order."""
    entries = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
        for entry in tar.getmembers():
            content = tar.extractfile(entry).read() if entry.isfile() else b""
            entries[entry.name] = (entry.type, oct(entry.mode), entry.uid, entry.gid, entry.uname, entry.gname,
                                   entry.mtime, entry.linkname, hashlib.sha256(content).hexdigest()[:16])
    return entries


def deb_differences(a, b):
    """Where the Debian packages at a and b differ, down to the file and its
    field: the ar members and their headers, then, in the control and data
    archives, the entries' order, their fields and contents, and failing
    those the tar headers or the compressor's bytes. Empty when the packages
    are the same bytes."""
    members_a, members_b = ar_members(a), ar_members(b)
    if [m[0] for m in members_a] != [m[0] for m in members_b]:
        return [f"members {[m[0] for m in members_a]} against {[m[0] for m in members_b]}"]
    found = []
    for (name, header_a, data_a), (_, header_b, data_b) in zip(members_a, members_b):
        if header_a != header_b:
            found.append(f"{name}: ar header {header_a!r} against {header_b!r}")
        if data_a == data_b:
            continue
        if ".tar" not in name:
            found.append(f"{name}: {data_a[:80]!r} against {data_b[:80]!r}")
            continue
        tar_a, tar_b = unpacked(name, data_a), unpacked(name, data_b)
        entries_a, entries_b = tar_entries(tar_a), tar_entries(tar_b)
        if list(entries_a) != list(entries_b):
            found.append(f"{name}: entries {list(entries_a)} against {list(entries_b)}")
        fields = ("type", "mode", "uid", "gid", "owner", "group", "time", "link", "content")
        for entry in sorted(entries_a.keys() & entries_b.keys()):
            differing = [f"{field} {x} against {y}" for field, x, y in zip(fields, entries_a[entry], entries_b[entry])
                         if x != y]
            if differing:
                found.append(f"{name} {entry}: {', '.join(differing)}")
        if entries_a == entries_b:
            found.append(f"{name}: the tar headers (same entries)" if tar_a != tar_b
                         else f"{name}: the compressed bytes (same tar archive)")
    return found
