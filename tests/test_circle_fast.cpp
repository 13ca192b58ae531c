// SPDX-License-Identifier: MIT
// The fast circle paths against the plain midpoint circle: the closed form of
// the loop's row and the least row that the band path relies on; the cells
// that canvas_circle and canvas_circles light on canvases of every shape,
// with centres inside, on the edges, outside and far away, up to 32-bit
// extremes.
#include "canvas.h"
#include "canvas_circle_internal.h"
#include "plain_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Products of two values up to 2^31 and their sums: below 2^63 (r <= INT_MAX,
// so r * r + r < 2^63), the widest that every target's compiler has.
using Wide = std::int64_t;

// Whether the cell at offset (a, b) from the centre, both at least 0, is a
// step (x, y) of the loop of radius r >= 1 or its mirror (y, x): y is the
// largest with y (y - 1) < r^2 - x^2, and the loop runs while y >= x.
bool on_outline(std::int64_t r, std::int64_t a, std::int64_t b)
{
    const auto is_step = [r](Wide x, Wide y) {
        // Past these no step lies (y > x > r leaves c < 0; y > r + 1 gives
        // y (y - 1) > r^2), and they keep the products below in range.
        if (x > r || y > r + 1)
            return false;
        const Wide c = Wide{r} * r - x * x;
        return y >= x && y * (y - 1) < c && (y + 1) * y >= c;
    };
    return is_step(a, b) || is_step(b, a);
}

// The outline of radius r around (cx, cy) drawn with '#' from the definition,
// cell by cell, onto a patterned canvas.
OwnedCanvas outline_by_definition(int width, int height, std::int64_t cx, std::int64_t cy, std::int64_t r)
{
    OwnedCanvas canvas = patterned_canvas(width, height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const std::int64_t a = column > cx ? column - cx : cx - column;
            const std::int64_t b = row > cy ? row - cy : cy - row;
            const bool lit = r == 0 ? a == 0 && b == 0 : r > 0 && on_outline(r, a, b);
            if (lit)
                canvas->cells[static_cast<std::size_t>(row) * width + column] = '#';
        }
    return canvas;
}

// canvas_circle and the stepwise loop, each on its own freshly patterned
// canvas; returns where they differ, or "" when they agree.
std::string fast_against_stepwise(CanvasPair& pair, std::int32_t cx, std::int32_t cy, std::int32_t r)
{
    pair.reset();
    canvas_circle(pair.fast, cx, cy, r, '#');
    plain_circle(pair.plain, cx, cy, r, '#');
    return first_difference(pair.fast, pair.plain);
}

struct Size {
    int width;
    int height;
};

// Wide, flat, tall, tiny and square canvases.
constexpr Size canvas_sizes[] = {{1, 1}, {1, 9}, {9, 1}, {13, 7}, {80, 25}, {200, 3}, {3, 200}, {40, 40}};

} // namespace

TEST(CircleRow, IntegerSquareRootIsExact)
{
    struct Case { std::uint64_t n, root; } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {15, 3}, {16, 4},
        {(1ull << 62) - 1, (1ull << 31) - 1}, {1ull << 62, 1ull << 31},
        {4611686014132420609ull, 2147483647ull},      // (2^31 - 1)^2
        {4611686014132420608ull, 2147483646ull},      // one below it
        {18446744065119617025ull, 4294967295ull},     // (2^32 - 1)^2
        {18446744073709551615ull, 4294967295ull},     // 2^64 - 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas_isqrt(c.n), c.root) << c.n;
    for (std::uint64_t s = 0; s < 3000; ++s) {
        ASSERT_EQ(canvas_isqrt(s * s), s);
        ASSERT_EQ(canvas_isqrt(s * s + 2 * s), s);   // (s + 1)^2 - 1
    }
}

