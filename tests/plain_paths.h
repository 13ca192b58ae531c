// SPDX-License-Identifier: MIT
// plain_paths.h - the plain drawing paths that every fast path is held
// against, one definition of each for every test and fuzzer: the midpoint
// loop and the circle it steps column by column, a ring set's rings as those
// circles in turn, and text plotted byte by byte. Each sends every cell
// through canvas_plot, so that what lands is exactly what canvas_plot keeps,
// and costs what its steps cost, whatever lies on the canvas. Beside them,
// the grounds that show a stray or a missing write, and the first cell in
// which two canvases differ.
//
//   CanvasPair pair(80, 25);                 // two patterned canvases
//   canvas_circle(pair.fast, 40, 12, 9, '#');
//   plain_circle(pair.plain, 40, 12, 9, '#');
//   ASSERT_EQ(first_difference(pair.fast, pair.plain), "");
#pragma once

#include "canvas.h"
#include "ring_set.h"
#include "sequence.h"
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <string>

// The midpoint loop of radius r >= 0: visit(x, y) for each step x = 0, 1, ...
// while y >= x, the row y starting at r and dropping by the loop's decision
// value, which starts at 1 - r.
template <typename Visit>
void plain_circle_steps(std::int64_t r, Visit visit)
{
    std::int64_t y = r;
    std::int64_t d = 1 - r;
    for (std::int64_t x = 0; y >= x; ++x) {
        visit(x, y);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
    }
}

// The midpoint circle of radius r around (cx, cy): the square test, then the
// eight images of every step (x, y) of the loop. A negative r draws nothing.
inline void plain_circle(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character)
{
    const std::int64_t x0 = cx;
    const std::int64_t y0 = cy;
    if (x0 + r < 0 || x0 - r >= canvas->width || y0 + r < 0 || y0 - r >= canvas->height)
        return;
    plain_circle_steps(r, [&](std::int64_t x, std::int64_t y) {
        const std::int64_t images[8][2] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}, {y, x}, {y, -x}, {-y, x}, {-y, -x}};
        for (const auto& image : images)
            canvas_plot(canvas, canvas_coordinate(x0 + image[0]), canvas_coordinate(y0 + image[1]), character);
    });
}

// Concentric circles of the radii 0, gap, 2 gap, ... below limit, each drawn
// by plain_circle in turn; gap >= 1.
inline void plain_rings(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int64_t gap, std::int64_t limit,
                        std::int32_t character)
{
    for (std::int64_t r = 0; r < limit; r += gap)
        plain_circle(canvas, cx, cy, static_cast<std::int32_t>(r), character);
}

// The rings of a ring set's current frame on its canvas: centred at the
// middle of the canvas moved by the current offsets, every gap the current
// spacing's size (0 counts as 1), below the larger side.
inline void plain_ringset_draw(const RingSet* rings)
{
    Canvas* canvas = rings->canvas;
    const std::int32_t cx =
        canvas_coordinate(std::int64_t{canvas->width / 2} + sequence_current_int32(rings->x_offsets));
    const std::int32_t cy =
        canvas_coordinate(std::int64_t{canvas->height / 2} + sequence_current_int32(rings->y_offsets));
    const std::int64_t spacing = sequence_current_int32(rings->spacings);
    const std::int64_t gap = spacing == 0 ? 1 : (spacing < 0 ? -spacing : spacing);
    plain_rings(canvas, cx, cy, gap, std::max(canvas->width, canvas->height), rings->plot_char);
}

// Text from (x, y), byte by byte: a newline goes back to column x one row
// down, every other byte takes one cell, and when transparent a blank leaves
// its cell as it is. Columns and rows are counted in 64 bits, so that a line
// running past 32 bits lands nowhere rather than wrapping around.
inline void plain_text(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text, bool transparent)
{
    std::int64_t column = x;
    std::int64_t row = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            column = x;
            ++row;
            continue;
        }
        if (!(transparent && *p == ' '))
            canvas_plot(canvas, canvas_coordinate(column), canvas_coordinate(row), static_cast<unsigned char>(*p));
        ++column;
    }
}

// --- grounds and comparison ----------------------------------------------------

// Fills a canvas so that every cell differs from its neighbours and from '#':
// a stray write or a missing one shows wherever it falls.
inline void fill_pattern(Canvas* canvas)
{
    for (std::size_t i = 0; i < canvas->cells.size(); ++i)
        canvas->cells[i] = static_cast<std::int8_t>('a' + i % 23);
}

inline OwnedCanvas patterned_canvas(int width, int height)
{
    OwnedCanvas canvas = blank_canvas(width, height);
    fill_pattern(canvas);
    return canvas;
}

// Two patterned canvases of one size, one for each path, reused from case to case.
struct CanvasPair {
    OwnedCanvas fast;
    OwnedCanvas plain;

    CanvasPair(int width, int height) : fast(patterned_canvas(width, height)), plain(patterned_canvas(width, height)) {}
    void reset()
    {
        fill_pattern(fast);
        fill_pattern(plain);
    }
};

// Bytes from a fixed linear congruential sequence, so that every run of a
// test sees the same noise.
struct Noise {
    std::uint32_t state;
};

inline std::uint32_t noise_next(Noise& noise)
{
    noise.state = noise.state * 1664525u + 1013904223u;
    return noise.state >> 24;
}

// Fills every cell with noise of letters and high bytes.
inline void canvas_noise(Canvas* canvas, Noise& noise)
{
    for (std::int8_t& cell : canvas->cells)
        cell = static_cast<std::int8_t>(noise_next(noise) % 3 == 0 ? 0xE9 : 'a' + noise_next(noise) % 26);
}

// The first cell in which two canvases of one size differ, or "" when none does.
inline std::string first_difference(const Canvas* a, const Canvas* b)
{
    if (a->cells == b->cells)
        return "";
    for (int r = 0; r < a->height; ++r)
        for (int c = 0; c < a->width; ++c)
            if (cell_at(a, c, r) != cell_at(b, c, r))
                return "cell (" + std::to_string(c) + ", " + std::to_string(r) + "): " +
                       std::to_string(cell_at(a, c, r)) + " against " + std::to_string(cell_at(b, c, r));
    return "";
}
