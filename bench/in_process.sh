#!/bin/bash
# SPDX-License-Identifier: MIT
# in_process.sh - bench_frame of several builds side by side: one frame and
# each of its parts, in processor time, with the later builds over the first.
#
#   bench/in_process.sh BUILD_DIR...
#
# Each build's bench_frame runs the benchmarks of one screen size, pinned to
# one processor (IN_PROCESS_CPU, default the last one), then the next build's
# runs the same size, and so round after round (IN_PROCESS_ROUNDS, default
# 3), so that the builds see the same machine. Times are Google Benchmark's
# processor time per iteration in microseconds, each the median of the rounds.
set -eu

cpu=${IN_PROCESS_CPU:-$(($(nproc) - 1))}
rounds=${IN_PROCESS_ROUNDS:-3}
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
    taskset -c "$cpu" "$1" --benchmark_filter="/$2\$" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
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
    for _ in $(seq "$rounds"); do
        for i in "${!programs[@]}"; do
            tables[i]="${tables[i]:-}$(size_times "${programs[i]}" "$size")"$'\n'
        done
    done
    # Each benchmark once, in the order run, with the median of its rounds.
    for i in "${!tables[@]}"; do
        tables[i]=$(echo "${tables[i]}" | awk 'NF == 2 { if (!($1 in n)) order[++names] = $1; t[$1, ++n[$1]] = $2 }
            END { for (k = 1; k <= names; k++) { name = order[k]; m = n[name]
                for (a = 1; a <= m; a++) v[a] = t[name, a]
                for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
                print name, v[int((m + 1) / 2)] } }')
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
