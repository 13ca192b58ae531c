#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each of them.
#
#   run_fuzzers.sh [RUNS]          each fuzzer runs RUNS inputs (default 20000)
#   run_fuzzers.sh --time SECONDS  each fuzzer runs for SECONDS
#   run_fuzzers.sh --build-only    configures and builds, runs nothing
#
# Environment:
#   VORNELLE_FUZZ_BUILD    build directory (default: build-fuzz in the source root)
#   VORNELLE_FUZZ_SCRATCH  where the growing corpus and any crashing input go
#                          (default: findings/ in the build directory)
#
# The seed corpus in tests/fuzz/corpus_*/ is only read; inputs that find new
# paths are written to the scratch corpus, a crashing input to
# SCRATCH/crashes/. Exit status: 0 when every fuzzer ran clean, non-zero on
# the first one that found a fault (its report and the input's path are on
# standard error), 2 on a usage error.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORNELLE_FUZZ_BUILD:-$root/build-fuzz}
scratch=${VORNELLE_FUZZ_SCRATCH:-$build/findings}

limit="-runs=20000"
run=yes
case "${1:-}" in
    "") ;;
    --time)
        [ $# -eq 2 ] || { echo "usage: $0 [RUNS] | --time SECONDS | --build-only" >&2; exit 2; }
        limit="-max_total_time=$2" ;;
    --build-only) run=no ;;
    *[!0-9]*) echo "usage: $0 [RUNS] | --time SECONDS | --build-only" >&2; exit 2 ;;
    *) limit="-runs=$1" ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
fi
# Started from the main build's make, this build is a make of its own, not a
# part of that one's jobserver.
build_fuzzers() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build "$build" -j 2 "$@"
}
build_fuzzers >/dev/null || build_fuzzers
[ "$run" = yes ] || exit 0

mkdir -p "$scratch/crashes"
for name in dialogue logo; do
    mkdir -p "$scratch/corpus_$name"
    echo "fuzz_$name: $limit"
    # -timeout: an input takes well under a millisecond, so one that takes ten
    # seconds, even on a loaded machine, hangs. The statistics at the end give
    # the number of inputs run (stat::number_of_executed_units).
    "$build/fuzz_$name" "$limit" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$scratch/crashes/$name-" \
        "$scratch/corpus_$name" "$here/corpus_$name" 2>"$scratch/fuzz_$name.log" || {
        tail -n 80 "$scratch/fuzz_$name.log" >&2
        echo "fuzz_$name found a fault; the input is in $scratch/crashes/" >&2
        exit 1
    }
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/fuzz_$name.log"
done
