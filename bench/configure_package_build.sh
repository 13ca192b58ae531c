#!/bin/sh
# SPDX-License-Identifier: MIT
# configure_package_build.sh - configures a build as a Debian packager's is
# configured, with the benchmarks, so that make bench can measure what a user
# of the package runs beside our Release build.
#
#   bench/configure_package_build.sh BUILD_DIR [CMAKE_OPTION...]
#
# No build type of its own (None), so that Debian's flags are the only ones
# beside the warnings: dpkg-buildflags with every hardening feature on,
# CPPFLAGS folded into the compiler flags as CMake has none of its own, its
# LDFLAGS for the linker, the games layout and the lean tests, as
# packaging/make_deb.sh builds the package.
set -eu
dir=$1
shift
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cpp=$(dpkg-buildflags --get CPPFLAGS)
ld=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$(dirname "$0")/.." -B "$dir" --log-level=WARNING \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
    -DVORNELLE_LEAN_TESTS=ON -DVORNELLE_BENCH=ON -DVORNELLE_TESTS=OFF \
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $cpp" "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $cpp" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ld" "$@"