TEST(CircleRow, ClosedFormIsTheLoopsRowForEveryRadiusBelow2500)
{
    for (std::int64_t r = 1; r < 2500; ++r) {
        std::int64_t wrong = -1;   // the first step whose row the closed form misses
        std::int64_t end = 0;      // the step after the last
        plain_circle_steps(r, [&](std::int64_t x, std::int64_t y) {
            if (wrong < 0 && canvas_circle_row(r, x) != y)
                wrong = x;
            end = x + 1;
        });
        ASSERT_EQ(wrong, -1) << "radius " << r << ": closed form " << canvas_circle_row(r, wrong);
        // The loop stops at the first step whose row falls below it.
        ASSERT_LT(canvas_circle_row(r, end), end) << "radius " << r << ", end " << end;
    }
}

TEST(CircleRow, ClosedFormHoldsItsDefinitionAtTheLargestRadii)
{
    const std::int64_t radii[] = {2500, 46341, 65535, 65536, 1000000007, INT_MAX};
    for (std::int64_t r : radii) {
        for (std::int64_t x : {std::int64_t{0}, std::int64_t{1}, r / 3, r * 7 / 10, r * 707 / 1000, r - 1}) {
            const Wide y = canvas_circle_row(r, x);
            const Wide c = Wide{r} * r - Wide{x} * x;
            EXPECT_TRUE(y * (y - 1) < c && (y + 1) * y >= c) << "radius " << r << ", step " << x;
        }
    }
}

// Every row of the loop, walked for each radius below 3000, is at least
// canvas_circle_least_row.
TEST(CircleRow, NoStepOfTheLoopFallsBelowTheLeastRow)
{
    for (std::int64_t r = 0; r < 3000; ++r) {
        std::int64_t least = r;   // the least row of the loop
        plain_circle_steps(r, [&](std::int64_t, std::int64_t y) { least = std::min(least, y); });
        ASSERT_GE(least, canvas_circle_least_row(r)) << "radius " << r;
    }
}

// The least row is a step of the loop, so every row is at least it: for
// every radius up to 300000 and for radii spread up to 2^31 - 1, step
// k = canvas_circle_least_row(r) has a row of at least k, by the row's
// definition (k (k - 1) < r^2 - k^2) and by the closed form. The edges show
// how little room there is: floor(71r / 100) would be no step at radius 100,
// whose last step is 70, and would lie above the row 202 of radius 286.
TEST(CircleRow, LeastRowIsAStepOfTheLoopForEveryRadius)
{
    const auto check = [](std::int64_t r) {
        const std::int64_t k = canvas_circle_least_row(r);
        if (k == 0)
            return ::testing::AssertionSuccess();   // step 0, row r, is in every loop
        if (k >= r || k * (k - 1) >= r * r - k * k || canvas_circle_row(r, k) < k)
            return ::testing::AssertionFailure() << "radius " << r << ": step " << k << " is not in the loop";
        return ::testing::AssertionSuccess();
    };
    for (std::int64_t r = 0; r <= 300000; ++r)
        ASSERT_TRUE(check(r));
    for (std::int64_t r = 300001; r < INT_MAX; r += 104729)
        ASSERT_TRUE(check(r));
    for (std::int64_t r : {std::int64_t{INT_MAX} - 1, std::int64_t{INT_MAX}})
        ASSERT_TRUE(check(r));

    struct Case { std::int64_t r, least; } edges[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {10, 7}, {100, 70},
                                                      {INT_MAX, 1503238552}};
    for (const Case& c : edges)
        EXPECT_EQ(canvas_circle_least_row(c.r), c.least) << c.r;
    EXPECT_GE(canvas_circle_row(100, 70), 70);
    EXPECT_LT(canvas_circle_row(100, 71), 71);
    EXPECT_EQ(canvas_circle_row(286, 202), 202);
}

TEST(CircleFast, DefinitionMatchesTheStepwiseLoop)
{
    // The cell-by-cell definition used for the largest radii below is itself
    // held against the loop here.
    for (std::int32_t r : {0, 1, 2, 3, 5, 8, 13, 21, 40, 41, 42, 43, 44, 99}) {
        for (std::int32_t cx : {-r - 1, -3, 0, 40, 79, 82, 80 + r}) {
            for (std::int32_t cy : {-r, 0, 12, 24, 25 + r - 1}) {
                OwnedCanvas plain = patterned_canvas(80, 25);
                plain_circle(plain, cx, cy, r, '#');
                OwnedCanvas defined = outline_by_definition(80, 25, cx, cy, r);
                ASSERT_EQ(first_difference(plain, defined), "") << "centre " << cx << ", " << cy << " radius " << r;
            }
        }
    }
}

