#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the upstream tarball vornelle-VERSION.tar.gz from the committed tree
# (HEAD), with every file under the folder vornelle-VERSION/:
#
#   packaging/make_dist.sh [OUTPUT_DIR]      # default: the source root
#
# VERSION is the one in the top CMakeLists.txt. Changes that are not
# committed are not in the tarball; the script says so when there are any.
# The last line of the output is the path of the tarball.
set -eu
out=$(realpath "${1:-$(dirname "$0")/..}")
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(vornelle VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make_dist: no project(vornelle VERSION ...) in CMakeLists.txt" >&2; exit 1; }
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "make_dist: changes that are not committed are left out" >&2
name=vornelle-$version
git archive --format=tar.gz --prefix="$name/" -o "$out/$name.tar.gz" HEAD
echo "$out/$name.tar.gz"
