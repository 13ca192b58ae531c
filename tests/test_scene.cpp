// SPDX-License-Identifier: MIT
// The scene: its ring sets, logo placement and sway, the scroller's place and
// the scroll message, and the order of the layers.
#include "scene.h"
#include "scene_tables.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A logo file in a private directory, removed afterwards.
struct LogoFile {
    ScratchDir dir;
    std::string path;
    explicit LogoFile(const std::string& text) : path(dir.file("wideHRF.txt"))
    {
        file_write_all(text.c_str(), path.c_str());
    }
};

// Seven lines, the widest 60 columns, each ended by a newline.
std::string seven_line_logo()
{
    std::string logo;
    for (int i = 0; i < 7; ++i)
        logo += std::string(i == 3 ? 60 : 40, 'L') + "\n";
    return logo;
}

// Draws frame n of a freshly built scene onto a blank canvas.
OwnedScene scene_at_frame(Canvas* canvas, const char* logo_path, int frame)
{
    OwnedScene scene{scene_build(canvas, logo_path)};
    for (int i = 0; i < frame; ++i)
        scene_advance(scene);
    canvas_fill(canvas, ' ');
    scene_draw(scene);
    return scene;
}

} // namespace

TEST(Scene, ScrollerSitsAtThreeFifthsOfTheHeight)
{
    LogoFile logo("");
    struct Case { int width, height, y; } cases[] = {{80, 25, 15}, {80, 50, 30}, {80, 24, 14}, {40, 24, 14}, {10, 1, 0}};
    for (const Case& c : cases) {
        OwnedCanvas canvas = blank_canvas(c.width, c.height);
        OwnedScene scene{scene_build(canvas, logo.path.c_str())};
        EXPECT_EQ(scene->scroller->y, c.y) << c.width << " x " << c.height;
        EXPECT_EQ(scene->scroller->x, 0);
        EXPECT_EQ(scene->scroller->speed, 1);
        EXPECT_EQ(scene->scroller->text->data, static_cast<const void*>(scroll_message));
        EXPECT_EQ(scene->scroller->text->length, text_length(scroll_message));
    }
}

TEST(Scene, LogoIsCentredByItsWidestLineAndLineCount)
{
    LogoFile seven(seven_line_logo());
    LogoFile empty("");
    struct Case { const LogoFile* logo; int width, height, x, y; } cases[] = {
        {&seven, 80, 25, 10, 4},
        {&seven, 40, 24, -10, 4},
        {&empty, 80, 25, 40, 8},
        {&empty, 41, 24, 20, 8},
    };
    for (const Case& c : cases) {
        OwnedCanvas canvas = blank_canvas(c.width, c.height);
        OwnedScene scene{scene_build(canvas, c.logo->path.c_str())};
        EXPECT_EQ(scene->logo_x, c.x);
        EXPECT_EQ(scene->logo_y, c.y);
        EXPECT_EQ(scene->sway_position, 0);
    }
}

TEST(Scene, LogoSwaysByTheTableAndComesBackAfterAFullRound)
{
    LogoFile logo("@@\n");   // two cells, placed at logo_x + sway
    OwnedCanvas canvas = blank_canvas(300, 25);
    OwnedScene scene{scene_build(canvas, logo.path.c_str())};
    EXPECT_EQ(scene->logo_x, 149);
    for (int frame = 0; frame <= 178; ++frame) {
        canvas_fill(canvas, ' ');
        scene_draw(scene);
        const int column = 149 + sway_table[frame % 178];
        ASSERT_EQ(cells_with(canvas, '@'), (std::set<Cell>{{column, 7}, {column + 1, 7}})) << "frame " << frame;
        scene_advance(scene);
    }
    EXPECT_EQ(scene->sway_position, 1);
}

TEST(Scene, FirstFrameShowsTheLogoBeyondTheRightEdgeOfEightyColumns)
{
    std::string wide;
    for (int i = 0; i < 3; ++i)
        wide += std::string(139, '@') + "\n";
    LogoFile logo(wide);
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene = scene_at_frame(canvas, logo.path.c_str(), 0);
    EXPECT_EQ(scene->logo_x, 40 - 69);
    EXPECT_EQ(scene->logo_x + sway_table[0], 80);   // 139 wide from the right edge on
    EXPECT_TRUE(cells_with(canvas, '@').empty());
    EXPECT_EQ(sway_table[1], sway_table[0]);
    scene = scene_at_frame(canvas, logo.path.c_str(), 1);   // the same sway: nothing
    EXPECT_TRUE(cells_with(canvas, '@').empty());
    EXPECT_EQ(sway_table[2], sway_table[0] - 1);
    scene = scene_at_frame(canvas, logo.path.c_str(), 2);   // one column further left: it shows
    EXPECT_EQ(cells_with(canvas, '@').size(), 3u);
}