TEST(CircleFast, SameCellsAsTheStepwiseLoopOnEveryShapeOfCanvas)
{
    const std::int32_t radii[] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 13, 17, 24, 31, 40, 57, 64, 99, 128, 200, 313, 1000, 2499};
    for (const Size& size : canvas_sizes) {
        const std::int32_t w = size.width;
        const std::int32_t h = size.height;
        CanvasPair pair(w, h);
        for (std::int32_t r : radii) {
            // Centres beyond each edge by more than r, by exactly r, just
            // inside reach, on the edges, inside and in the middle.
            const std::int32_t columns[] = {-r - 1, -r, -r + 1, -r / 2, -3, 0, w / 2, w - 1, w + 2, w + r / 2, w - 1 + r, w + r};
            const std::int32_t rows[] = {-r - 1, -r, -r + 1, -r / 2, -3, 0, h / 2, h - 1, h + 2, h + r / 2, h - 1 + r, h + r};
            for (std::int32_t cx : columns)
                for (std::int32_t cy : rows)
                    ASSERT_EQ(fast_against_stepwise(pair, cx, cy, r), "")
                        << w << " x " << h << ", centre " << cx << ", " << cy << ", radius " << r;
        }
    }
}

TEST(CircleFast, EveryRadiusAroundFixedCentres)
{
    // Each radius from the centre cell to well past the farthest corner,
    // through the radii at which the circle first encloses the whole canvas.
    struct Case { Size size; std::int32_t cx, cy; } cases[] = {
        {{80, 25}, 40, 12}, {{80, 25}, 85, 13}, {{80, 25}, -45, -12}, {{1000, 3}, 500, 1},
        {{3, 1000}, 1, 520}, {{1, 1}, 0, 0}, {{17, 17}, 8, 8},
    };
    for (const Case& c : cases) {
        CanvasPair pair(c.size.width, c.size.height);
        for (std::int32_t r = 0; r <= 160; ++r)
            ASSERT_EQ(fast_against_stepwise(pair, c.cx, c.cy, r), "")
                << c.size.width << " x " << c.size.height << ", centre " << c.cx << ", " << c.cy << ", radius " << r;
    }
    CanvasPair strip(1000, 3);
    for (std::int32_t r = 490; r <= 1500; r += 7)
        ASSERT_EQ(fast_against_stepwise(strip, 480, 1, r), "") << "radius " << r;
}

TEST(CircleFast, ThirtyTwoBitExtremesLightTheCellsOfTheDefinition)
{
    // The stepwise loop would take billions of steps here; the definition
    // decides cell by cell instead.
    struct Case { Size size; std::int32_t cx, cy, r; } cases[] = {
        {{80, 25}, INT_MAX, 12, INT_MAX},           // leftmost column of the circle on column 0
        {{80, 25}, INT_MAX - 79, 12, INT_MAX},      // ... on column 79
        {{80, 25}, INT_MIN + 1, 12, INT_MAX},       // rightmost column on column 0
        {{80, 25}, 40, INT_MAX, INT_MAX},           // top row on row 0
        {{80, 25}, 40, INT_MIN + 24, INT_MAX},      // bottom row on row 24
        {{80, 25}, 40, 12, INT_MAX},                // encloses the canvas
        {{80, 25}, INT_MIN, INT_MIN, INT_MAX},      // square wholly outside
        {{80, 25}, INT_MAX, INT_MAX, INT_MAX},      // corner of the square on the canvas
        {{80, 25}, 1518500250, 1518500250, INT_MAX},   // the diagonal passes near the canvas
        {{1, 1}, INT_MAX, 0, INT_MAX},
        {{1, 1}, 0, INT_MIN + 1, INT_MAX},
        {{1000, 3}, 1000000000, 1, 1000000000},
        {{3, 1000}, 1, -1000000000 + 500, 1000000000},
        {{80, 25}, 0, 0, INT_MIN},
        {{80, 25}, 65535, 46341, 80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height << ", centre " << c.cx << ", "
                                        << c.cy << ", radius " << c.r);
        OwnedCanvas fast = patterned_canvas(c.size.width, c.size.height);
        canvas_circle(fast, c.cx, c.cy, c.r, '#');
        OwnedCanvas defined = outline_by_definition(c.size.width, c.size.height, c.cx, c.cy, c.r);
        EXPECT_EQ(first_difference(fast, defined), "");
    }
    // One of these must light something, or the cases test only the rejects.
    OwnedCanvas edge = blank_canvas(80, 25);
    canvas_circle(edge, INT_MAX, 12, INT_MAX, '#');
    EXPECT_EQ(cell_at(edge, 0, 12), '#');
}

