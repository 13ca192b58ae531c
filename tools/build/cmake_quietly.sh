#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures and builds a CMake build directory without the chatter, for the
# Makefile's targets.
#
#   cmake_quietly.sh configure DIR OPTION... [-- FRESH_OPTION...]
#       Configures DIR from the source root only when it has no complete
#       configuration (CMakeCache.txt and a generated build system) or when one of the OPTIONs (-DNAME=VALUE) differs from its cached
#       value. FRESH_OPTIONs are given only to a directory configured afresh;
#       an existing cache keeps its own values for them. Once configured, the
#       build notices changed CMake files by itself.
#   cmake_quietly.sh build DIR JOBS TARGET...
#       Builds the TARGETs; the build's output goes to DIR/build.log and is
#       shown only when the build fails. One line says that work is under way.
set -eu
cd "$(dirname "$0")/../.."

configure() {
    dir=$1; shift
    required=""
    fresh=""
    while [ $# -gt 0 ]; do
        [ "$1" = "--" ] && { shift; fresh="$*"; break; }
        required="$required $1"; shift
    done
    cache=$dir/CMakeCache.txt
    # check_cache is written once the build system has been generated.
    if [ -f "$cache" ] && [ -f "$dir/CMakeFiles/cmake.check_cache" ]; then
        stale=no
        for option in $required; do
            name=${option#-D}; name=${name%%=*}
            value=${option#*=}
            cached=$(sed -n "s/^$name:[A-Z]*=//p" "$cache")
            [ "$cached" = "$value" ] || stale=yes
        done
        [ "$stale" = no ] && return 0
        fresh=""
    fi
    echo "Configuring $dir/"
    cmake -S . -B "$dir" --log-level=WARNING $required $fresh >/dev/null
}

build() {
    dir=$1; jobs=$2; shift 2
    log=$dir/build.log
    # A log left by another user (a root `make install`) is replaced, not
    # written into.
    rm -f "$log"
    status=$(mktemp)
    # make prints "Building" or "Linking" only for real work; an up-to-date
    # build stays silent.
    { cmake --build "$dir" -j "$jobs" --target "$@" 2>&1; echo $? > "$status"; } |
        awk -v logfile="$log" -v dir="$dir" '
            { print > logfile }
            !told && /Building|Linking/ { print "Building in " dir "/ (output in " logfile ")"; fflush(); told = 1 }'
    code=$(cat "$status"); rm -f "$status"
    if [ "$code" -ne 0 ]; then
        cat "$log" >&2
        exit "$code"
    fi
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
    configure) [ $# -ge 1 ] || exit 2; configure "$@" ;;
    build) [ $# -ge 3 ] || exit 2; build "$@" ;;
    *) echo "usage: $0 configure DIR OPTION... [-- FRESH_OPTION...] | build DIR JOBS TARGET..." >&2; exit 2 ;;
esac
