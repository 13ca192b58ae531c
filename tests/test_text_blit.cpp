// SPDX-License-Identifier: MIT
// The text blit, opaque and transparent, against the plain text plotted byte
// by byte: lines cut to the canvas at every edge and at 32-bit extremes, and
// lines of every length on both sides of the row block.
#include "canvas.h"
#include "plain_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Line lengths around the row block of 16 cells: shorter than one block,
// exactly one, one block and an overlapping last one, whole blocks, and long
// lines.
constexpr std::size_t line_lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 80, 199};

} // namespace

TEST(TextBlit, LinesCutToTheCanvasLightWhatThePlainBlitLights)
{
    const char* texts[] = {
        "",
        "a",
        "ab\ncd",
        "\n\nlead",
        "trail\n",
        "a b  c\n d e \n\n  f",
        "a line much longer than the widest canvas of these cases, to run past it",
        "tab\there\r\nhigh \xe9\xff byte\n\x80",
        "#####\n#   #\n# # #\n#   #\n#####\n      ",
    };
    const Cell sizes[] = {{1, 1}, {7, 3}, {80, 25}};
    const std::int32_t far[] = {INT_MIN, INT_MIN + 5, INT_MAX - 3, INT_MAX};
    for (const auto& [width, height] : sizes)
        for (const char* text : texts)
            for (bool transparent : {false, true}) {
                std::vector<std::pair<std::int32_t, std::int32_t>> origins;
                // Every row, and every column near an edge: the middle of a wide canvas
                // adds nothing.
                for (std::int32_t x = -12; x <= width + 2; ++x)
                    for (std::int32_t y = -7; y <= height + 1; ++y)
                        if (x < 4 || x > width - 8)
                            origins.push_back({x, y});
                for (std::int32_t f : far)
                    origins.insert(origins.end(), {{f, 0}, {0, f}, {f, f}, {-2, f}});
                CanvasPair pair(width, height);
                for (const auto& [x, y] : origins) {
                    pair.reset();
                    if (transparent)
                        canvas_draw_text_transparent(pair.fast, x, y, text);
                    else
                        canvas_draw_text(pair.fast, x, y, text);
                    plain_text(pair.plain, x, y, text, transparent);
                    ASSERT_EQ(first_difference(pair.fast, pair.plain), "")
                        << width << " x " << height << " at " << x << ", " << y
                        << (transparent ? " transparent" : "") << ": " << text;
                }
            }
}

// Texts whose lines take every length of line_lengths, placed so that the lines
// start and end on both sides of each edge and of the block size, drawn
// opaque and transparent over noise: the blit stores exactly the cells that
// canvas_plot keeps of every byte.
TEST(TextBlit, TextBlitsStoreWhatPlottingEachByteStores)
{
    std::string text;
    Noise noise{7};
    for (const std::size_t length : line_lengths) {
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
                    plain_text(plain, x, y, text.c_str(), transparent);
                    ASSERT_EQ(canvas_rows(fast), canvas_rows(plain));
                }
    }
}