TEST(Scene, FirstFrameRingsAreAllPluses)
{
    LogoFile logo("");
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene = scene_at_frame(canvas, logo.path.c_str(), 0);
    // All three sets share the centre and the gap 3; the message starts with
    // blanks, so frame 0 shows the '+' rings alone.
    OwnedCanvas expected = blank_canvas(80, 25);
    for (int r = 0; r < 80; r += 3)
        canvas_circle(expected, 40, 12, r, '+');
    EXPECT_EQ(canvas->cells, expected->cells);
}

// The sets come prepared for the canvas, so the frames above are drawn by
// copying the prepared rings.
TEST(Scene, RingSetsArePreparedForTheCanvasAndEveryGapOfTheirTables)
{
    LogoFile logo("");
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene{scene_build(canvas, logo.path.c_str())};
    const std::pair<const RingSet*, std::vector<std::int32_t>> sets[] = {
        {scene->dots_ring_set, {std::begin(dots_spacing_table), std::end(dots_spacing_table)}},
        {scene->dashes_ring_set, {std::begin(dashes_spacing_table), std::end(dashes_spacing_table)}},
        {scene->pluses_ring_set, {std::begin(pluses_spacing_table), std::end(pluses_spacing_table)}},
    };
    for (const auto& [rings, gaps] : sets) {
        EXPECT_EQ(rings->images.canvas_width, 80);
        EXPECT_EQ(rings->images.canvas_height, 25);
        for (const std::int32_t gap : gaps)
            EXPECT_FALSE(rings->images.masks.at(static_cast<std::size_t>(gap)).empty()) << gap;
    }
}

TEST(Scene, SecondFrameMovesEachSetByItsOwnTables)
{
    LogoFile logo("");
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene = scene_at_frame(canvas, logo.path.c_str(), 1);
    // Centres at offsets (1, 0), (1, 0), (2, 1); gaps 4, 6, 4; later sets win.
    OwnedCanvas expected = blank_canvas(80, 25);
    for (int r = 0; r < 80; r += 4)
        canvas_circle(expected, 41, 12, r, '.');
    for (int r = 0; r < 80; r += 6)
        canvas_circle(expected, 41, 12, r, '-');
    for (int r = 0; r < 80; r += 4)
        canvas_circle(expected, 42, 13, r, '+');
    EXPECT_EQ(canvas->cells, expected->cells);
}

// Frame 78 shows each set at the entries its own tables give: the '.' set
// back at x entry 0 while its y table stands at entry 2 and its gaps at entry
// 12; the '-' set at x and y entry 78 and gap entry 0; the '+' set at x entry
// 78, y entry 0 and gap entry 38. The message is still blank there.
TEST(Scene, EachTableRunsOnItsOwnCycle)
{
    struct Set {
        const std::int32_t* x;
        const std::int32_t* y;
        const std::int32_t* gaps;
        int x_entry, y_entry, gap_entry;
        char plot_char;
    } sets[] = {
        {dots_x_table, dots_y_table, dots_spacing_table, 0, 2, 12, '.'},
        {dashes_x_table, dashes_y_table, dashes_spacing_table, 78, 78, 0, '-'},
        {pluses_x_table, pluses_y_table, pluses_spacing_table, 78, 0, 38, '+'},
    };
    LogoFile logo("");
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene = scene_at_frame(canvas, logo.path.c_str(), 78);
    OwnedCanvas expected = blank_canvas(80, 25);
    for (const Set& set : sets)
        for (int r = 0; r < 80; r += set.gaps[set.gap_entry])
            canvas_circle(expected, 40 + set.x[set.x_entry], 12 + set.y[set.y_entry], r, set.plot_char);
    EXPECT_EQ(canvas_rows(canvas), canvas_rows(expected));
    OwnedScene first = scene_at_frame(expected, logo.path.c_str(), 0);   // and it is not frame 0's picture
    EXPECT_NE(canvas_rows(canvas), canvas_rows(expected));
}

