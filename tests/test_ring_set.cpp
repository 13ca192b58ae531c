// SPDX-License-Identifier: MIT
// The ring set: its centre and gap per frame, the ring limit and the reading
// of odd spacing entries; its frames against the plain rings drawn circle by
// circle, and its prepared rings against the rings it traces.
#include "plain_paths.h"
#include "ring_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace {

// The cells of rings of radius 0, gap, 2 gap, ... below limit around (cx, cy),
// drawn the plain way.
std::set<Cell> rings_cells(int width, int height, int cx, int cy, int gap, int limit)
{
    OwnedCanvas canvas = blank_canvas(width, height);
    plain_rings(canvas, cx, cy, gap, limit, 'O');
    return inked_cells(canvas);
}

// The rings a fresh ring set draws on a blank canvas after advances steps.
std::set<Cell> drawn_after(int width, int height, int advances)
{
    OwnedCanvas canvas = blank_canvas(width, height);
    OwnedRingSet rings{ringset_create()};
    for (int i = 0; i < advances; ++i)
        ringset_advance(rings);
    ringset_draw(rings);
    return cells_with(canvas, 'O');
}

} // namespace

// A ring set draws around the middle of its canvas as the canvas is when
// drawing: made on 40 x 24 and drawn after a resize to 81 x 30, its rings
// stand around (40, 15) and reach radius 80, not around (20, 12) below 40.
// The fields that record the creation (read by nothing, so no picture shows
// them) stay as they were.
TEST(RingSet, DrawsForTheCanvasAsItIsNotAsItWasMade)
{
    OwnedCanvas canvas = blank_canvas(40, 24);
    OwnedRingSet made_small{ringset_create()};
    ASSERT_TRUE(canvas_resize(canvas, 81, 30));
    ringset_draw(made_small);
    EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(81, 30, 40, 15, 2, 81));
    EXPECT_EQ(made_small->x, 20);
    EXPECT_EQ(made_small->y, 12);
    EXPECT_EQ(made_small->width, 40);
    EXPECT_EQ(made_small->height, 24);
    EXPECT_EQ(made_small->z, 0);
    EXPECT_EQ(made_small->depth, 0);
}

// Sequences handed over replace the ones held; one handed back is kept
// alive (the sanitizer build sees a use after free otherwise): a gap of 5
// taken with the held offsets draws rings of gap 5 around the same centre.
TEST(RingSet, TakesNewSequencesAndKeepsTheOnesHandedBack)
{
    static constexpr std::int32_t gap_five[] = {5};
    OwnedCanvas canvas = blank_canvas(40, 24);
    OwnedRingSet rings{ringset_create()};
    Sequence* x_offsets = rings->x_offsets;
    Sequence* y_offsets = rings->y_offsets;
    ringset_take_sequences(rings, x_offsets, y_offsets, sequence_create_table(gap_five));
    EXPECT_EQ(rings->x_offsets, x_offsets);
    EXPECT_EQ(rings->y_offsets, y_offsets);
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(40, 24, 20, 12, 5, 40));
    // Handed back in each other's places, the offset tables swap, and both
    // stay alive (the sanitizer build sees a use after free otherwise).
    ringset_advance(rings);   // the default tables' second entries: x 2, y 1
    ringset_take_sequences(rings, y_offsets, x_offsets, rings->spacings);
    canvas_fill(canvas, ' ');
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(40, 24, 20 + 1, 12 + 2, 5, 40));
}

TEST(RingSet, CentreAndGapFollowTheDefaultTables)
{
    struct Case { int width, height, advances, cx, cy, gap; } cases[] = {
        {80, 25, 0, 40, 12, 2},
        {80, 25, 1, 42, 13, 2},
        {80, 25, 8, 48, 18, 6},
        {80, 25, 2, 44, 14, 3},
        {80, 25, 40, 44, 14, 2},    // the x and y tables have come round, the gaps have not
        {80, 25, 380, 40, 12, 2},   // all three together again
        {81, 25, 0, 40, 12, 2},     // odd width: centre column 81 / 2
        {40, 24, 3, 25, 15, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " after " << c.advances);
        const int limit = std::max(c.width, c.height);
        EXPECT_EQ(drawn_after(c.width, c.height, c.advances),
                  rings_cells(c.width, c.height, c.cx, c.cy, c.gap, limit));
    }
}