TEST(CircleFast, LaterCirclesStillDrawOverEarlierOnes)
{
    // Rings of a set and of several sets cross; each path draws them in the
    // same order, so the same ring must win every shared cell.
    OwnedCanvas fast = patterned_canvas(80, 25);
    OwnedCanvas plain = patterned_canvas(80, 25);
    const struct { std::int32_t cx, cy, gap; char code; } sets[] = {
        {41, 12, 3, '.'}, {46, 15, 4, '-'}, {85, 13, 5, '+'}, {-3, 2, 2, 'o'},
    };
    for (const auto& set : sets)
        for (std::int32_t r = 0; r < 80; r += set.gap) {
            canvas_circle(fast, set.cx, set.cy, r, set.code);
            plain_circle(plain, set.cx, set.cy, r, set.code);
        }
    EXPECT_EQ(first_difference(fast, plain), "");
}

TEST(CirclesFast, ConcentricCirclesLightWhatEachCircleLightsInTurn)
{
    // Bands (wide flat and tall thin canvases), where the circles are drawn
    // line by line, and canvases where they are drawn one by one; centres on,
    // beside and far off the canvas; gaps from 1 up past the limit.
    struct Case { Size size; std::int32_t cx, cy; } cases[] = {
        {{300, 4}, 150, 2},   {{300, 4}, 150, 9},    {{300, 4}, 150, -6},  {{300, 4}, -40, 1},
        {{300, 4}, 345, -3},  {{4, 300}, 2, 150},    {{4, 300}, 11, 150},  {{4, 300}, -9, 310},
        {{500, 1}, 250, 0},   {{1, 500}, 0, 250},    {{1, 500}, 3, -2},    {{80, 25}, 40, 12},
        {{80, 25}, 85, 13},   {{120, 9}, 60, 4},     {{9, 120}, 4, 60},    {{60, 60}, 30, 30},
    };
    const std::int32_t gaps[] = {1, 2, 3, 5, 7, 13, 17, 40, 499, 500, 501};
    for (const Case& c : cases) {
        CanvasPair pair(c.size.width, c.size.height);
        for (std::int32_t gap : gaps) {
            const std::int32_t limit = std::max(c.size.width, c.size.height);
            pair.reset();
            canvas_circles(pair.fast, c.cx, c.cy, gap, limit, '#');
            plain_rings(pair.plain, c.cx, c.cy, gap, limit, '#');
            ASSERT_EQ(first_difference(pair.fast, pair.plain), "")
                << c.size.width << " x " << c.size.height << ", centre " << c.cx << ", " << c.cy << ", gap " << gap;
        }
    }
    // Nothing at all for a gap or a limit below 1.
    OwnedCanvas canvas = blank_canvas(20, 20);
    canvas_circles(canvas, 10, 10, 0, 20, '#');
    canvas_circles(canvas, 10, 10, -3, 20, '#');
    canvas_circles(canvas, 10, 10, 2, 0, '#');
    EXPECT_TRUE(inked_cells(canvas).empty());
}
