#!/bin/bash
# frame_rate.sh - whole-process cost per frame of vornelle-silent against the bound.
#
#   bench/frame_rate.sh [BUILD_DIR]        (default: build-bench in the source tree)
#
# For each screen size, vornelle-silent is given the dialogue "5, W, H, 5,
# 2000000" (any size, a typed rate above 1000000: no wait between frames) and
# streams into a pipe whose reader, frame_sink, takes N frames' bytes and then
# ends it; the bound program writes the same N frames of W x H bytes with no
# drawing at all, one write each, into the same reader. Both are timed as whole
# processes (start-up included, which N makes negligible), five times each,
# interleaved, so that both see the same machine. The table gives the medians
# in microseconds per frame and their ratio.
#
# FRAME_RATE_INTRO names another vornelle-silent to measure (default: the
# build's). FRAME_RATE_PERCENT scales every frame count (default 100), which
# puts the bound near 0.2 s per run; all runs take well under a minute.
# The ratios, not the times, carry from machine to machine, and on a busy
# machine they shift by a few tenths from run to run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build-bench}" && pwd)
intro=$(realpath "${FRAME_RATE_INTRO:-$build/intro/vornelle-silent}")
bound=$build/bench/bound
sink=$build/bench/frame_sink
percent=${FRAME_RATE_PERCENT:-100}
rounds=5

for program in "$intro" "$bound" "$sink"; do
    if [ ! -x "$program" ]; then
        echo "frame_rate.sh: $program is missing; build with -DVORNELLE_BENCH=ON first" >&2
        exit 2
    fi
done

# width height frames: the frame counts put the bound near 0.2 s per run.
sizes="80 25 40000
200 60 20000
1000 1000 400
1000 10 15000
10 1000 15000"

# Nanoseconds that "$@" takes, start to end of the whole pipeline.
elapsed_ns() {
    local start end
    start=$(date +%s%N)
    if ! "$@"; then
        echo "frame_rate.sh: $* did not deliver its frames" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $((end - start))
}

run_intro() {   # width height frames
    local bytes=$(($1 * $2 * $3))
    printf '5\n%d\n%d\n5\n2000000\n' "$1" "$2" | "$intro" 2>/dev/null | "$sink" "$bytes"
}

run_bound() {   # width height frames
    "$bound" "$1" "$2" "$3" | "$sink" $(($1 * $2 * $3))
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The intro reads its logo from the working directory.
cd "$root/data"

printf '%-11s %8s %14s %14s %8s\n' "size" "frames" "bound us/fr" "intro us/fr" "ratio"
echo "$sizes" | while read -r width height frames; do
    frames=$((frames * percent / 100))
    [ "$frames" -ge 1 ] || frames=1
    bound_times=""
    intro_times=""
    for _ in $(seq "$rounds"); do
        bound_times="$bound_times $(elapsed_ns run_bound "$width" "$height" "$frames")"
        intro_times="$intro_times $(elapsed_ns run_intro "$width" "$height" "$frames")"
    done
    b=$(echo "$bound_times" | median)
    i=$(echo "$intro_times" | median)
    awk -v w="$width" -v h="$height" -v n="$frames" -v b="$b" -v i="$i" 'BEGIN {
        printf "%-11s %8d %14.1f %14.1f %7.1fx\n", w " x " h, n, b / n / 1000, i / n / 1000, i / b }'
done
