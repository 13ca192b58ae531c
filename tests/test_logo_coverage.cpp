// SPDX-License-Identifier: MIT
// The shipped logo, data/wideHRF.txt, seen the way a viewer sees it: over a
// whole sway cycle of real frames at each preset screen size, the logo has
// ink on the screen in every frame and fills at least half of its rows'
// visible columns on average. Logo ink is counted as the cells where a frame
// of the real scene differs from the same frame of a twin scene built without
// a logo, so rings beneath and scroller letters on top are accounted for as
// they are shown (a logo character that equals the ring character under it is
// not counted: the count errs low).
#include "canvas.h"
#include "scene.h"
#include "scene_tables.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string logo_path = std::string(VORNELLE_SOURCE_DIR) + "/data/wideHRF.txt";

std::string logo_bytes()
{
    const std::vector<char> text = file_read_all(logo_path.c_str(), nullptr);
    return std::string(text.data());
}

// Lines of the logo that hold text: one per newline.
std::int32_t logo_lines(const std::string& logo)
{
    std::int32_t lines = 0;
    for (char c : logo)
        lines += c == '\n';
    return lines;
}

struct Coverage {
    std::int32_t frames_without_ink = 0;      // frames in which no logo cell is on the screen
    std::int32_t fewest_inked_cells = 0;      // over the cycle
    double mean_inked_share = 0.0;   // inked cells / (logo lines x visible columns), averaged over frames
    std::int32_t lowest_logo_row = 0;         // last canvas row of the logo
};

// One sway cycle of frames at width x height. A frame leaves out the last
// column of every row (its place is taken by the line break), so columns 0
// to width - 2 are the ones a viewer sees.
Coverage measure(std::int32_t width, std::int32_t height)
{
    ScratchDir scratch;
    const std::string empty_path = scratch.file("empty.txt");
    EXPECT_TRUE(file_write_all("", empty_path.c_str()));

    OwnedCanvas plain = blank_canvas(width, height);
    OwnedScene without_logo{scene_build(plain, empty_path.c_str())};
    OwnedCanvas shown = blank_canvas(width, height);
    OwnedScene with_logo{scene_build(shown, logo_path.c_str())};

    const std::int32_t lines = logo_lines(logo_bytes());
    const std::int32_t visible_columns = width - 1;
    Coverage coverage;
    coverage.lowest_logo_row = with_logo->logo_y + lines - 1;
    coverage.fewest_inked_cells = lines * visible_columns;
    const std::int32_t cycle = static_cast<std::int32_t>(std::size(sway_table));
    for (std::int32_t frame = 0; frame < cycle; ++frame) {
        canvas_fill(plain, ' ');
        scene_draw(without_logo);
        canvas_fill(shown, ' ');
        scene_draw(with_logo);
        std::int32_t inked = 0;
        for (std::int32_t r = with_logo->logo_y; r < with_logo->logo_y + lines; ++r)
            for (std::int32_t c = 0; c < visible_columns; ++c)
                if (r >= 0 && r < height)
                    inked += cell_at(shown, c, r) != cell_at(plain, c, r);
        coverage.frames_without_ink += inked == 0;
        coverage.fewest_inked_cells = std::min(coverage.fewest_inked_cells, inked);
        coverage.mean_inked_share += static_cast<double>(inked) / (lines * visible_columns) / cycle;
        scene_advance(without_logo);
        scene_advance(with_logo);
    }
    return coverage;
}

} // namespace

TEST(LogoCoverage, EveryFrameOfTheSwayShowsTheLogoAndHalfItsRowsAreInk)
{
    struct Size { std::int32_t width, height; } sizes[] = {{80, 25}, {80, 50}, {80, 24}, {40, 24}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Coverage coverage = measure(size.width, size.height);
        std::printf("%3d x %-3d  frames without logo ink %d of %zu, fewest inked cells %d, "
                    "mean share of the logo rows inked %.1f%%\n",
                    size.width, size.height, coverage.frames_without_ink, std::size(sway_table),
                    coverage.fewest_inked_cells, 100.0 * coverage.mean_inked_share);
        EXPECT_EQ(coverage.frames_without_ink, 0);
        EXPECT_GE(coverage.mean_inked_share, 0.5);
    }
}

TEST(LogoCoverage, StaysAboveTheScrollerAt80By25)
{
    // The scroller's letters reach up to row 11 of an 80 x 25 screen when the
    // wave is at its highest, so the logo ends on row 10 at the latest.
    EXPECT_LE(measure(80, 25).lowest_logo_row, 10);
}

TEST(LogoCoverage, IsPlainAsciiInAtMostSixLinesEachEndedByANewline)
{
    const std::string logo = logo_bytes();
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(logo.back(), '\n');
    EXPECT_LE(logo_lines(logo), 6);
    for (std::size_t i = 0; i < logo.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(logo[i]);
        EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << "byte " << i << " is " << int(c);
    }
    // Wide enough that the sway keeps an 80-column screen on the logo.
    EXPECT_GE(text_widest_line(logo.c_str()), 220);
}
