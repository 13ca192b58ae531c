// SPDX-License-Identifier: MIT
// The fast drawing paths against the plain ones they replace. canvas_circle
// and canvas_circles against the step-by-step midpoint loop: the closed form
// of the loop's row, and the cells lit on canvases of every shape, with
// centres inside, on the edges, outside and far away, up to 32-bit extremes;
// whole ring sets frame by frame; and the line-cutting text blit against the
// byte-by-byte one.
#include "canvas.h"
#include "canvas_circle_internal.h"
#include "ring_set.h"
#include "sequence.h"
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

// The plain midpoint circle, the definition that every fast path is held
// against: the square test, then one step per column offset x = 0, 1, ...
// while y >= x, plotting the eight images of (x, y) through canvas_plot. Its
// cost follows the radius, whatever lies on the canvas.
void circle_stepwise(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character)
{
    const std::int64_t x0 = cx;
    const std::int64_t y0 = cy;
    if (x0 + r < 0 || x0 - r >= canvas->width || y0 + r < 0 || y0 - r >= canvas->height)
        return;
    std::int64_t y = r;
    std::int64_t d = 1 - std::int64_t{r};
    for (std::int64_t x = 0; y >= x; ++x) {
        const std::int64_t images[8][2] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}, {y, x}, {y, -x}, {-y, x}, {-y, -x}};
        for (const auto& image : images)
            canvas_plot(canvas, canvas_coordinate(x0 + image[0]), canvas_coordinate(y0 + image[1]), character);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
    }
}

// Products of two values up to 2^31 and their sums: below 2^63 (r <= INT_MAX,
// so r * r + r < 2^63), the widest that every target's compiler has.
using Wide = std::int64_t;

// Fills a canvas so that every cell differs from its neighbours and from '#':
// a stray write or a missing one shows wherever it falls.
void fill_pattern(Canvas* canvas)
{
    for (std::size_t i = 0; i < canvas->cells.size(); ++i)
        canvas->cells[i] = static_cast<std::int8_t>('a' + i % 23);
}

OwnedCanvas patterned_canvas(int width, int height)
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

// The first cell in which two canvases of one size differ, or "" when none does.
std::string first_difference(const Canvas* a, const Canvas* b)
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
    circle_stepwise(pair.plain, cx, cy, r, '#');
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
        std::int64_t x = 0;
        std::int64_t y = r;
        std::int64_t d = 1 - r;
        while (y >= x) {
            ASSERT_EQ(canvas_circle_row(r, x), y) << "radius " << r << ", step " << x;
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
            ++x;
        }
        // The loop stops at the first step whose row falls below it.
        ASSERT_LT(canvas_circle_row(r, x), x) << "radius " << r << ", end " << x;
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

