// SPDX-License-Identifier: MIT
// The shipped logo, data/wideHRF.txt, seen the way a viewer sees it: over a
// whole sway cycle of real frames at each preset screen size, the logo has
// ink on the screen in every frame and fills at least half of its rows'
// visible columns on average. Logo ink is counted as the cells where a frame
// of the real scene differs from the same frame of a twin scene built without
// a logo, so rings beneath and scroller letters on top are accounted for as
// they are shown (a logo character that equals the ring character under it is
// not counted: the count errs low).
//
// It also reads as a name: it lies on a plate of its own characters that no
// ring shows through, in a palette apart from the rings' and the scroller's
// characters, with no ornament that flickers or freezes as the sway steps 1
// or 4 columns, and the whole name stands on an 80-column screen in a third
// of the sway and wherever the sway pauses.
#include "canvas.h"
#include "glyph_font.h"
#include "ring_set.h"
#include "scene.h"
#include "scene_tables.h"
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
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

// The logo's lines, without their newlines.
std::vector<std::string> logo_rows(const std::string& logo)
{
    std::vector<std::string> rows;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = logo.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(logo.substr(start, end - start));
    return rows;
}

// The name the logo spells.
constexpr char logo_name[] = "VORNELLE";
constexpr std::int32_t logo_name_letters = static_cast<std::int32_t>(std::size(logo_name)) - 1;

// A word as a reader finds it in rows of text: a letter is a run of columns
// that hold a letter or a digit in some row (the strokes; shades, fill and
// rails are drawn in other characters), and a gap of more than
// word_gap columns without one ends the word.
constexpr std::int32_t word_gap = 6;
struct Word {
    std::int32_t first = 0;     // column of its first stroke
    std::int32_t last = 0;      // column of its last stroke
    std::int32_t letters = 0;   // runs of stroke columns
};

// The words in columns 0 to columns - 1 of rows (shorter rows hold no stroke past their end).
std::vector<Word> words_in(const std::vector<std::string>& rows, std::int32_t columns)
{
    std::vector<Word> words;
    std::int32_t previous_stroke = -1;
    for (std::int32_t c = 0; c < columns; ++c) {
        const bool stroke = std::any_of(rows.begin(), rows.end(), [c](const std::string& row) {
            return c < static_cast<std::int32_t>(row.size()) && std::isalnum(static_cast<unsigned char>(row[c]));
        });
        if (!stroke)
            continue;
        if (words.empty() || c - previous_stroke - 1 > word_gap)
            words.push_back({c, c, 0});
        if (previous_stroke != c - 1 || words.back().letters == 0)
            ++words.back().letters;
        words.back().last = c;
        previous_stroke = c;
    }
    return words;
}

// Walks one sway cycle of real frames at width x height: frame(canvas, scene,
// n) sees frame n as drawn, before the scene advances.
template <typename Visit>
void for_each_frame_of_the_sway(std::int32_t width, std::int32_t height, Visit frame)
{
    OwnedCanvas canvas = blank_canvas(width, height);
    OwnedScene scene{scene_build(canvas, logo_path.c_str())};
    const std::int32_t cycle = static_cast<std::int32_t>(std::size(sway_table));
    for (std::int32_t n = 0; n < cycle; ++n) {
        canvas_fill(canvas, ' ');
        scene_draw(scene);
        frame(static_cast<const Canvas*>(canvas), static_cast<const Scene*>(scene), n);
        scene_advance(scene);
    }
}

// Every character that the scroller's font inks with.
std::set<char> glyph_inks()
{
    std::set<char> inks;
    for (const char* glyph : font_glyph_table)
        for (const char* p = glyph; p != nullptr && *p != '\0'; ++p)
            if (*p != ' ' && *p != '\n')
                inks.insert(*p);
    return inks;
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
    const std::int32_t lowest = measure(80, 25).lowest_logo_row;
    std::printf("80 x 25  the logo's last row is %d\n", lowest);
    EXPECT_LE(lowest, 10);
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

TEST(LogoCoverage, EveryLineIsAPlateOfTheFullWidthWithoutABlank)
{
    // Only a blank lets the rings through, and a line shorter than the widest
    // leaves the rest of its row to them.
    const std::string logo = logo_bytes();
    const std::int32_t widest = text_widest_line(logo.c_str());
    const std::vector<std::string> rows = logo_rows(logo);
    ASSERT_FALSE(rows.empty());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("line " + std::to_string(r));
        EXPECT_EQ(static_cast<std::int32_t>(rows[r].size()), widest);
        EXPECT_EQ(std::count(rows[r].begin(), rows[r].end(), ' '), 0) << "blanks";
    }
}

TEST(LogoCoverage, PaletteHasNoRingCharacterAndNoScrollerInk)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScene scene{scene_build(canvas, logo_path.c_str())};
    std::set<char> forbidden = glyph_inks();
    for (const RingSet* rings : {scene->dots_ring_set, scene->dashes_ring_set, scene->pluses_ring_set})
        forbidden.insert(static_cast<char>(rings->plot_char));
    ASSERT_EQ(forbidden, (std::set<char>{'.', '-', '+', '#', '"', '@'}));

    std::set<char> used;
    for (char c : logo_bytes())
        if (c != '\n')
            used.insert(c);
    std::string clashes;
    std::set_intersection(used.begin(), used.end(), forbidden.begin(), forbidden.end(), std::back_inserter(clashes));
    EXPECT_EQ(clashes, "") << "the logo draws with characters of the rings or of the scroller";
}

