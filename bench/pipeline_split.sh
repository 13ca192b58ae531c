#!/bin/bash
# SPDX-License-Identifier: MIT
# pipeline_split.sh - where the pinned pipeline's processor time goes at one
# screen size: each end of the pipe apart, and the bound given busy work.
#
#   bench/pipeline_split.sh [BUILD_DIR]     (default: build-bench in the source tree)
#
# Every run pins the writer and the reader, frame_sink, to one processor
# (PIPELINE_SPLIT_CPU, default the last one) and times each end with
# /usr/bin/time (user and system time, involuntary context switches), at
# PIPELINE_SPLIT_SIZE (default 80x25) for PIPELINE_SPLIT_FRAMES frames
# (default 100000). Runs are interleaved, round after round
# (PIPELINE_SPLIT_ROUNDS, default 5), and each figure is given as the median
# of the rounds and their range, in microseconds (or switches) per frame.
#
#   split  the bound and vornelle-silent (the dialogue of the size and a
#          typed rate above 1000000: no wait between frames): the writer's
#          user and system time, the reader's, and how often the writer was
#          preempted.
#   busy   the bound with BUSY_NS of busy work before each write, at 0, 150,
#          300, 600, 1000 and 2000 ns: both ends' processor time together.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build-bench}" && pwd)
cpu=${PIPELINE_SPLIT_CPU:-$(($(nproc) - 1))}
size=${PIPELINE_SPLIT_SIZE:-80x25}
frames=${PIPELINE_SPLIT_FRAMES:-100000}
rounds=${PIPELINE_SPLIT_ROUNDS:-5}
width=${size%x*}
height=${size#*x}
bytes=$((width * height * frames))
intro=$build/intro/vornelle-silent
bound=$build/bench/bound
sink=$build/bench/frame_sink
for program in "$intro" "$bound" "$sink" /usr/bin/time; do
    if [ ! -x "$program" ]; then
        echo "pipeline_split.sh: $program is missing; build with -DVORNELLE_BENCH=ON first" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One pinned pipeline whose writer reads $work/input, its writer's and
# reader's "user system switches" on the last lines of $work/writer and
# $work/reader (a writer ended by the closed pipe has a line before).
timed() {   # writer command...
    taskset -c "$cpu" bash -c '
        /usr/bin/time -f "%U %S %c" -o "$0/writer" "${@:3}" <"$0/input" 2>/dev/null |
            /usr/bin/time -f "%U %S %c" -o "$0/reader" "$1" "$2"' "$work" "$sink" "$bytes" "$@" ||
        { echo "pipeline_split.sh: $* did not deliver its frames" >&2; exit 1; }
}

# The intro reads its logo from the working directory.
cd "$root/data"
printf '5\n%d\n%d\n5\n2000000\n' "$width" "$height" >"$work/dialogue"

# "name writer_user writer_system reader switches total" per run, per frame:
# times in us, total being both ends' processor time.
split_row() {   # name
    awk -v name="$1" -v n="$frames" 'FILENAME == ARGV[1] { wu = $1; ws = $2; wc = $3 }
        FILENAME == ARGV[2] { r = $1 + $2 }
        END { printf "%s %.3f %.3f %.3f %.3f %.3f\n", name, wu * 1e6 / n, ws * 1e6 / n, r * 1e6 / n, wc / n,
            (wu + ws + r) * 1e6 / n }' \
        "$work/writer" "$work/reader"
}

busy_values="0 150 300 600 1000 2000"
: >"$work/runs"
for _ in $(seq "$rounds"); do
    : >"$work/input"
    timed "$bound" "$width" "$height" "$frames"
    split_row bound >>"$work/runs"
    cp "$work/dialogue" "$work/input"
    timed "$intro"
    split_row vornelle-silent >>"$work/runs"
    : >"$work/input"
    for busy in $busy_values; do
        timed "$bound" "$width" "$height" "$frames" "$busy"
        split_row "busy-$busy" >>"$work/runs"
    done
done

# Median and range of column c of the runs named name.
summary() {   # name column
    awk -v name="$1" -v c="$2" '$1 == name { v[++m] = $c }
        END { for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
            printf "%.2f (%.2f-%.2f)", v[int((m + 1) / 2)], v[1], v[m] }' "$work/runs"
}

printf 'build: %s\nsize %s, %d frames per run, pinned to processor %s, %d rounds: median (least-most)\n\n' \
    "$build" "$size" "$frames" "$cpu" "$rounds"
printf '%-16s | %-18s | %-18s | %-18s | %-18s | %s\n' "writer" "writer user us" "writer system us" \
    "reader us" "both us" "writer preempted"
for name in bound vornelle-silent; do
    printf '%-16s | %-18s | %-18s | %-18s | %-18s | %s\n' "$name" "$(summary "$name" 2)" "$(summary "$name" 3)" \
        "$(summary "$name" 4)" "$(summary "$name" 6)" "$(summary "$name" 5)"
done
printf '\n%-16s | %s\n' "bound busy ns" "cpu us per frame, writer and reader"
for busy in $busy_values; do
    printf '%-16s | %s\n' "$busy" "$(summary "busy-$busy" 6)"
done