TEST(Scene, MessageFirstShowsInFrame162OnEightyColumns)
{
    LogoFile logo("");
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene{scene_build(canvas, logo.path.c_str())};
    for (int frame = 0; frame < 162; ++frame) {
        canvas_fill(canvas, ' ');
        scroller_draw(scene->scroller);
        ASSERT_TRUE(inked_cells(canvas).empty()) << "frame " << frame;
        scene_advance(scene);
    }
    canvas_fill(canvas, ' ');
    scroller_draw(scene->scroller);
    const std::set<Cell> ink = inked_cells(canvas);
    ASSERT_FALSE(ink.empty());
    for (const Cell& cell : ink)
        EXPECT_GE(cell.first, 78);   // the 41st character in the slot at column 78
    OwnedCanvas letter = blank_canvas(80, 25);
    OwnedGlyphFont font{font_create()};   // draws on the newest canvas
    font_draw_glyph(font, 78, 15 + scroller_default_wave_table[(162 + 13) % 118], scroll_message[40]);
    EXPECT_EQ(canvas->cells, letter->cells);
}

TEST(Scene, LayersAreRingsThenLogoThenScroller)
{
    // A logo of 'L' over the whole canvas hides every ring; the scroller's ink
    // lands on top of the logo.
    std::string logo_text;
    for (int i = 0; i < 25; ++i)
        logo_text += std::string(80, 'L') + "\n";
    LogoFile logo(logo_text);
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene{scene_build(canvas, logo.path.c_str())};
    scene->sway_position = 44;   // sway 0: the logo covers the canvas exactly
    scene->logo_y = 0;
    scene->scroller->offset = 240;   // the message's first letters are in view
    canvas_fill(canvas, ' ');
    scene_draw(scene);
    EXPECT_TRUE(cells_with(canvas, '+').empty());
    EXPECT_TRUE(cells_with(canvas, '.').empty());
    EXPECT_TRUE(cells_with(canvas, ' ').empty());
    EXPECT_FALSE(cells_with(canvas, '#').empty());
    EXPECT_EQ(cells_with(canvas, 'L').size() + cells_with(canvas, '#').size(), 2000u);
}

TEST(Scene, MissingLogoRunsWithoutItAndSaysWhy)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    testing::internal::CaptureStderr();
    OwnedScene scene{scene_build(canvas, "/nonexistent-dir/wideHRF.txt")};
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "/nonexistent-dir/wideHRF.txt: No such file or directory; running without the logo\n");
    EXPECT_STREQ(scene->logo_text.data(), "");
    EXPECT_EQ(scene->logo_x, 40);
    EXPECT_EQ(scene->logo_y, 8);
}

TEST(Scene, ALogoLookedForInTheWorkingDirectoryNamesIt)
{
    char directory[4096];
    ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
    testing::internal::CaptureStderr();
    const std::vector<char> text = scene_read_logo("no-such-logo-here.txt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "no-such-logo-here.txt: No such file or directory; running without the logo (looked for in " +
                  std::string(directory) + ")\n");
    EXPECT_EQ(text, std::vector<char>{'\0'});
}

namespace {

std::vector<char> text_of(const std::string& bytes)
{
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back('\0');
    return text;
}

// Lines of the given count and width, each line's bytes telling its number
// and column, so that a line or a column out of place shows.
std::string numbered_logo(int lines, int width)
{
    std::string logo;
    for (int line = 0; line < lines; ++line) {
        for (int column = 0; column < width; ++column)
            logo += column % 7 == 3 ? ' ' : static_cast<char>('!' + (line * 31 + column) % 90);
        logo += '\n';
    }
    return logo;
}

} // namespace

TEST(Scene, CutLogoDrawsTheCellsOfTheWholeText)
{
    const std::string logos[] = {
        seven_line_logo(),
        numbered_logo(100, 30),     // rows above and below the canvas
        numbered_logo(7, 600),      // columns beyond the sway's reach on both sides
        numbered_logo(60, 400),     // both
        "tail\nwithout newline, longer than the rest of it",
        std::string("ab\r\ncd\xe9\t\n") + '\0' + "hidden\nhidden\n",
        "",
        "\n\n\n",
    };
    struct Size { int width, height; } sizes[] = {{80, 25}, {40, 24}, {1, 1}, {13, 41}, {300, 10}, {2, 200}};
    for (const std::string& logo : logos) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", logo of " +
                         std::to_string(logo.size()) + " bytes");
            OwnedCanvas canvas = blank_canvas(size.width, size.height);
            OwnedScene scene{scene_build_with_logo(canvas, text_of(logo))};
            ASSERT_FALSE(scene->logo_cut.text.empty());
            const std::vector<char> cut_text = scene->logo_cut.text;
            for (int position = 0; position < static_cast<int>(std::size(sway_table)); ++position) {
                scene->sway_position = position;
                scene->logo_cut.text = cut_text;
                canvas_fill(canvas, ' ');
                scene_draw(scene);
                const std::vector<std::int8_t> cut = canvas->cells;
                scene->logo_cut.text.clear();   // the whole text, by the plain path
                canvas_fill(canvas, ' ');
                scene_draw(scene);
                ASSERT_EQ(cut, canvas->cells) << "sway position " << position;
            }
        }
    }
}