TEST(RingSet, FirstFrameIsFortyRingsAroundTheMiddle)
{
    const std::set<Cell> cells = drawn_after(80, 25, 0);
    EXPECT_TRUE(cells.count({40, 12}));   // radius 0: the centre cell
    EXPECT_FALSE(cells.count({41, 12}));
    EXPECT_TRUE(cells.count({0, 12}));    // radius 40 reaches the left edge
    EXPECT_FALSE(cells.count({1, 12}));
    EXPECT_EQ(cells, rings_cells(80, 25, 40, 12, 2, 80));
}

TEST(RingSet, RingsStopBelowTheLargerSide)
{
    // The centre is pushed far right so that the outermost rings cross the
    // middle row: the last ring drawn has the largest radius below the limit.
    struct Case { int width, height, dx, dy, last_radius; } cases[] = {
        {40, 24, 36, 0, 38},   // limit 40
        {80, 25, 70, 0, 78},   // limit 80
        {80, 50, 70, 0, 78},   // limit 80
        {25, 80, 0, 70, 78},   // limit 80, the height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::int32_t x_offset[] = {c.dx};
        const std::int32_t y_offset[] = {c.dy};
        OwnedCanvas canvas = blank_canvas(c.width, c.height);
        OwnedRingSet rings{ringset_create()};
        sequence_bind(rings->x_offsets, x_offset, 4, 1, 1);
        sequence_bind(rings->y_offsets, y_offset, 4, 1, 1);
        ringset_draw(rings);
        const int cx = c.width / 2 + c.dx;
        const int cy = c.height / 2 + c.dy;
        const std::set<Cell> cells = cells_with(canvas, 'O');
        const Cell last = c.dx ? Cell{cx - c.last_radius, cy} : Cell{cx, cy - c.last_radius};
        EXPECT_TRUE(cells.count(last));
        EXPECT_EQ(cells, rings_cells(c.width, c.height, cx, cy, 2, c.last_radius + 1));
        EXPECT_NE(cells, rings_cells(c.width, c.height, cx, cy, 2, c.last_radius + 3));
    }
}

TEST(RingSet, SpacingEntriesAreReadAsPositiveGaps)
{
    static const std::int32_t spacing[] = {-3, 0, INT32_MIN};
    struct Case { int advances, gap; } cases[] = {{0, 3}, {1, 1}};
    for (const Case& c : cases) {
        OwnedCanvas canvas = blank_canvas(30, 20);
        OwnedRingSet rings{ringset_create()};
        sequence_bind(rings->spacings, spacing, 4, 3, 1);
        for (int i = 0; i < c.advances; ++i)
            ringset_advance(rings);
        ringset_draw(rings);
        const int cx = 15 + sequence_current_int32(rings->x_offsets);
        const int cy = 10 + sequence_current_int32(rings->y_offsets);
        EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(30, 20, cx, cy, c.gap, 30)) << "gap " << c.gap;
    }
    // The most negative entry is a gap of 2^31: only the centre cell.
    OwnedCanvas canvas = blank_canvas(30, 20);
    OwnedRingSet rings{ringset_create()};
    sequence_bind(rings->spacings, spacing + 2, 4, 1, 1);
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O'), (std::set<Cell>{{15, 10}}));
}

TEST(RingSet, DrawChangesNothingAndLeavesOtherCellsAlone)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    canvas_fill(canvas, 'z');
    OwnedRingSet rings{ringset_create()};
    rings->plot_char = '+';
    ringset_draw(rings);
    const std::vector<std::int8_t> first = canvas->cells;
    ringset_draw(rings);
    EXPECT_EQ(canvas->cells, first);
    EXPECT_EQ(rings->x_offsets->position, 0);
    const std::set<Cell> ring = rings_cells(80, 25, 40, 12, 2, 80);
    EXPECT_EQ(cells_with(canvas, '+'), ring);
    EXPECT_EQ(cells_with(canvas, 'z').size(), 2000u - ring.size());
}

// --- against the plain rings ---------------------------------------------------

namespace {

constexpr std::int32_t far_x_offsets[] = {0, 3, -50, 120, -7, INT_MAX, INT_MIN, 45, -45, 1000, 6};
constexpr std::int32_t far_y_offsets[] = {0, -1, 14, -30, 2, INT_MIN, INT_MAX, -12, 12, 7};
constexpr std::int32_t odd_spacings[] = {3, 1, 0, -4, 13, INT_MIN, 2, 17, -1};

} // namespace

