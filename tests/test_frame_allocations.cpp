// SPDX-License-Identifier: MIT
// The frame loop allocates nothing: once the scene is built, frames of fill,
// draw, show and advance make no allocation through operator new. This
// program replaces the global operator new to count, which is why it is a
// program of its own.
#include "canvas.h"
#include "scene.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<long long> allocations{0};   // calls of operator new so far

} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

TEST(FrameLoop, AllocatesNothingOnceTheSceneIsBuilt)
{
    const std::string logo = std::string(VORNELLE_SOURCE_DIR) + "/data/wideHRF.txt";
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_NE(out, nullptr);
    struct Size { int width, height; } sizes[] = {{80, 25}, {200, 60}, {1000, 10}, {10, 1000}, {41, 13}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        OwnedCanvas canvas = blank_canvas(size.width, size.height);
        OwnedScene scene{scene_build(canvas, logo.c_str())};
        canvas_show(canvas, out);   // the stream's own buffer is made here, once
        const long long before = allocations;
        for (int frame = 0; frame < 400; ++frame) {
            canvas_fill(canvas, ' ');
            scene_draw(scene);
            canvas_show(canvas, out);
            scene_advance(scene);
        }
        EXPECT_EQ(allocations - before, 0);
    }
    std::fclose(out);
}
