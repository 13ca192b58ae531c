// ring_set.cpp - the ring set and its default motion tables.
#include "ring_set.h"

#include <algorithm>
#include <iterator>

namespace {

// Default centre offsets: one sideways swing of 8 columns and one of 6 rows
// (row i is round(6 sin(2 pi i / 38))), over the same 38 frames.
constexpr std::int32_t ringset_default_x_table[] = {
    0, 2, 4, 5, 6, 7, 7, 8, 8, 8, 8, 8, 8, 7, 7, 6, 5, 4, 2,
    0, -2, -4, -5, -6, -7, -7, -8, -8, -8, -8, -8, -8, -7, -7, -6, -5, -4, -2,
};
constexpr std::int32_t ringset_default_y_table[] = {
    0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 5, 5, 4, 4, 3, 2, 1,
    0, -1, -2, -3, -4, -4, -5, -5, -6, -6, -6, -6, -5, -5, -4, -4, -3, -2, -1,
};
// Default gaps: the rings breathe from 2 to 6 columns apart and back.
constexpr std::int32_t ringset_default_spacing_table[] = {
    2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2,
};
static_assert(std::size(ringset_default_x_table) == 38);
static_assert(std::size(ringset_default_y_table) == 38);
static_assert(std::size(ringset_default_spacing_table) == 20);

Sequence* ringset_table_sequence(const std::int32_t* table, std::size_t length)
{
    Sequence* sequence = sequence_create();
    sequence_bind(sequence, table, 4, static_cast<std::int32_t>(length), 1);
    return sequence;
}

} // namespace

RingSet* ringset_create()
{
    RingSet* rings = new RingSet{};
    rings->canvas = current_canvas;
    rings->x = rings->canvas->width / 2;
    rings->y = rings->canvas->height / 2;
    rings->width = rings->canvas->width;
    rings->height = rings->canvas->height;
    rings->x_offsets = ringset_table_sequence(ringset_default_x_table, std::size(ringset_default_x_table));
    rings->y_offsets = ringset_table_sequence(ringset_default_y_table, std::size(ringset_default_y_table));
    rings->spacings = ringset_table_sequence(ringset_default_spacing_table, std::size(ringset_default_spacing_table));
    rings->plot_char = 'O';
    return rings;
}

void ringset_destroy(RingSet* rings)
{
    sequence_destroy(rings->x_offsets);
    sequence_destroy(rings->y_offsets);
    sequence_destroy(rings->spacings);
    delete rings;
}

void ringset_draw(const RingSet* rings)
{
    Canvas* canvas = rings->canvas;
    // A centre beyond 32 bits cannot be passed on: it is saturated to the
    // nearest 32-bit column or row, which still lies beyond that edge.
    const auto saturate = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const std::int32_t cx =
        saturate(static_cast<std::int64_t>(canvas->width / 2) + sequence_current_int32(rings->x_offsets));
    const std::int32_t cy =
        saturate(static_cast<std::int64_t>(canvas->height / 2) + sequence_current_int32(rings->y_offsets));
    const std::int64_t spacing = sequence_current_int32(rings->spacings);
    const std::int64_t gap = spacing == 0 ? 1 : (spacing < 0 ? -spacing : spacing);
    const std::int32_t limit = std::max(canvas->width, canvas->height);
    // A gap at or beyond the limit leaves only radius 0, as does the limit itself.
    canvas_circles(canvas, cx, cy, static_cast<std::int32_t>(std::min<std::int64_t>(gap, limit)), limit,
                   rings->plot_char);
}

void ringset_advance(RingSet* rings)
{
    sequence_advance(rings->x_offsets);
    sequence_advance(rings->y_offsets);
    sequence_advance(rings->spacings);
}