TEST(RingSetFast, FramesMatchThePlainRingsDrawnInTurn)
{
    // Three sets drawn over one another, as in the scene, on canvases of every
    // shape, with centres that wander off the canvas and to 32-bit extremes,
    // for as many frames as the tables take to come round.
    const Cell sizes[] = {{1, 1}, {9, 1}, {80, 25}, {200, 6}, {6, 200}, {37, 53}};
    for (const auto& [width, height] : sizes) {
        OwnedCanvas fast = patterned_canvas(width, height);
        OwnedCanvas plain = patterned_canvas(width, height);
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
                plain_ringset_draw(sets[k][1]);
            }
            ASSERT_EQ(first_difference(fast, plain), "") << width << " x " << height << ", frame " << frame;
            for (int k = 0; k < 3; ++k)
                for (int path = 0; path < 2; ++path)
                    ringset_advance(sets[k][path]);
        }
    }
}

// --- prepared rings ------------------------------------------------------------

namespace {

// Offsets and gaps with the awkward entries: 0 and negative gaps, a gap past
// any canvas, offsets that put the centre off the canvas.
constexpr std::int32_t prepared_x_table[] = {0, 3, -7, 12, -40, 55, 1};
constexpr std::int32_t prepared_y_table[] = {0, -2, 5, -9, 30, 1};
constexpr std::int32_t prepared_gap_table[] = {3, 0, -4, 13, 1, 2000000, 7, -1};

void prepared_bind(RingSet* rings, const std::int32_t* x, std::int32_t xn, const std::int32_t* y, std::int32_t yn,
                   const std::int32_t* gaps, std::int32_t gn)
{
    sequence_bind(rings->x_offsets, x, 4, xn, 1);
    sequence_bind(rings->y_offsets, y, 4, yn, 1);
    sequence_bind(rings->spacings, gaps, 4, gn, 1);
}

// Draws frames of a prepared and an unprepared ring set over the same tables
// on two canvases of one size filled with the same noise; returns how many
// frames differed (0 expected). change(prepared, frame) may rebind or resize
// between frames.
template <typename Change>
int prepared_differences(int width, int height, int frames, Change change)
{
    OwnedCanvas traced_canvas = blank_canvas(width, height);
    OwnedRingSet traced{ringset_create()};
    OwnedCanvas prepared_canvas = blank_canvas(width, height);
    OwnedRingSet prepared{ringset_create()};
    for (RingSet* rings : {traced.get(), prepared.get()})
        prepared_bind(rings, prepared_x_table, 7, prepared_y_table, 6, prepared_gap_table, 8);
    traced->plot_char = prepared->plot_char = '#';
    ringset_prepare(prepared);
    int differences = 0;
    for (int frame = 0; frame < frames; ++frame) {
        change(traced, prepared, frame);
        for (Canvas* canvas : {traced_canvas.get(), prepared_canvas.get()})
            for (std::size_t i = 0; i < canvas->cells.size(); ++i)
                canvas->cells[i] = static_cast<std::int8_t>("ab #-"[(i * 7 + static_cast<std::size_t>(frame)) % 5]);
        ringset_draw(traced);
        ringset_draw(prepared);
        differences += traced_canvas->cells != prepared_canvas->cells;
        ringset_advance(traced);
        ringset_advance(prepared);
    }
    return differences;
}

} // namespace

TEST(RingSet, PrepareDrawsTheRingsOfEveryGapInTheTable)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedRingSet rings{ringset_create()};
    prepared_bind(rings, prepared_x_table, 7, prepared_y_table, 6, prepared_gap_table, 8);
    ringset_prepare(rings);
    const RingImages& images = rings->images;
    EXPECT_EQ(images.canvas_width, 80);
    EXPECT_EQ(images.canvas_height, 25);
    EXPECT_EQ(images.width, 80 + 55 + 40);
    EXPECT_EQ(images.height, 25 + 30 + 9);
    // Gaps 1, 3, 4, 7, 13 and the limit 80 (for 2000000).
    ASSERT_EQ(images.masks.size(), 81u);
    for (std::size_t gap = 0; gap < images.masks.size(); ++gap) {
        const bool wanted = gap == 1 || gap == 3 || gap == 4 || gap == 7 || gap == 13 || gap == 80;
        EXPECT_EQ(images.masks[gap].size(), wanted ? std::size_t{175 * 64} : 0u) << gap;
    }
}

