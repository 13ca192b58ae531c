// SPDX-License-Identifier: MIT
// bench_frame.cpp - what one frame costs, and each of its parts, at five
// screen sizes, each listed after the bound at that size.
//
//   build-bench/bench/bench_frame [--benchmark_filter=1000x10]
//
// Bound/WxH fills the W x H cells and writes the W x H bytes to a memory stream
// in one piece: no frame can cost less. Frame/WxH is the driver's loop body:
// fill, scene_draw, canvas_show into the same kind of stream, scene_advance.
// The parts run on their own over a canvas of the same size:
//   RingSets   the scene's three ring sets drawn and advanced
//   BigCircle  one canvas_circle of a radius ten times the canvas's larger side
//              whose outline crosses the middle of the canvas
//   Scroller   the scroll text drawn and advanced
//   Logo       the logo blitted transparently
// Every timed iteration also advances what it drew, so that the times are
// averages over the motion rather than one picture.
#include "canvas.h"
#include "ring_set.h"
#include "scene.h"
#include "scroller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct BenchSize {
    std::int32_t width;
    std::int32_t height;
};

constexpr BenchSize bench_sizes[] = {{80, 25}, {200, 60}, {1000, 1000}, {1000, 10}, {10, 1000}};

const char bench_logo_path[] = VORNELLE_SOURCE_DIR "/data/wideHRF.txt";

// A canvas of the size, current, with the scene built on it.
struct BenchScene {
    Canvas* canvas;
    Scene* scene;
};

BenchScene bench_scene(BenchSize size)
{
    Canvas* canvas = canvas_create();
    canvas_resize(canvas, size.width, size.height);
    return {canvas, scene_build(canvas, bench_logo_path)};
}

// A stream over a buffer that holds one frame; rewound before every frame, so
// that writing costs a copy and never an allocation.
struct FrameStream {
    std::vector<char> buffer;
    std::FILE* file;
};

FrameStream frame_stream(BenchSize size)
{
    FrameStream stream;
    stream.buffer.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) + 1, 0);
    stream.file = fmemopen(stream.buffer.data(), stream.buffer.size(), "w");
    return stream;
}

void frame_counters(benchmark::State& state, BenchSize size)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size.width * size.height);
}

void bench_bound(benchmark::State& state, BenchSize size)
{
    std::vector<char> cells(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    FrameStream stream = frame_stream(size);
    char fill = ' ';
    for (auto _ : state) {
        std::rewind(stream.file);
        std::memset(cells.data(), fill, cells.size());
        std::fwrite(cells.data(), 1, cells.size(), stream.file);
        std::fflush(stream.file);
        fill = fill == ' ' ? '.' : ' ';
    }
    std::fclose(stream.file);
    frame_counters(state, size);
}

void bench_frame(benchmark::State& state, BenchSize size)
{
    BenchScene bench = bench_scene(size);
    FrameStream stream = frame_stream(size);
    for (auto _ : state) {
        std::rewind(stream.file);
        canvas_fill(bench.canvas, ' ');
        scene_draw(bench.scene);
        canvas_show(bench.canvas, stream.file);
        scene_advance(bench.scene);
    }
    std::fclose(stream.file);
    frame_counters(state, size);
}

void bench_ring_sets(benchmark::State& state, BenchSize size)
{
    BenchScene bench = bench_scene(size);
    RingSet* sets[] = {bench.scene->dots_ring_set, bench.scene->dashes_ring_set, bench.scene->pluses_ring_set};
    for (auto _ : state) {
        for (RingSet* set : sets)
            ringset_draw(set);
        for (RingSet* set : sets)
            ringset_advance(set);
        benchmark::DoNotOptimize(bench.canvas->cells.data());
    }
    frame_counters(state, size);
}

void bench_big_circle(benchmark::State& state, BenchSize size)
{
    BenchScene bench = bench_scene(size);
    const std::int32_t r = 10 * std::max(size.width, size.height) + 7;
    std::int32_t shift = 0;
    for (auto _ : state) {
        // The top of the circle sweeps across the canvas's middle rows.
        canvas_circle(bench.canvas, size.width / 2 + shift, size.height / 2 + r, r, '+');
        shift = (shift + 1) % 16;
        benchmark::DoNotOptimize(bench.canvas->cells.data());
    }
    frame_counters(state, size);
}

void bench_scroller(benchmark::State& state, BenchSize size)
{
    BenchScene bench = bench_scene(size);
    for (auto _ : state) {
        scroller_draw(bench.scene->scroller);
        scroller_advance(bench.scene->scroller);
        benchmark::DoNotOptimize(bench.canvas->cells.data());
    }
    frame_counters(state, size);
}

void bench_logo(benchmark::State& state, BenchSize size)
{
    BenchScene bench = bench_scene(size);
    const char* logo = bench.scene->logo_text.data();
    std::int32_t sway = 0;
    for (auto _ : state) {
        canvas_draw_text_transparent(bench.canvas, bench.scene->logo_x + sway, bench.scene->logo_y, logo);
        sway = (sway + 1) % 8;
        benchmark::DoNotOptimize(bench.canvas->cells.data());
    }
    frame_counters(state, size);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const struct {
        const char* name;
        void (*run)(benchmark::State&, BenchSize);
    } benches[] = {
        {"Bound", bench_bound},       {"Frame", bench_frame},       {"RingSets", bench_ring_sets},
        {"BigCircle", bench_big_circle}, {"Scroller", bench_scroller}, {"Logo", bench_logo},
    };
    for (const BenchSize& size : bench_sizes)
        for (const auto& bench : benches) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/%dx%d", bench.name, size.width, size.height);
            benchmark::RegisterBenchmark(name, bench.run, size);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
