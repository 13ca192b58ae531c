// SPDX-License-Identifier: MIT
// Shape primitives: spans, boxes, lines and both circle outlines.
#include "canvas.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

// Runs draw on a fresh blank canvas and returns the cells it lit.
template <typename Draw>
std::set<Cell> lit(int width, int height, Draw draw)
{
    OwnedCanvas canvas = blank_canvas(width, height);
    draw(canvas);
    std::set<Cell> cells = inked_cells(canvas);
    return cells;
}

std::set<Cell> row_cells(int x0, int x1, int y)
{
    std::set<Cell> cells;
    for (int x = x0; x <= x1; ++x)
        cells.insert({x, y});
    return cells;
}

// The eight-way images of the given first-octant offsets around (cx, cy).
std::set<Cell> symmetric(int cx, int cy, std::initializer_list<Cell> offsets)
{
    std::set<Cell> cells;
    for (const Cell& o : offsets)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                cells.insert({cx + sx * o.first, cy + sy * o.second});
                cells.insert({cx + sx * o.second, cy + sy * o.first});
            }
    return cells;
}

} // namespace

TEST(Spans, HorizontalSpanOrdersAndCutsItsEnds)
{
    struct Case { int x0, x1, y; std::set<Cell> expected; } cases[] = {
        {5, 2, 3, row_cells(2, 5, 3)},
        {-3, 2, 0, row_cells(0, 2, 0)},
        {70, 200, 24, row_cells(70, 79, 24)},
        {INT_MIN, INT_MAX, 1, row_cells(0, 79, 1)},
        {0, 10, 25, {}},
        {-5, -1, 4, {}},
        {80, 90, 4, {}},
        {0, 10, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " row " << c.y);
        EXPECT_EQ(lit(80, 25, [&](Canvas* k) { canvas_hspan(k, c.x0, c.x1, c.y, '#'); }), c.expected);
    }
}

TEST(Spans, VerticalSpanOrdersAndCutsItsEnds)
{
    std::set<Cell> rows_20_to_24;
    for (int y = 20; y <= 24; ++y)
        rows_20_to_24.insert({7, y});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_vspan(k, 30, 20, 7, '#'); }), rows_20_to_24);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_vspan(k, -4, 1, 0, '#'); }), (std::set<Cell>{{0, 0}, {0, 1}}));
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_vspan(k, 0, 5, 80, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_vspan(k, 25, 40, 3, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_vspan(k, INT_MIN, INT_MAX, 79, '#'); }).size(), 25u);
}

TEST(Spans, BoxFillsTheRectangleOfAnyCornerOrder)
{
    std::set<Cell> nine;
    for (int y = 1; y <= 3; ++y)
        for (int x = 0; x <= 2; ++x)
            nine.insert({x, y});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_box(k, 2, 3, 0, 1, '#'); }), nine);

    std::set<Cell> to_the_edge;
    for (int y = 0; y <= 1; ++y)
        for (int x = 76; x <= 79; ++x)
            to_the_edge.insert({x, y});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_box(k, 76, -3, 500, 1, '#'); }), to_the_edge);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_box(k, INT_MIN, INT_MIN, INT_MAX, INT_MAX, '#'); }).size(), 2000u);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_box(k, 80, 0, 90, 5, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_box(k, 0, -9, 5, -1, '#'); }), std::set<Cell>{});
}