TEST(RingSet, PreparedRingsDrawExactlyWhatTracingDraws)
{
    const auto unchanged = [](RingSet*, RingSet*, int) {};
    for (const auto& [width, height] : {Cell{80, 25}, Cell{32, 1}, Cell{33, 7}, Cell{200, 60}, Cell{1000, 10},
                                        Cell{64, 300}, Cell{32, 100}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(prepared_differences(width, height, 7 * 6 * 8, unchanged), 0);
    }
}

// Tables bound after prepare, with centres and gaps that were not prepared,
// and a canvas resized after prepare: the rings are traced, and stay right.
TEST(RingSet, RingsOutsideWhatWasPreparedAreTraced)
{
    static constexpr std::int32_t wider_x[] = {-41, 56, 0};
    static constexpr std::int32_t wider_y[] = {31, -10, 0};
    static constexpr std::int32_t other_gaps[] = {5, 6, 3};
    const auto rebind = [](RingSet* traced, RingSet* prepared, int frame) {
        if (frame == 20)
            for (RingSet* rings : {traced, prepared})
                prepared_bind(rings, wider_x, 3, wider_y, 3, other_gaps, 3);
    };
    EXPECT_EQ(prepared_differences(80, 25, 40, rebind), 0);
    const auto resize = [](RingSet* traced, RingSet* prepared, int frame) {
        if (frame == 20) {
            canvas_resize(traced->canvas, 90, 20);
            canvas_resize(prepared->canvas, 90, 20);
        }
    };
    EXPECT_EQ(prepared_differences(80, 25, 40, resize), 0);
}

// A prepared ring set copies its images rather than tracing: with the image
// of its gap filled with ring cells, the whole canvas takes its character;
// a centre outside the prepared window is traced as before.
TEST(RingSet, PreparedRingsAreCopiedFromTheirImages)
{
    static constexpr std::int32_t x_offsets[] = {0, 4};
    static constexpr std::int32_t y_offsets[] = {0, 2};
    static constexpr std::int32_t gaps[] = {5};
    static constexpr std::int32_t wider_x[] = {9};
    OwnedCanvas canvas = blank_canvas(40, 12);
    OwnedRingSet rings{ringset_create()};
    prepared_bind(rings, x_offsets, 2, y_offsets, 2, gaps, 1);
    ringset_prepare(rings);
    ASSERT_EQ(rings->images.masks.at(5).size(), std::size_t{44 * 14});
    std::fill(rings->images.masks[5].begin(), rings->images.masks[5].end(), std::int8_t{-1});
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O').size(), 40u * 12u);

    canvas_fill(canvas, ' ');
    sequence_bind(rings->x_offsets, wider_x, 4, 1, 1);
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(40, 12, 29, 6, 5, 40));
}

// Narrow canvases, images past the budget, centres past 32 bits and tables of
// another element size prepare nothing.
TEST(RingSet, PrepareDrawsNothingWhereImagesWouldNotPay)
{
    static constexpr std::int32_t far_x[] = {0, 1 << 20};
    static constexpr std::int32_t edge_x[] = {INT32_MAX - 5};
    static constexpr char text[] = "abc";
    struct Case {
        int width;
        int height;
        const std::int32_t* x;
        std::int32_t xn;
        bool text_gaps;
    };
    for (const Case c : {Case{ringset_image_least_width - 1, 50, prepared_x_table, 7, false},
                         Case{80, 25, far_x, 2, false}, Case{80, 25, edge_x, 1, false},
                         Case{2048, 2048, prepared_x_table, 7, false},
                         Case{80, 25, prepared_x_table, 7, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        OwnedCanvas canvas = blank_canvas(c.width, c.height);
        OwnedRingSet rings{ringset_create()};
        prepared_bind(rings, c.x, c.xn, prepared_y_table, 6, prepared_gap_table, 8);
        if (c.text_gaps)
            sequence_bind(rings->spacings, text, 1, 3, 1);
        ringset_prepare(rings);
        EXPECT_EQ(rings->images.canvas_width, 0);
        EXPECT_TRUE(rings->images.masks.empty());
    }
}