namespace {

// Makes the whole pages inside [first, last) of a buffer inaccessible (or
// accessible again), so that a read there ends the test program.
void protect_inside(const char* first, const char* last, bool closed)
{
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(last) / page * page;
    if (from < to) {
        ASSERT_EQ(mprotect(reinterpret_cast<void*>(from), to - from, closed ? PROT_NONE : PROT_READ | PROT_WRITE), 0);
    }
}

} // namespace

TEST(Scene, FramesReadNoByteOfTheLogoThatNoSwayBringsOntoTheCanvas)
{
    // A tall logo, whose rows above and below the canvas are closed, and a
    // wide one, whose lines are closed left and right of the columns that
    // the sway can bring onto the canvas: every frame of a full sway round
    // is drawn without touching them.
    struct Case { int lines, width; } cases[] = {{40000, 100}, {60, 200000}};
    const std::int64_t most_sway = *std::max_element(std::begin(sway_table), std::end(sway_table));
    const std::int64_t least_sway = *std::min_element(std::begin(sway_table), std::end(sway_table));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.width));
        OwnedCanvas canvas = blank_canvas(80, 25);
        OwnedScene scene{scene_build_with_logo(canvas, text_of(numbered_logo(c.lines, c.width)))};
        const char* text = scene->logo_text.data();
        const std::int64_t line_bytes = c.width + 1;
        const std::int64_t first_row = -scene->logo_y;              // the logo's line on canvas row 0
        const std::int64_t reach_left = -(scene->logo_x + most_sway);      // a line's first byte that any sway shows
        const std::int64_t reach_right = 80 - (scene->logo_x + least_sway);   // and the first that none shows
        ASSERT_GT(first_row, 0);
        std::vector<std::pair<const char*, const char*>> closed;
        closed.push_back({text, text + first_row * line_bytes});
        closed.push_back({text + (first_row + 25) * line_bytes, text + c.lines * line_bytes});
        for (std::int64_t line = first_row; line < first_row + 25 && reach_left > 0; ++line) {
            closed.push_back({text + line * line_bytes, text + line * line_bytes + reach_left});
            closed.push_back({text + line * line_bytes + reach_right, text + (line + 1) * line_bytes});
        }
        for (const auto& [first, last] : closed)
            protect_inside(first, last, true);
        for (std::size_t frame = 0; frame < std::size(sway_table); ++frame) {
            canvas_fill(canvas, ' ');
            scene_draw(scene);
            scene_advance(scene);
        }
        for (const auto& [first, last] : closed)
            protect_inside(first, last, false);
    }
}

TEST(Scene, ScrollMessageHasItsForm)
{
    const std::string message = scroll_message;
    ASSERT_GT(message.size(), 68u);
    EXPECT_EQ(message.substr(0, 40), std::string(40, ' '));
    EXPECT_NE(message[40], ' ');
    EXPECT_EQ(message.substr(message.size() - 28), std::string(28, ' '));
    EXPECT_NE(message[message.size() - 29], ' ');
    for (char c : message)
        ASSERT_TRUE(c >= ' ' && c <= 'y') << "character " << static_cast<int>(c);
}
