#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian binary package of the games layout with CPack:
#
#   packaging/make_deb.sh [BUILD_DIR [JOBS [CMAKE_OPTION...]]]   # default build-deb, 2
#
# A CMAKE_OPTION such as -DVORNELLE_MAINTAINER="Name <address>" is passed on.
# The launchers go to /usr/games, the data to /usr/share/games/vornelle and
# the programs to /usr/libexec/vornelle. The build is configured afresh with
# Debian's build flags (dpkg-buildflags, every hardening feature on) and no
# build type of its own, so those flags are the only ones beside the
# warnings. The last line of the output is the path of the package.
set -eu
# A build folder given relative to where the script was called from.
dir=$(realpath -m "${1:-$(dirname "$0")/../build-deb}")
cd "$(dirname "$0")/.."
jobs=${2:-2}
[ $# -gt 2 ] && shift 2 || set --
# The staged tree, and so the package, takes its file modes from the umask.
umask 022
# Every time stamp in the package (the archives' members, the files in them)
# is this one, so that two builds of one commit are the same bytes: the last
# commit's time, or without git the newest NEWS.md entry's day at noon UTC,
# the time the Debian changelog gives.
# (An unpacked tarball may lie inside another project's checkout: only a
# .git of this tree counts.)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    :
elif [ -e .git ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
else
    SOURCE_DATE_EPOCH=$(date -u -d "$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' NEWS.md | head -n 1) 12:00" +%s)
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
# CMake has no preprocessor flags of its own: CPPFLAGS (_FORTIFY_SOURCE)
# goes with the compiler flags. dpkg-buildflags maps the source folder's path
# out of the objects; the build folder's is mapped to one name as well, or it
# changes the programs' build IDs wherever the build lies.
reproducible="-ffile-prefix-map=$dir=build-deb"
cflags="$(flag CFLAGS) $(flag CPPFLAGS) $reproducible"
cxxflags="$(flag CXXFLAGS) $(flag CPPFLAGS) $reproducible"
ldflags=$(flag LDFLAGS)

cmake -S . -B "$dir" --fresh --log-level=WARNING \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
    -DVORNELLE_TESTS=OFF -DVORNELLE_MUSIC=ON -DVORNELLE_DEBIAN_PACKAGE=ON \
    "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" "$@" >/dev/null
cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; exit 1; }
rm -f "$dir"/vornelle_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/vornelle_*.deb