TEST(Lines, CellsOfEveryKindOfLine)
{
    struct Case { int x0, y0, x1, y1; std::set<Cell> expected; } cases[] = {
        // shallow, either direction of travel
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 1, 3, 0, {{0, 1}, {1, 1}, {2, 0}, {3, 0}}},
        {0, 0, 7, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}}},
        // steep downward
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        // steep upward: the same stepping along the rows, walked upward
        {0, 3, 1, 0, {{0, 3}, {0, 2}, {1, 1}, {1, 0}}},
        {1, 0, 0, 3, {{0, 3}, {0, 2}, {1, 1}, {1, 0}}},
        // vertical, horizontal, diagonal and a single point
        {4, 5, 4, 2, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {6, 2, 3, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        // clipped: the stepping starts at the true end point
        {-2, 0, 3, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
        // rejected wholly
        {-5, 0, -1, 3, {}},
        {80, 0, 90, 3, {}},
        {0, -5, 10, -1, {}},
        {0, 25, 10, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")");
        EXPECT_EQ(lit(80, 25, [&](Canvas* k) { canvas_line(k, c.x0, c.y0, c.x1, c.y1, '#'); }), c.expected);
    }
}

TEST(Lines, ClippingOnlyDropsCellsOfTheWholeLine)
{
    // Every line drawn on a small canvas lights exactly the cells of the same
    // line on a canvas large enough to hold it whole, shifted into place.
    const int shift = 40;
    for (int x0 = -12; x0 <= 12; x0 += 3)
        for (int y0 = -9; y0 <= 9; y0 += 2)
            for (int x1 = -14; x1 <= 14; x1 += 4)
                for (int y1 = -10; y1 <= 10; y1 += 5) {
                    const std::set<Cell> clipped =
                        lit(6, 5, [&](Canvas* k) { canvas_line(k, x0, y0, x1, y1, '#'); });
                    std::set<Cell> whole;
                    for (const Cell& c : lit(100, 100, [&](Canvas* k) {
                             canvas_line(k, x0 + shift, y0 + shift, x1 + shift, y1 + shift, '#');
                         })) {
                        const Cell back{c.first - shift, c.second - shift};
                        if (back.first >= 0 && back.first < 6 && back.second >= 0 && back.second < 5)
                            whole.insert(back);
                    }
                    ASSERT_EQ(clipped, whole) << x0 << "," << y0 << " to " << x1 << "," << y1;
                }
}

TEST(Circles, RadiusThreeAndTheDiagonalCells)
{
    const std::set<Cell> full = symmetric(10, 10, {{0, 3}, {1, 3}, {2, 2}});
    EXPECT_EQ(full.size(), 16u);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, 10, 10, 3, '#'); }), full);
    const std::set<Cell> alt = symmetric(10, 10, {{0, 3}, {1, 3}});
    EXPECT_EQ(alt.size(), 12u);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 10, 10, 3, '#'); }), alt);
}

TEST(Circles, SmallRadii)
{
    const std::set<Cell> cross = {{9, 10}, {11, 10}, {10, 9}, {10, 11}};
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, 10, 10, 1, '#'); }), cross);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 10, 10, 1, '#'); }), cross);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, 10, 10, 0, '#'); }), (std::set<Cell>{{10, 10}}));
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 10, 10, 0, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, 10, 10, -2, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 10, 10, -2, '#'); }), std::set<Cell>{});
}

TEST(Circles, RejectTestsAtTheEdges)
{
    // canvas_circle draws the visible left part; the alternative refuses any
    // circle that reaches the right or bottom edge.
    // The visible part is the whole circle, drawn on a wider canvas, cut at column 79.
    std::set<Cell> left_part;
    for (const Cell& c : lit(90, 25, [](Canvas* k) { canvas_circle(k, 78, 12, 5, '#'); }))
        if (c.first <= 79)
            left_part.insert(c);
    EXPECT_TRUE(left_part.count({73, 12}));
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, 78, 12, 5, '#'); }), left_part);
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 78, 12, 5, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 40, 22, 3, '#'); }), std::set<Cell>{});
    // Reaching the last column or row exactly is refused too; one short of it is drawn.
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 75, 12, 5, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 40, 20, 5, '#'); }), std::set<Cell>{});
    EXPECT_TRUE(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 74, 12, 5, '#'); }).count({79, 12}));
    EXPECT_TRUE(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 40, 19, 5, '#'); }).count({40, 24}));
    // Crossing the left or top edge is fine: the cells of canvas_circle on the
    // canvas, less the diagonals.
    std::set<Cell> corner;
    for (const Cell& c : lit(80, 25, [](Canvas* k) { canvas_circle(k, 1, 1, 4, '#'); }))
        if (std::abs(c.first - 1) != std::abs(c.second - 1))
            corner.insert(c);
    EXPECT_TRUE(corner.count({5, 1}));
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle_alt(k, 1, 1, 4, '#'); }), corner);
    // Squares wholly outside draw nothing, however large the numbers.
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, -10, 5, 9, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, INT_MAX, INT_MAX, 5, '#'); }), std::set<Cell>{});
    EXPECT_EQ(lit(80, 25, [](Canvas* k) { canvas_circle(k, INT_MIN, 0, INT_MAX, '#'); }), std::set<Cell>{});
}
