// SPDX-License-Identifier: MIT
// The glyph font: the glyph table's texts and the glyph stamp on the canvas.
#include "glyph_font.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// A glyph as it should look, written independently of the table: five
// picture columns per row, '#' for ink and '.' for blank.
struct Picture {
    std::int32_t code;
    char ink;
    std::vector<std::string> rows;
};

const Picture pictures[] = {
    {'A', '#', {"#####", "#...#", "#####", "#...#", "#...#"}},
    {'g', '#', {".....", "..##.", ".#..#", "..###", "....#", ".###."}},
    {'j', '#', {"....#", ".....", "...##", "....#", ".#..#", "..##."}},
    {'p', '#', {".....", "###..", "#..#.", "###..", "#....", "#...."}},
    {'q', '#', {".....", ".###.", "#..#.", ".###.", "...#.", "...#."}},
    {'@', '@', {".###.", "#.###", "#.###", "#....", ".####"}},
    {'"', '"', {".#.#.", ".#.#.", ".....", ".....", "....."}},
    {'%', '#', {"##..#", "##.#.", "..#..", ".#.##", "#..##"}},
    {'~', '#', {".#.#.", "#.#..", ".....", ".....", "....."}},
    {0x00, '#', {"##.##", "##.##", "##.##", "##.##", "##.##"}},
    {0x05, '#', {"##.##", "##.#.", "##.##", "##..#", "##.##"}},
    {0x08, '#', {"##.##", "##.##", "##...", "##.##", "##.##"}},
    {0x0D, '#', {"##.#.", "##.##", "##.##", "##.##", "##.#."}},
    {0x10, '#', {"#.###", "#.#.#", "#.#.#", "#.#.#", "#.###"}},
    {0x11, '#', {"#..#.", "#..#.", "#..#.", "#..#.", "#..#."}},
    {0x1A, '#', {"#.###", "#.#.#", "#.###", "#.#.#", "#.#.#"}},
    {0x1C, '#', {"#..##", "#.#..", "#.#..", "#.#..", "#..##"}},
};

// The glyph text the picture stands for: each row with its ink, a blank sixth
// column and a newline; an empty line after five rows.
std::string picture_text(const Picture& picture)
{
    std::string text;
    for (const std::string& row : picture.rows) {
        for (char c : row)
            text += c == '#' ? picture.ink : ' ';
        text += " \n";
    }
    if (picture.rows.size() == 5)
        text += '\n';
    return text;
}

// The cells the picture inks when its cell's top-left corner is at (x, y),
// those inside a width x height canvas only.
std::set<Cell> picture_cells(const Picture& picture, int x, int y, int width, int height)
{
    std::set<Cell> cells;
    for (int r = 0; r < static_cast<int>(picture.rows.size()); ++r)
        for (int c = 0; c < 5; ++c) {
            const long long column = static_cast<long long>(x) + c;
            const long long row = static_cast<long long>(y) + r;
            if (picture.rows[r][c] == '#' && column >= 0 && column < width && row >= 0 && row < height)
                cells.insert({static_cast<int>(column), static_cast<int>(row)});
        }
    return cells;
}

TEST(GlyphTable, OnlyCodesZeroAndTenShareAText)
{
    EXPECT_EQ(font_glyph_table[10], font_glyph_table[0]);
    std::set<const char*> texts;
    for (int code = 0; code < 127; ++code)
        if (code != 10)
            texts.insert(font_glyph_table[code]);
    EXPECT_EQ(texts.size(), 126u);
}

TEST(GlyphTable, SampleGlyphsMatchTheirPicturesCharacterForCharacter)
{
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(testing::Message() << "code " << picture.code);
        ASSERT_NE(font_glyph_table[picture.code], nullptr);
        EXPECT_EQ(std::string(font_glyph_table[picture.code]), picture_text(picture));
    }
}

// Glyphs 0-15 lead with a two-column bar and a gap, glyphs 16-31 with a
// one-column stroke and a gap, on all five rows; the low digit follows.
TEST(GlyphTable, ControlCodeGlyphsShowTheirHighDigitOnTheLeft)
{
    for (int code = 0; code < 32; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const std::string lead = code < 16 ? "## " : "# ";
        const char* text = font_glyph_table[code];
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(std::string(text + r * 7, lead.size()), lead) << "row " << r;
        // The low digit always leaves some ink.
        std::string low;
        for (int r = 0; r < 5; ++r)
            low += std::string(text + r * 7 + lead.size(), 5 - lead.size());
        EXPECT_NE(low.find('#'), std::string::npos);
    }
}

TEST(GlyphFont, CreateBindsTheCurrentCanvasAndTheSharedTable)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedGlyphFont font{font_create()};
    EXPECT_EQ(font->canvas, canvas.get());
    EXPECT_EQ(font->glyph_width, 6);
    EXPECT_EQ(font->glyph_height, 6);
    EXPECT_EQ(font->glyph_count, 128);
    EXPECT_EQ(font->glyphs, font_glyph_table);
}