TEST(CircleFast, DefinitionMatchesTheStepwiseLoop)
{
    // The cell-by-cell definition used for the largest radii below is itself
    // held against the loop here.
    for (std::int32_t r : {0, 1, 2, 3, 5, 8, 13, 21, 40, 41, 42, 43, 44, 99}) {
        for (std::int32_t cx : {-r - 1, -3, 0, 40, 79, 82, 80 + r}) {
            for (std::int32_t cy : {-r, 0, 12, 24, 25 + r - 1}) {
                OwnedCanvas plain = patterned_canvas(80, 25);
                circle_stepwise(plain, cx, cy, r, '#');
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
            circle_stepwise(plain, set.cx, set.cy, r, set.code);
        }
    EXPECT_EQ(first_difference(fast, plain), "");
}

namespace {

constexpr std::int32_t far_x_offsets[] = {0, 3, -50, 120, -7, INT_MAX, INT_MIN, 45, -45, 1000, 6};
constexpr std::int32_t far_y_offsets[] = {0, -1, 14, -30, 2, INT_MIN, INT_MAX, -12, 12, 7};
constexpr std::int32_t odd_spacings[] = {3, 1, 0, -4, 13, INT_MIN, 2, 17, -1};

// The rings of one frame as the plain path draws them: every radius 0, gap,
// 2 gap, ... below the larger side, each by the stepwise loop.
void ringset_draw_stepwise(const RingSet* rings)
{
    Canvas* canvas = rings->canvas;
    const std::int32_t cx =
        canvas_coordinate(std::int64_t{canvas->width / 2} + sequence_current_int32(rings->x_offsets));
    const std::int32_t cy =
        canvas_coordinate(std::int64_t{canvas->height / 2} + sequence_current_int32(rings->y_offsets));
    const std::int64_t spacing = sequence_current_int32(rings->spacings);
    const std::int64_t gap = spacing == 0 ? 1 : (spacing < 0 ? -spacing : spacing);
    for (std::int64_t r = 0; r < std::max(canvas->width, canvas->height); r += gap)
        circle_stepwise(canvas, cx, cy, static_cast<std::int32_t>(r), rings->plot_char);
}

} // namespace

TEST(RingSetFast, FramesMatchThePlainRingsDrawnInTurn)
{
    // Three sets drawn over one another, as in the scene, on canvases of every
    // shape, with centres that wander off the canvas and to 32-bit extremes,
    // for as many frames as the tables take to come round.
    const Size sizes[] = {{1, 1}, {9, 1}, {80, 25}, {200, 6}, {6, 200}, {37, 53}};
    for (const Size& size : sizes) {
        OwnedCanvas fast = patterned_canvas(size.width, size.height);
        OwnedCanvas plain = patterned_canvas(size.width, size.height);
        OwnedRingSet sets[3][2];
        const char codes[3] = {'.', '-', '+'};
        for (int k = 0; k < 3; ++k)
            for (int path = 0; path < 2; ++path) {
                current_canvas = path == 0 ? fast : plain;
                OwnedRingSet rings{ringset_create()};
                rings->plot_char = codes[k];
                if (k > 0) {
                    // The second and third sets run over tables of far centres
                    // and odd gaps, each started at its own entry.
                    ringset_take_sequences(rings, sequence_create_table(far_x_offsets),
                                           sequence_create_table(far_y_offsets), sequence_create_table(odd_spacings));
                    for (int skip = 0; skip < 2 * k; ++skip)
                        ringset_advance(rings);
                }
                sets[k][path] = std::move(rings);
            }
        for (int frame = 0; frame < 80; ++frame) {
            for (int k = 0; k < 3; ++k) {
                ringset_draw(sets[k][0]);
                ringset_draw_stepwise(sets[k][1]);
            }
            ASSERT_EQ(first_difference(fast, plain), "") << size.width << " x " << size.height << ", frame " << frame;
            for (int k = 0; k < 3; ++k)
                for (int path = 0; path < 2; ++path)
                    ringset_advance(sets[k][path]);
        }
    }
}

namespace {

// Text drawn the plain way: byte by byte through canvas_plot.
void draw_text_plain(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text, bool transparent)
{
    std::int64_t column = x;
    std::int64_t row = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            column = x;
            ++row;
            continue;
        }
        if (!(transparent && *p == ' ') && column <= INT_MAX && row <= INT_MAX)
            canvas_plot(canvas, static_cast<std::int32_t>(column), static_cast<std::int32_t>(row),
                        static_cast<unsigned char>(*p));
        ++column;
    }
}

} // namespace

TEST(TextFast, LinesCutToTheCanvasLightWhatThePlainBlitLights)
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
    const Size sizes[] = {{1, 1}, {7, 3}, {80, 25}};
    const std::int32_t far[] = {INT_MIN, INT_MIN + 5, INT_MAX - 3, INT_MAX};
    for (const Size& size : sizes)
        for (const char* text : texts)
            for (bool transparent : {false, true}) {
                std::vector<std::pair<std::int32_t, std::int32_t>> origins;
                // Every row, and every column near an edge: the middle of a wide canvas
                // adds nothing.
                for (std::int32_t x = -12; x <= size.width + 2; ++x)
                    for (std::int32_t y = -7; y <= size.height + 1; ++y)
                        if (x < 4 || x > size.width - 8)
                            origins.push_back({x, y});
                for (std::int32_t f : far)
                    origins.insert(origins.end(), {{f, 0}, {0, f}, {f, f}, {-2, f}});
                CanvasPair pair(size.width, size.height);
                for (const auto& [x, y] : origins) {
                    pair.reset();
                    if (transparent)
                        canvas_draw_text_transparent(pair.fast, x, y, text);
                    else
                        canvas_draw_text(pair.fast, x, y, text);
                    draw_text_plain(pair.plain, x, y, text, transparent);
                    ASSERT_EQ(first_difference(pair.fast, pair.plain), "")
                        << size.width << " x " << size.height << " at " << x << ", " << y
                        << (transparent ? " transparent" : "") << ": " << text;
                }
            }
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
            for (std::int64_t r = 0; r < limit; r += gap)
                circle_stepwise(pair.plain, c.cx, c.cy, static_cast<std::int32_t>(r), '#');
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
