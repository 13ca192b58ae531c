// SPDX-License-Identifier: MIT
// The canvas: creation, resizing, the clipped cell write and the text blits.
#include "canvas.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>

// canvas_create makes an 80 by 25 canvas of 2000 blank cells and points current_canvas at it, so a
// second create takes that pointer from the first while the first stays usable.
TEST(Canvas, CreateGivesEightyByTwentyFiveBlanksAndBecomesCurrent)
{
    OwnedCanvas first{canvas_create()};
    EXPECT_EQ(first->width, 80);
    EXPECT_EQ(first->height, 25);
    EXPECT_EQ(first->frames_shown, 0);
    ASSERT_EQ(first->cells.size(), 2000u);
    EXPECT_EQ(inked_cells(first).size(), 0u);
    EXPECT_EQ(current_canvas, first.get());

    OwnedCanvas second{canvas_create()};
    EXPECT_EQ(current_canvas, second.get());
    canvas_plot(first, 3, 4, 'x');   // the older canvas stays valid
    EXPECT_EQ(cell_at(first, 3, 4), 'x');
}

// A resize blanks the content to spaces, so a 3 by 2 canvas reads six spaces over its two rows,
// keeps frames_shown, and leaves current_canvas on b because a was not the current canvas.
TEST(Canvas, ResizeDiscardsContentKeepsFrameCountAndCurrentCanvas)
{
    OwnedCanvas a{canvas_create()};
    OwnedCanvas b{canvas_create()};
    canvas_fill(a, '#');
    a->frames_shown = 7;
    EXPECT_TRUE(canvas_resize(a, 3, 2));
    EXPECT_EQ(a->width, 3);
    EXPECT_EQ(a->height, 2);
    EXPECT_EQ(canvas_row(a, 0) + canvas_row(a, 1), "      ");
    EXPECT_EQ(a->frames_shown, 7);
    EXPECT_EQ(current_canvas, b.get());
}

TEST(Canvas, ResizeRefusesSizesWithoutCellsOrBeyondThirtyTwoBitsAndKeepsTheCanvas)
{
    // Zero or negative sides give no cells; 65536 by 32768 is 2^31 cells, one past INT_MAX, and
    // INT_MAX by 2 passes it too.
    struct Case { std::int32_t width, height; } cases[] = {
        {0, 10}, {10, 0}, {-1, 5}, {5, -1}, {INT_MIN, INT_MIN}, {65536, 32768}, {INT_MAX, 2}, {2, INT_MAX},
    };
    OwnedCanvas canvas = blank_canvas(4, 3);
    canvas_plot(canvas, 1, 1, '*');
    // Each refusal must leave the 4 by 3 shape, its 12 cells and the '*' at (1, 1) as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_FALSE(canvas_resize(canvas, c.width, c.height));
        EXPECT_EQ(canvas->width, 4);
        EXPECT_EQ(canvas->height, 3);
        EXPECT_EQ(canvas->cells.size(), 12u);
        EXPECT_EQ(cell_at(canvas, 1, 1), '*');
    }
}

TEST(Canvas, PlotDropsEveryCellOutsideAndWritesTheCornersInside)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    // Each cell lies just past one edge or at an int extreme, and both canvas_plot and
    // canvas_set_cell must drop it.
    const Cell outside[] = {{-1, 0}, {80, 0}, {0, -1}, {0, 25}, {INT_MIN, INT_MIN}, {INT_MAX, 3}, {3, INT_MAX}};
    for (const Cell& cell : outside) {
        canvas_plot(canvas, cell.first, cell.second, '#');
        canvas_set_cell(canvas, cell.first, cell.second, '#');
    }
    EXPECT_EQ(inked_cells(canvas).size(), 0u);

    // The corners (79, 24) and (0, 0) land on the last and first cells of the vector.
    canvas_plot(canvas, 79, 24, '#');
    EXPECT_EQ(canvas->cells.back(), '#');
    canvas_set_cell(canvas, 0, 0, '@');
    EXPECT_EQ(canvas->cells.front(), '@');
    EXPECT_EQ(inked_cells(canvas), (std::set<Cell>{{0, 0}, {79, 24}}));
}