TEST(GlyphFont, KeepsDrawingOnItsOwnCanvasAfterAnotherIsCreated)
{
    OwnedCanvas first = blank_canvas(20, 10);
    OwnedGlyphFont font{font_create()};
    OwnedCanvas second = blank_canvas(20, 10);
    font_draw_glyph(font, 0, 0, 'A');
    EXPECT_EQ(cells_with(first, '#').size(), 16u);
    EXPECT_TRUE(inked_cells(second).empty());
}

// The zero glyph, which the newline shares, with its cell's top at row 1.
const std::vector<std::string> zero_glyph_at_row_one = {
    "            ",
    "## ##       ",
    "## ##       ",
    "## ##       ",
    "## ##       ",
    "## ##       ",
    "            ",
};

// One glyph stamped on a canvas of background, and the rows it leaves.
struct Stamp {
    const char* what;
    int width, height;
    char background;
    std::int32_t x, y, code;
    std::vector<std::string> rows;
    std::size_t hashes;   // cells of '#' in rows
};

const Stamp stamps[] = {
    {"A at the origin marks its sixteen cells", 8, 7, ' ', 0, 0, 'A',
     {"#####   ", "#   #   ", "#####   ", "#   #   ", "#   #   ", "        ", "        "}, 16},
    // A newline code is a glyph of its own, not a line break inside the stamp.
    {"newline is the zero glyph", 12, 7, ' ', 0, 1, 10, zero_glyph_at_row_one, 20},
    {"zero glyph", 12, 7, ' ', 0, 1, 0, zero_glyph_at_row_one, 20},
    {"glyph 26 shows a narrow one beside a wide A", 6, 6, ' ', 0, 0, 26,
     {"# ### ", "# # # ", "# ### ", "# # # ", "# # # ", "      "}, 17},
    {"A at width - 3: the first three columns", 10, 6, ' ', 7, 0, 'A',
     {"       ###", "       #  ", "       ###", "       #  ", "       #  ", "          "}, 9},
    {"A at row -2: the third to fifth rows on rows 0 to 2", 10, 6, ' ', 0, -2, 'A',
     {"#####     ", "#   #     ", "#   #     ", "          ", "          ", "          "}, 9},
    {"g at row -2: a descender keeps its sixth row too, on row 3", 10, 6, ' ', 2, -2, 'g',
     {"   #  #   ", "    ###   ", "      #   ", "   ###    ", "          ", "          "}, 9},
    // Blanks are transparent: space changes nothing at all; a glyph's own
    // blanks, its gap column and its empty sixth row leave the canvas as it was.
    {"space on dots", 8, 7, '.', 1, 0, ' ',
     {"........", "........", "........", "........", "........", "........", "........"}, 0},
    {"A on dots", 8, 7, '.', 1, 0, 'A',
     {".#####..", ".#...#..", ".#####..", ".#...#..", ".#...#..", "........", "........"}, 16},
};

TEST(GlyphFont, StampsLeaveTheirPicturesCutAtTheEdges)
{
    for (const Stamp& stamp : stamps) {
        SCOPED_TRACE(stamp.what);
        OwnedCanvas canvas = blank_canvas(stamp.width, stamp.height);
        OwnedGlyphFont font{font_create()};
        canvas_fill(canvas, stamp.background);
        font_draw_glyph(font, stamp.x, stamp.y, stamp.code);
        EXPECT_EQ(canvas_rows(canvas), stamp.rows);
        EXPECT_EQ(cells_with(canvas, '#').size(), stamp.hashes);
    }
}

TEST(GlyphFont, DescendersReachTheSixthRowOthersStopAtTheFifth)
{
    struct Case { std::int32_t code; std::set<int> rows; } cases[] = {
        {'A', {0, 1, 2, 3, 4}},
        {'g', {1, 2, 3, 4, 5}},
        {'j', {0, 2, 3, 4, 5}},
        {'p', {1, 2, 3, 4, 5}},
        {'q', {1, 2, 3, 4, 5}},
        {'y', {1, 2, 3, 4}},
    };
    OwnedCanvas canvas = blank_canvas(10, 10);
    OwnedGlyphFont font{font_create()};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        canvas_fill(canvas, ' ');
        font_draw_glyph(font, 0, 0, c.code);
        std::set<int> rows;
        for (const Cell& cell : inked_cells(canvas))
            rows.insert(cell.second);
        EXPECT_EQ(rows, c.rows);
    }
}