TEST(LogoCoverage, NoRingCharacterShowsInsideTheLogoInAnyFrame)
{
    const std::string logo = logo_bytes();
    const std::int32_t widest = text_widest_line(logo.c_str());
    const std::int32_t lines = logo_lines(logo);
    struct Size { std::int32_t width, height; } sizes[] = {{80, 25}, {80, 50}, {80, 24}, {40, 24}, {160, 48}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::int32_t ring_cells = 0;
        std::string first_seen;
        const auto count = [&](const Canvas* canvas, const Scene* scene, std::int32_t n) {
            const std::int32_t left = scene->logo_x + sway_table[n];
            std::set<char> rings;
            for (const RingSet* set : {scene->dots_ring_set, scene->dashes_ring_set, scene->pluses_ring_set})
                rings.insert(static_cast<char>(set->plot_char));
            for (std::int32_t r = std::max(0, scene->logo_y); r < std::min(size.height, scene->logo_y + lines); ++r)
                for (std::int32_t c = std::max(0, left); c < std::min(size.width - 1, left + widest); ++c)
                    if (rings.count(static_cast<char>(cell_at(canvas, c, r))) != 0 && ring_cells++ == 0)
                        first_seen = "frame " + std::to_string(n) + ", column " + std::to_string(c) + ", row " +
                                     std::to_string(r) + ": '" + static_cast<char>(cell_at(canvas, c, r)) + "'";
        };
        for_each_frame_of_the_sway(size.width, size.height, count);
        EXPECT_EQ(ring_cells, 0) << "first at " << first_seen;
    }
}

TEST(LogoCoverage, NoOrnamentRepeatsEveryTwoOrFourColumns)
{
    // The sway steps an odd number of columns in many frames and 4 columns a
    // frame mid-swing: a pattern of period 2 flips in place and one of period
    // 4 stands still. A run of one character (period 1) does neither. Seen
    // four times over is an ornament; letters repeat their strokes less.
    const std::vector<std::string> rows = logo_rows(logo_bytes());
    for (const std::int32_t period : {2, 4}) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& row = rows[r];
            std::int32_t longest = 0;
            std::int32_t run = 0;
            for (std::int32_t c = 0; c + period < static_cast<std::int32_t>(row.size()); ++c) {
                run = row[c] == row[c + period] ? run + 1 : 0;
                const std::string seen = row.substr(c - run + 1, run + period);
                if (run > 0 && seen.find_first_not_of(seen[0]) != std::string::npos)
                    longest = std::max(longest, run);
            }
            EXPECT_LT(longest, 3 * period) << "line " << r << " repeats every " << period << " columns over "
                                           << longest + period << " columns";
        }
    }
}

TEST(LogoCoverage, EveryWholeWordOfTheLogoIsAsLongAsTheName)
{
    // The reader of the frames below counts a word of the name's length as
    // the name, so the logo holds no longer word and no shorter whole one.
    const std::vector<std::string> rows = logo_rows(logo_bytes());
    const std::int32_t widest = text_widest_line(logo_bytes().c_str());
    const std::vector<Word> words = words_in(rows, widest);
    ASSERT_GE(words.size(), 3u);
    for (std::size_t w = 1; w + 1 < words.size(); ++w)   // the first and the last may be cut by the logo's ends
        EXPECT_EQ(words[w].letters, logo_name_letters) << "word " << w << " from column " << words[w].first;
    std::printf("%zu words, the second from column %d to %d, the next one %d columns further\n", words.size(),
                words[1].first, words[1].last, words[2].first - words[1].first);
}

TEST(LogoCoverage, TheWholeNameIsOnAnEightyColumnScreenInAThirdOfTheSwayAndAtBothPauses)
{
    const std::int32_t lines = logo_lines(logo_bytes());
    const std::int32_t most = *std::max_element(std::begin(sway_table), std::end(sway_table));
    const std::int32_t least = *std::min_element(std::begin(sway_table), std::end(sway_table));
    std::int32_t whole = 0;
    std::int32_t pauses = 0;
    std::vector<std::int32_t> pauses_cut;
    for_each_frame_of_the_sway(80, 25, [&](const Canvas* canvas, const Scene* scene, std::int32_t n) {
        std::vector<std::string> shown;
        for (std::int32_t r = scene->logo_y; r < scene->logo_y + lines; ++r)
            shown.push_back(canvas_row(canvas, r));
        const std::int32_t visible = canvas->width - 1;
        bool seen = false;
        for (const Word& word : words_in(shown, visible))
            seen = seen || (word.letters == logo_name_letters && word.first > 0 && word.last < visible - 1);
        whole += seen;
        const bool pause = sway_table[n] == most || sway_table[n] == least;
        pauses += pause;
        if (pause && !seen)
            pauses_cut.push_back(n);
    });
    const std::int32_t cycle = static_cast<std::int32_t>(std::size(sway_table));
    std::printf("80 x 25  the whole name on the screen in %d of %d frames, in %d of the %d at the ends of the swing\n",
                whole, cycle, pauses - static_cast<std::int32_t>(pauses_cut.size()), pauses);
    EXPECT_GE(3 * whole, cycle);
    EXPECT_EQ(pauses_cut, std::vector<std::int32_t>{}) << "frames at an end of the swing show a cut name";
}
