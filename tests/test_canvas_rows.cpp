// SPDX-License-Identifier: MIT
// The block-wise row rules under the text blit and the ring images, held
// against the plain path: every cell stored one by one through canvas_plot.
#include "canvas.h"
#include "canvas_rows.h"
#include "plain_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Run lengths around the block size: shorter than one block, exactly one,
// one block and an overlapping last one, whole blocks, and long rows.
constexpr std::size_t row_counts[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 80, 199, 1000};

} // namespace

// A run of count cells in the middle of a row, with cells on both sides that
// no rule may touch: the block rule gives what the cell-by-cell rule gives.
TEST(CanvasRows, RowRulesStoreWhatPlottingEachCellStores)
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