// Every sample glyph at positions inside, across each edge and corner, and
// just in and just out of the whole-off test: exactly its own cells inside
// the canvas, in its own ink.
TEST(GlyphFont, SampleGlyphsLandExactlyOnTheirCellsAtAnyPosition)
{
    const int width = 23;
    const int height = 11;
    const Cell positions[] = {
        {0, 0}, {9, 3}, {18, 5}, {20, 2}, {22, 4}, {23, 0}, {4, 8}, {4, 10}, {4, 11},
        {-1, 2}, {-4, 2}, {-5, 2}, {-6, 2}, {-7, 2}, {3, -1}, {3, -4}, {3, -5}, {3, -6}, {3, -7},
        {-3, -3}, {21, 9}, {22, 10}, {-5, -5}, {INT_MIN, 0}, {0, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX},
        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
    };
    OwnedCanvas canvas = blank_canvas(width, height);
    OwnedGlyphFont font{font_create()};
    for (const Picture& picture : pictures)
        for (const Cell& at : positions) {
            SCOPED_TRACE(testing::Message() << "code " << picture.code << " at " << at.first << ", " << at.second);
            canvas_fill(canvas, ' ');
            font_draw_glyph(font, at.first, at.second, picture.code);
            const std::set<Cell> expected = picture_cells(picture, at.first, at.second, width, height);
            EXPECT_EQ(inked_cells(canvas), expected);
            EXPECT_EQ(cells_with(canvas, picture.ink), expected);
        }
}

TEST(GlyphFont, LeftEdgeSixColumnsOffShowsNothingFourOffShowsTheLastPictureColumn)
{
    OwnedCanvas canvas = blank_canvas(10, 6);
    OwnedGlyphFont font{font_create()};
    for (int x : {-6, -7, -100}) {
        canvas_fill(canvas, ' ');
        font_draw_glyph(font, x, 0, 'A');
        EXPECT_TRUE(inked_cells(canvas).empty()) << "x " << x;
    }
    font_draw_glyph(font, -4, 0, 'A');
    EXPECT_EQ(cells_with(canvas, '#'), (std::set<Cell>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
}

TEST(GlyphFont, CanvasSizeIsReadWhenDrawing)
{
    OwnedCanvas canvas = blank_canvas(10, 6);
    OwnedGlyphFont font{font_create()};
    ASSERT_TRUE(canvas_resize(canvas, 30, 20));
    font_draw_glyph(font, 20, 12, 'A');
    EXPECT_EQ(cells_with(canvas, '#').size(), 16u);
    EXPECT_EQ(cell_at(canvas, 20, 12), '#');
}

// Each glyph leaves its own ink and nothing else: '"' for 34, '@' for 64,
// '#' for all others; space leaves nothing.
TEST(GlyphFont, EveryGlyphInksWithItsOwnCharacter)
{
    OwnedCanvas canvas = blank_canvas(8, 8);
    OwnedGlyphFont font{font_create()};
    for (int code = 0; code < 127; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        canvas_fill(canvas, ' ');
        font_draw_glyph(font, 1, 1, code);
        std::set<char> inks;
        for (const Cell& cell : inked_cells(canvas))
            inks.insert(static_cast<char>(cell_at(canvas, cell.first, cell.second)));
        const std::set<char> expected = code == 32   ? std::set<char>{}
                                        : code == 34 ? std::set<char>{'"'}
                                        : code == 64 ? std::set<char>{'@'}
                                                     : std::set<char>{'#'};
        EXPECT_EQ(inks, expected);
    }
}

TEST(GlyphFont, CodesWithoutAGlyphDrawNothing)
{
    const std::int32_t codes[] = {127, 128, 200, 255, 256, 1000, INT_MAX, -1, -23, -128, -129, INT_MIN,
                                  static_cast<signed char>('\xE9'), static_cast<signed char>('\x80')};
    OwnedCanvas canvas = blank_canvas(10, 8);
    OwnedGlyphFont font{font_create()};
    for (std::int32_t code : codes) {
        font_draw_glyph(font, 1, 1, code);
        EXPECT_TRUE(inked_cells(canvas).empty()) << "code " << code;
    }
}

} // namespace

TEST(GlyphFontStamp, MatchesTheClippedBlitOfItsTextEverywhere)
{
    // Glyphs standing wholly on the canvas are stamped from their ink cells
    // without tests; every glyph at every position, on and across each edge,
    // must leave exactly what the clipped transparent blit of its text leaves.
    OwnedCanvas stamped = blank_canvas(13, 11);
    OwnedGlyphFont font{font_create()};
    OwnedCanvas blitted = blank_canvas(13, 11);
    for (int code = 0; code < font_glyph_count; ++code)
        for (int y = -7; y <= 12; ++y)
            for (int x = -7; x <= 14; ++x) {
                canvas_fill(stamped, '.');
                canvas_fill(blitted, '.');
                font_draw_glyph(font, x, y, code);
                if (font_glyph_table[code] && x < 13 && y < 11 && x >= -6 && y >= -6)
                    canvas_draw_text_transparent(blitted, x, y, font_glyph_table[code]);
                ASSERT_EQ(stamped->cells, blitted->cells) << "code " << code << " at " << x << ", " << y;
            }
    // A glyph height set larger by the owner lets glyphs far above the canvas
    // through the first test; they still land only where the blit lands.
    font->glyph_height = 100;
    for (int y : {-99, -50, -7, -3}) {
        canvas_fill(stamped, '.');
        canvas_fill(blitted, '.');
        font_draw_glyph(font, 2, y, 'g');
        canvas_draw_text_transparent(blitted, 2, y, font_glyph_table[int{'g'}]);
        EXPECT_EQ(stamped->cells, blitted->cells) << "at row " << y;
    }
}
