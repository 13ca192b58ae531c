#!/bin/bash
# SPDX-License-Identifier: MIT
# ring_paths.sh - what each ring path earns: four Release bench builds that
# differ only in the ring paths they keep, measured side by side.
#
#   bench/ring_paths.sh [BENCH_BUILD]     (default: build-bench in the source tree)
#
# Configures and builds, under BENCH_BUILD/ring-paths/, the intro with
# VORNELLE_BENCH_RING_PATHS empty (as shipped: images, bands, circles),
# no-images (bands, circles), circles-only (one canvas_circle per ring) and
# wide-images (images also on screens narrower than 32 columns), in that
# order, then runs bench/in_process.sh on the four (bench_frame in process,
# RingSets being the rings alone) and bench/frame_rate.sh on the four (the
# whole process). Both scripts' settings apply (IN_PROCESS_ROUNDS,
# FRAME_RATE_PERCENT, FRAME_RATE_INSTRUCTIONS, ...); JOBS sets the build's
# parallelism (default 2).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
top=${1:-$root/build-bench}/ring-paths
jobs=${JOBS:-2}
builds=()
for paths in shipped no-images circles-only wide-images; do
    value=$paths
    [ "$paths" != shipped ] || value=
    dir=$top/$paths
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORNELLE_BENCH=ON -DVORNELLE_TESTS=OFF \
        -DVORNELLE_MUSIC=OFF -DVORNELLE_BENCH_RING_PATHS="$value" >/dev/null
    cmake --build "$dir" -j "$jobs" --target vornelle-silent bench_frame bound frame_sink >/dev/null
    builds+=("$dir")
done
"$here/in_process.sh" "${builds[@]}"
"$here/frame_rate.sh" "${builds[@]}"
