// SPDX-License-Identifier: MIT
// The block-wise row rules under the text blit and the ring images, held
// against the plain path: every cell stored one by one through canvas_plot.
#include "canvas.h"
#include "canvas_rows.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bytes from a fixed linear congruential sequence, so that every run of the
// test sees the same noise.
struct Noise {
    std::uint32_t state;
};

std::uint32_t noise_next(Noise& noise)
{
    noise.state = noise.state * 1664525u + 1013904223u;
    return noise.state >> 24;
}

// Run lengths around the block size: shorter than one block, exactly one,
// one block and an overlapping last one, whole blocks, and long rows.
constexpr std::size_t row_counts[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 80, 199, 1000};

// Fills every cell with noise of printable and high bytes.
void canvas_noise(Canvas* canvas, Noise& noise)
{
    for (std::int8_t& cell : canvas->cells)
        cell = static_cast<std::int8_t>(noise_next(noise) % 3 == 0 ? 0xE9 : 'a' + noise_next(noise) % 26);
}

} // namespace

// A run of count cells in the middle of a row, with cells on both sides that
// no rule may touch: the block rule gives what the cell-by-cell rule gives.
TEST(FastPaths, RowRulesStoreWhatPlottingEachCellStores)
{
    constexpr std::int32_t margin = 19;
    for (const std::size_t count : row_counts) {
        SCOPED_TRACE("count " + std::to_string(count));
        const std::int32_t width = static_cast<std::int32_t>(count) + 2 * margin;
        Noise noise{static_cast<std::uint32_t>(count)};
        OwnedCanvas fast = blank_canvas(width, 1);
        OwnedCanvas plain = blank_canvas(width, 1);
        canvas_noise(fast, noise);
        plain->cells = fast->cells;
        std::vector<std::int8_t> mask(count);
        std::string text(count, ' ');
        for (std::size_t i = 0; i < count; ++i) {
            mask[i] = noise_next(noise) % 2 == 0 ? std::int8_t{-1} : std::int8_t{0};
            text[i] = noise_next(noise) % 2 == 0 ? ' ' : static_cast<char>("#x\xE9~"[noise_next(noise) % 4]);
        }

        canvas_row_select(fast->cells.data() + margin, mask.data(), count, '+');
        for (std::size_t i = 0; i < count; ++i)
            if (mask[i] != 0)
                canvas_plot(plain, margin + static_cast<std::int32_t>(i), 0, '+');
        EXPECT_EQ(canvas_row(fast, 0), canvas_row(plain, 0)) << "select";

        canvas_row_overlay(fast->cells.data() + margin, text.data(), count);
        for (std::size_t i = 0; i < count; ++i)
            if (text[i] != ' ')
                canvas_plot(plain, margin + static_cast<std::int32_t>(i), 0, static_cast<unsigned char>(text[i]));
        EXPECT_EQ(canvas_row(fast, 0), canvas_row(plain, 0)) << "overlay";
    }
}

// Texts whose lines take every length of the table, placed so that the lines
// start and end on both sides of each edge and of the block size, drawn
// opaque and transparent over noise: the blit stores exactly the cells that
// canvas_plot keeps of every byte.
TEST(FastPaths, TextBlitsStoreWhatPlottingEachByteStores)
{
    std::string text;
    Noise noise{7};
    for (const std::size_t length : row_counts) {
        if (length > 200)
            continue;
        for (std::size_t i = 0; i < length; ++i)
            text += noise_next(noise) % 3 == 0 ? ' ' : static_cast<char>('A' + noise_next(noise) % 26);
        text += '\n';
    }
    text += "   last line\xE9 ";
    const Cell sizes[] = {{5, 3}, {16, 4}, {33, 20}, {100, 7}, {250, 16}};
    for (const auto& [width, height] : sizes) {
        const std::int32_t columns[] = {-220, -40, -17, -16, -1, 0, 1, 15, 16, 17, width - 17, width - 16, width - 1};
        for (const std::int32_t x : columns)
            for (const std::int32_t y : {-3, 0, height - 5})
                for (const bool transparent : {false, true}) {
                    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) +
                                 "," + std::to_string(y) + (transparent ? " transparent" : " opaque"));
                    OwnedCanvas fast = blank_canvas(width, height);
                    canvas_noise(fast, noise);
                    OwnedCanvas plain = blank_canvas(width, height);
                    plain->cells = fast->cells;
                    if (transparent)
                        canvas_draw_text_transparent(fast, x, y, text.c_str());
                    else
                        canvas_draw_text(fast, x, y, text.c_str());
                    std::int32_t column = x;
                    std::int32_t row = y;
                    for (const char byte : text) {
                        if (byte == '\n') {
                            column = x;
                            ++row;
                            continue;
                        }
                        if (!transparent || byte != ' ')
                            canvas_plot(plain, column, row, static_cast<unsigned char>(byte));
                        ++column;
                    }
                    ASSERT_EQ(canvas_rows(fast), canvas_rows(plain));
                }
    }
}