// Only the low byte is kept and read as signed: 0x141 keeps 0x41, 'A'; 0xE9 is 233, which reads as
// 233 - 256 = -23; 0x80 reads as -128.
TEST(Canvas, PlotStoresTheLowEightBitsAsASignedCode)
{
    OwnedCanvas canvas = blank_canvas(4, 1);
    canvas_plot(canvas, 0, 0, 0x141);
    canvas_plot(canvas, 1, 0, 0xE9);
    canvas_set_cell(canvas, 2, 0, -1);
    canvas_plot(canvas, 3, 0, 0x80);
    EXPECT_EQ(cell_at(canvas, 0, 0), 'A');
    EXPECT_EQ(cell_at(canvas, 1, 0), -23);
    EXPECT_EQ(cell_at(canvas, 2, 0), -1);
    EXPECT_EQ(cell_at(canvas, 3, 0), -128);
}

TEST(Canvas, FillSetsEveryCell)
{
    OwnedCanvas canvas = blank_canvas(7, 5);
    // 0x123 keeps 0x23, so all 7 times 5 = 35 cells hold that code.
    canvas_fill(canvas, 0x123);
    EXPECT_EQ(cells_with(canvas, 0x23).size(), 35u);
}

TEST(Canvas, DrawTextStartsEachLineAtTheGivenColumn)
{
    OwnedCanvas canvas = blank_canvas(10, 4);
    canvas_draw_text(canvas, 2, 1, "ab\ncd");
    EXPECT_EQ(canvas_row(canvas, 1), "  ab      ");
    EXPECT_EQ(canvas_row(canvas, 2), "  cd      ");
    EXPECT_EQ(inked_cells(canvas).size(), 4u);
}

TEST(Canvas, TransparentTextSkipsBlanksButAdvancesPastThem)
{
    OwnedCanvas canvas = blank_canvas(10, 3);
    // 35 is '#'. The ground shows through the skipped blank, yet 'b' still lands one column on, at
    // column 4; the plain draw writes the blank over it.
    canvas_fill(canvas, 35);
    canvas_draw_text_transparent(canvas, 2, 1, "a b");
    EXPECT_EQ(canvas_row(canvas, 1), "##a#b#####");
    canvas_draw_text(canvas, 2, 1, "a b");
    EXPECT_EQ(canvas_row(canvas, 1), "##a b#####");
}

TEST(Canvas, TextIsClippedCellByCellAtEveryEdge)
{
    OwnedCanvas canvas = blank_canvas(5, 3);
    // "hidden" falls on row -1 and is dropped whole, and each later line restarts at column -1.
    canvas_draw_text(canvas, -1, -1, "hidden\nxyz\nuvw\nlost");
    EXPECT_EQ(canvas_row(canvas, 0), "yz   ");   // each line loses only its first character
    EXPECT_EQ(canvas_row(canvas, 1), "vw   ");
    EXPECT_EQ(canvas_row(canvas, 2), "ost  ");
    canvas_draw_text(canvas, 3, 2, "abcdef");   // runs past the right edge
    EXPECT_EQ(canvas_row(canvas, 2), "ostab");
}

TEST(Canvas, OnlyNewlineIsSpecialInText)
{
    OwnedCanvas canvas = blank_canvas(8, 2);
    // The carriage return, the tab and the 0xE9 byte each take one cell; only the newline moves
    // down a row.
    canvas_draw_text(canvas, 0, 0, "ab\r\ncd\t\xE9");
    EXPECT_EQ(canvas_row(canvas, 0), std::string("ab\r     "));
    EXPECT_EQ(canvas_row(canvas, 1), std::string("cd\t\xE9    "));
}

TEST(Canvas, TextFarOffTheCanvasNeverWrapsAround)
{
    OwnedCanvas canvas = blank_canvas(5, 3);
    // The columns and rows here run past INT_MAX, and none of them may come back onto the canvas.
    canvas_draw_text(canvas, INT_MAX - 1, 0, "abcdef\nghi");
    canvas_draw_text_transparent(canvas, 0, INT_MAX, "a\nb\nc");
    EXPECT_EQ(inked_cells(canvas).size(), 0u);
}
