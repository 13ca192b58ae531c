#!/bin/bash
# SPDX-License-Identifier: MIT
# frame_rate.sh - whole-process cost per frame of vornelle-silent against the bound,
# in two measures side by side.
#
#   bench/frame_rate.sh [BUILD_DIR]        (default: build-bench in the source tree)
#
# For each screen size, vornelle-silent is given the dialogue "5, W, H, 5,
# 2000000" (any size, a typed rate above 1000000: no wait between frames) and
# streams into a pipe whose reader, frame_sink, takes N frames' bytes and then
# ends it; the bound program writes the same N frames of W x H bytes with no
# drawing at all, one write each, into the same reader.
#
#   wall   the pipeline unpinned, start to end, in wall-clock microseconds per
#          frame: what a viewer waits for on an idle machine, where the writer
#          and the reader run on two processors at once.
#   cpu    the pipeline with writer and reader pinned to one processor, in
#          processor microseconds (user + system, both processes) per frame:
#          every cycle either of them spends is counted, as on a loaded
#          machine, including the switches between them and the pipe.
#
# Each figure is the median of five interleaved runs (bound, intro, bound,
# ...), so that both programs see the same machine; start-up is included and
# made negligible by N. The table gives the medians and their ratios.
#
# FRAME_RATE_INTRO names another vornelle-silent to measure (default: the
# build's). FRAME_RATE_PERCENT scales every frame count (default 100), which
# puts the bound near 0.2 s per run; FRAME_RATE_CPU picks the processor of the
# pinned runs (default: the last one). The ratios, not the times, carry from
# machine to machine, and on a busy machine they shift by a few tenths from
# run to run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build-bench}" && pwd)
intro=$(realpath "${FRAME_RATE_INTRO:-$build/intro/vornelle-silent}")
bound=$build/bench/bound
sink=$build/bench/frame_sink
percent=${FRAME_RATE_PERCENT:-100}
cpu=${FRAME_RATE_CPU:-$(($(nproc) - 1))}
rounds=5

for program in "$intro" "$bound" "$sink"; do
    if [ ! -x "$program" ]; then
        echo "frame_rate.sh: $program is missing; build with -DVORNELLE_BENCH=ON first" >&2
        exit 2
    fi
done
if ! command -v taskset >/dev/null; then
    echo "frame_rate.sh: taskset (util-linux) is needed for the pinned measure" >&2
    exit 2
fi

# width height frames: the frame counts put the bound near 0.2 s per run.
sizes="80 25 40000
200 60 20000
1000 1000 400
1000 10 15000
10 1000 15000"

pipeline_failed() {
    echo "frame_rate.sh: $* did not deliver its frames" >&2
    exit 1
}

# Nanoseconds of wall-clock time that "$@" takes, start to end.
elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "$@" || pipeline_failed "$@"
    end=$(date +%s%N)
    echo $((end - start))
}

# Microseconds of processor time, user and system, that "$@" and every process
# it starts take on one processor. The shell's own time keyword sums the
# children's resource usage to the millisecond.
pinned_cpu_us() {
    local TIMEFORMAT='%3U %3S' times
    times=$({ time taskset -c "$cpu" "$@" >/dev/null 2>&1 || pipeline_failed "$@"; } 2>&1)
    echo "$times" | awk '{ printf "%d\n", ($1 + $2) * 1000000 }'
}

run_intro() {   # width height frames
    printf '5\n%d\n%d\n5\n2000000\n' "$1" "$2" | "$intro" 2>/dev/null | "$sink" $(($1 * $2 * $3))
}

run_bound() {   # width height frames
    "$bound" "$1" "$2" "$3" | "$sink" $(($1 * $2 * $3))
}

# The pinned runs start the same pipelines from a shell that taskset pins
# before it starts them, so that all three processes share the processor.
pinned() {   # run_intro|run_bound width height frames
    intro=$intro bound=$bound sink=$sink pinned_cpu_us bash -c "$(declare -f run_intro run_bound); $*"
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The intro reads its logo from the working directory.
cd "$root/data"

printf '%-11s %6s | %-28s | %-28s\n' "" "" "wall us/frame, unpinned" "cpu us/frame, pinned to cpu $cpu"
printf '%-11s %6s | %8s %8s %9s | %8s %8s %9s\n' "size" "frames" "bound" "intro" "ratio" "bound" "intro" "ratio"
echo "$sizes" | while read -r width height frames; do
    frames=$((frames * percent / 100))
    [ "$frames" -ge 1 ] || frames=1
    bound_wall="" intro_wall="" bound_cpu="" intro_cpu=""
    for _ in $(seq "$rounds"); do
        bound_wall="$bound_wall $(elapsed_ns run_bound "$width" "$height" "$frames")"
        intro_wall="$intro_wall $(elapsed_ns run_intro "$width" "$height" "$frames")"
        bound_cpu="$bound_cpu $(pinned run_bound "$width" "$height" "$frames")"
        intro_cpu="$intro_cpu $(pinned run_intro "$width" "$height" "$frames")"
    done
    awk -v w="$width" -v h="$height" -v n="$frames" \
        -v bw="$(echo "$bound_wall" | median)" -v iw="$(echo "$intro_wall" | median)" \
        -v bc="$(echo "$bound_cpu" | median)" -v ic="$(echo "$intro_cpu" | median)" 'BEGIN {
        printf "%-11s %6d | %8.2f %8.2f %8.1fx | %8.2f %8.2f %8.1fx\n", w " x " h, n,
            bw / n / 1000, iw / n / 1000, iw / bw, bc / n, ic / n, ic / bc }'
done
