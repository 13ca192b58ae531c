#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the tests of one or more build folders in two rounds:
#
#   tools/build/run_tests.sh SUITE_DIR JOBS REALTIME_JOBS BUILD_DIR...
#
# First every test but those labelled realtime, JOBS at a time: the builds,
# renders, fuzzers and unit tests that keep the processors busy. Then the
# realtime ones, REALTIME_JOBS at a time: they play the programs in real time
# and mostly sleep, and several hold frame rates to vornelle-silent's beside
# them, which a busy processor upsets; together they take little more than
# the longest of them. Several build folders run as one suite, SUITE_DIR (a
# CTest folder that only holds them), so that each round takes the tests of
# every build at once. Both rounds run whatever the first finds; the status
# is 1 if a test of either failed.
set -u
[ $# -ge 4 ] || { echo "usage: $0 SUITE_DIR JOBS REALTIME_JOBS BUILD_DIR..." >&2; exit 2; }
suite=$1 jobs=$2 realtime_jobs=$3
shift 3
if [ $# -eq 1 ]; then
    suite=$1
else
    # Tests keep their names in every build; the suite numbers them build
    # after build, which this tells apart.
    mkdir -p "$suite"
    : >"$suite/CTestTestfile.cmake"
    first=1
    for build in "$@"; do
        dir=$(realpath "$build") || exit 2
        echo "subdirs(\"$dir\")" >>"$suite/CTestTestfile.cmake"
        count=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
        echo "tests $first to $((first + count - 1)): $build"
        first=$((first + count))
    done
fi
status=0
ctest --test-dir "$suite" --output-on-failure -j "$jobs" -LE realtime || status=1
ctest --test-dir "$suite" --output-on-failure -j "$realtime_jobs" -L realtime --no-tests=ignore || status=1
exit $status
