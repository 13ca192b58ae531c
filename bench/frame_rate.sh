#!/bin/bash
# SPDX-License-Identifier: MIT
# frame_rate.sh - whole-process cost per frame of vornelle-silent, of one
# build or of several side by side, against the bound, in three measures.
#
#   bench/frame_rate.sh [BUILD_DIR...]     (default: build-bench in the source tree)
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
#   instr  the intro's own instructions per frame, counted by valgrind's
#          callgrind: the same on a busy machine as on an idle one, but blind
#          to what an instruction costs (a 16-byte vector step counts as one).
#
# Each time is the median of five interleaved runs (bound, then each build in
# turn, round after round), so that every program sees the same machine;
# start-up is included and made negligible by N. The instruction count is
# the difference between two runs whose output file is capped (ulimit -f) a
# whole number F of frames apart, so start-up cancels and the count is exact.
# A row per build gives its medians, its ratios to the bound and, from the
# second build on, its cpu and instr figures over the first build's.
#
# FRAME_RATE_PERCENT scales every frame count (default 100), which puts the
# bound near 0.2 s per run; FRAME_RATE_CPU picks the processor of the pinned
# runs (default: the last one); FRAME_RATE_INSTRUCTIONS=0 leaves the counts
# out (they need valgrind). The ratios, not the times, carry from machine to
# machine, and on a busy machine they shift by a few tenths from run to run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
[ $# -gt 0 ] || set -- "$root/build-bench"
builds=()
intros=()
for dir in "$@"; do
    builds+=("$(cd "$dir" && pwd)")
    intros+=("${builds[-1]}/intro/vornelle-silent")
done
bound=${builds[0]}/bench/bound
sink=${builds[0]}/bench/frame_sink
percent=${FRAME_RATE_PERCENT:-100}
cpu=${FRAME_RATE_CPU:-$(($(nproc) - 1))}
count_instructions=${FRAME_RATE_INSTRUCTIONS:-1}
rounds=5

for program in "${intros[@]}" "$bound" "$sink"; do
    if [ ! -x "$program" ]; then
        echo "frame_rate.sh: $program is missing; build with -DVORNELLE_BENCH=ON first" >&2
        exit 2
    fi
done
if ! command -v taskset >/dev/null; then
    echo "frame_rate.sh: taskset (util-linux) is needed for the pinned measure" >&2
    exit 2
fi
if [ "$count_instructions" != 0 ] && ! command -v valgrind >/dev/null; then
    echo "frame_rate.sh: valgrind is needed for the instruction counts (FRAME_RATE_INSTRUCTIONS=0 leaves them out)" >&2
    exit 2
fi

# width height frames counted: the frame counts put the bound near 0.2 s per
# run; each count of frames under callgrind makes a whole number of KiB.
sizes="80 25 40000 640
200 60 20000 320
1000 1000 400 16
1000 10 15000 320
10 1000 15000 320"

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

dialogue() {   # width height
    printf '5\n%d\n%d\n5\n2000000\n' "$1" "$2"
}

run_intro() {   # program width height frames
    dialogue "$2" "$3" | "$1" 2>/dev/null | "$sink" $(($2 * $3 * $4))
}

run_bound() {   # width height frames
    "$bound" "$1" "$2" "$3" | "$sink" $(($1 * $2 * $3))
}

# The pinned runs start the same pipelines from a shell that taskset pins
# before it starts them, so that all three processes share the processor.
pinned() {   # run_intro|run_bound arguments...
    bound=$bound sink=$sink pinned_cpu_us bash -c "$(declare -f dialogue run_intro run_bound); $(printf '%q ' "$@")"
}

# Instructions the intro executes before its output passes kib KiB: the run
# is ended by the file size limit at the same frame every time.
instructions_until() {   # program width height kib
    local out log
    out=$(mktemp)
    log=$(mktemp)
    (ulimit -f "$4"; dialogue "$2" "$3" | valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        --log-file="$log" "$1" >"$out" 2>/dev/null) 2>/dev/null || true
    awk '/Collected :/ { gsub(",", "", $NF); print $NF }' "$log"
    rm -f "$out" "$log"
}

# Instructions per frame: two runs capped F frames apart, after a first
# stretch of F frames that holds the start-up and the first frames.
instructions_per_frame() {   # program width height frames
    local step=$(($2 * $3 * $4 / 1024)) first second
    first=$(instructions_until "$1" "$2" "$3" "$step")
    second=$(instructions_until "$1" "$2" "$3" $((2 * step)))
    [ -n "$first" ] && [ -n "$second" ] || pipeline_failed valgrind "$1"
    echo $(((second - first) / $4))
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The intro reads its logo from the working directory.
cd "$root/data"

for i in "${!builds[@]}"; do
    printf 'build %d: %s\n' "$((i + 1))" "${builds[i]}"
done
printf '%-11s %-5s %6s | %-25s | %-26s | %-12s | %s\n' "" "" "" "wall us/frame, unpinned" \
    "cpu us/frame, pinned: $cpu" "instructions" "over build 1"
printf '%-11s %-5s %6s | %7s %7s %9s | %7s %8s %9s | %12s | %6s %6s\n' "size" "build" "frames" \
    "bound" "intro" "ratio" "bound" "intro" "ratio" "per frame" "cpu" "instr"
echo "$sizes" | while read -r width height frames counted; do
    frames=$((frames * percent / 100))
    [ "$frames" -ge 1 ] || frames=1
    bound_wall="" bound_cpu=""
    intro_wall=() intro_cpu=() intro_instructions=()
    for _ in $(seq "$rounds"); do
        bound_wall="$bound_wall $(elapsed_ns run_bound "$width" "$height" "$frames")"
        for i in "${!intros[@]}"; do
            intro_wall[i]="${intro_wall[i]:-} $(elapsed_ns run_intro "${intros[i]}" "$width" "$height" "$frames")"
        done
        bound_cpu="$bound_cpu $(pinned run_bound "$width" "$height" "$frames")"
        for i in "${!intros[@]}"; do
            intro_cpu[i]="${intro_cpu[i]:-} $(pinned run_intro "${intros[i]}" "$width" "$height" "$frames")"
        done
    done
    for i in "${!intros[@]}"; do
        intro_instructions[i]=0
        if [ "$count_instructions" != 0 ]; then
            intro_instructions[i]=$(instructions_per_frame "${intros[i]}" "$width" "$height" "$counted")
        fi
    done
    bw=$(echo "$bound_wall" | median)
    bc=$(echo "$bound_cpu" | median)
    first_cpu=$(echo "${intro_cpu[0]}" | median)
    for i in "${!intros[@]}"; do
        awk -v w="$width" -v h="$height" -v n="$frames" -v build="$((i + 1))" -v bw="$bw" -v bc="$bc" \
            -v iw="$(echo "${intro_wall[i]}" | median)" -v ic="$(echo "${intro_cpu[i]}" | median)" \
            -v ii="${intro_instructions[i]}" -v fc="$first_cpu" -v fi="${intro_instructions[0]}" 'BEGIN {
            over = build == 1 ? "" : sprintf("%5.2fx %6s", ic / fc, fi > 0 ? sprintf("%5.2fx", ii / fi) : "-")
            printf "%-11s %-5s %6d | %7.2f %7.2f %8.1fx | %7.2f %8.2f %8.1fx | %12s | %s\n", w " x " h, build, n,
                bw / n / 1000, iw / n / 1000, iw / bw, bc / n, ic / n, ic / bc, (ii > 0 ? ii : "-"), over }'
    done
done
