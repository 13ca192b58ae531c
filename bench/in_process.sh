#!/bin/bash
# SPDX-License-Identifier: MIT
# in_process.sh - bench_frame of several builds side by side: one frame and
# each of its parts, in processor time, with the later builds over the first.
#
#   bench/in_process.sh BUILD_DIR...
#
# Each build's bench_frame runs the benchmarks of one screen size, pinned to
# one processor (IN_PROCESS_CPU, default the last one), then the next build's
# runs the same size, so that the builds see the same machine size by size.
# Times are Google Benchmark's processor time per iteration, in microseconds.
set -eu

cpu=${IN_PROCESS_CPU:-$(($(nproc) - 1))}
programs=()
for dir in "$@"; do
    programs+=("$(cd "$dir" && pwd)/bench/bench_frame")
    printf 'build %d: %s\n' "${#programs[@]}" "$(cd "$dir" && pwd)"
done
if [ ${#programs[@]} -eq 0 ]; then
    echo "usage: bench/in_process.sh BUILD_DIR..." >&2
    exit 2
fi

# One size's rows: "name cpu_us" for every benchmark of that size.
size_times() {   # program size
    taskset -c "$cpu" "$1" --benchmark_filter="/$2\$" --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /^"/ { gsub("\"", "", $1); t = $4; u = $5;
            if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1000000;
            print $1, t }'
}

printf '%-22s' "benchmark"
for i in "${!programs[@]}"; do
    printf ' %10s' "build $((i + 1)) us"
done
[ ${#programs[@]} -gt 1 ] && printf '   over build 1'
printf '\n'
for size in 80x25 200x60 1000x1000 1000x10 10x1000; do
    tables=()
    for program in "${programs[@]}"; do
        tables+=("$(size_times "$program" "$size")")
    done
    echo "${tables[0]}" | while read -r name _; do
        times=()
        for table in "${tables[@]}"; do
            times+=("$(echo "$table" | awk -v n="$name" '$1 == n { print $2 }')")
        done
        printf '%-22s' "$name"
        printf ' %10.2f' "${times[@]}"
        for time in "${times[@]:1}"; do
            awk -v a="${times[0]}" -v b="$time" 'BEGIN { printf "   %5.2fx", b / a }'
        done
        printf '\n'
    done
done
