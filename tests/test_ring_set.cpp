// The ring set: its centre and gap per frame, the ring limit and the reading
// of odd spacing entries.
#include "ring_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The cells of rings of radius 0, gap, 2 gap, ... below limit around (cx, cy),
// drawn one by one with the circle primitive.
std::set<Cell> rings_cells(int width, int height, int cx, int cy, int gap, int limit)
{
    Canvas* canvas = blank_canvas(width, height);
    for (int r = 0; r < limit; r += gap)
        canvas_circle(canvas, cx, cy, r, 'O');
    std::set<Cell> cells = inked_cells(canvas);
    canvas_release(canvas);
    return cells;
}

std::set<Cell> drawn_after(int width, int height, int advances, RingSet** keep = nullptr)
{
    Canvas* canvas = blank_canvas(width, height);
    RingSet* rings = ringset_create();
    for (int i = 0; i < advances; ++i)
        ringset_advance(rings);
    ringset_draw(rings);
    std::set<Cell> cells = cells_with(canvas, 'O');
    if (keep)
        *keep = rings;
    else
        ringset_destroy(rings);
    canvas_release(canvas);
    return cells;
}

} // namespace

TEST(RingSet, CreateRecordsTheCanvasAndTheDefaults)
{
    Canvas* canvas = blank_canvas(81, 24);
    RingSet* rings = ringset_create();
    EXPECT_EQ(rings->canvas, canvas);
    EXPECT_EQ(rings->x, 40);
    EXPECT_EQ(rings->y, 12);
    EXPECT_EQ(rings->width, 81);
    EXPECT_EQ(rings->height, 24);
    EXPECT_EQ(rings->z, 0);
    EXPECT_EQ(rings->depth, 0);
    EXPECT_EQ(rings->plot_char, 'O');
    EXPECT_EQ(rings->x_offsets->length, 38);
    EXPECT_EQ(rings->y_offsets->length, 38);
    EXPECT_EQ(rings->spacings->length, 20);
    ringset_destroy(rings);
    canvas_release(canvas);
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
        Canvas* canvas = blank_canvas(c.width, c.height);
        RingSet* rings = ringset_create();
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
        ringset_destroy(rings);
        canvas_release(canvas);
    }
}

TEST(RingSet, SpacingEntriesAreReadAsPositiveGaps)
{
    static const std::int32_t spacing[] = {-3, 0, INT32_MIN};
    struct Case { int advances, gap; } cases[] = {{0, 3}, {1, 1}};
    for (const Case& c : cases) {
        Canvas* canvas = blank_canvas(30, 20);
        RingSet* rings = ringset_create();
        sequence_bind(rings->spacings, spacing, 4, 3, 1);
        for (int i = 0; i < c.advances; ++i)
            ringset_advance(rings);
        ringset_draw(rings);
        const int cx = 15 + sequence_current_int32(rings->x_offsets);
        const int cy = 10 + sequence_current_int32(rings->y_offsets);
        EXPECT_EQ(cells_with(canvas, 'O'), rings_cells(30, 20, cx, cy, c.gap, 30)) << "gap " << c.gap;
        ringset_destroy(rings);
        canvas_release(canvas);
    }
    // The most negative entry is a gap of 2^31: only the centre cell.
    Canvas* canvas = blank_canvas(30, 20);
    RingSet* rings = ringset_create();
    sequence_bind(rings->spacings, spacing + 2, 4, 1, 1);
    ringset_draw(rings);
    EXPECT_EQ(cells_with(canvas, 'O'), (std::set<Cell>{{15, 10}}));
    ringset_destroy(rings);
    canvas_release(canvas);
}

TEST(RingSet, DrawChangesNothingAndLeavesOtherCellsAlone)
{
    Canvas* canvas = blank_canvas(80, 25);
    canvas_fill(canvas, 'z');
    RingSet* rings = ringset_create();
    rings->plot_char = '+';
    ringset_draw(rings);
    const std::vector<std::int8_t> first = canvas->cells;
    ringset_draw(rings);
    EXPECT_EQ(canvas->cells, first);
    EXPECT_EQ(rings->x_offsets->position, 0);
    const std::set<Cell> ring = rings_cells(80, 25, 40, 12, 2, 80);
    EXPECT_EQ(cells_with(canvas, '+'), ring);
    EXPECT_EQ(cells_with(canvas, 'z').size(), 2000u - ring.size());
    ringset_destroy(rings);
    canvas_release(canvas);
}
