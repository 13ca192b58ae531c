// SPDX-License-Identifier: MIT
// ring_set.cpp - the ring set and its default motion tables.
#include "ring_set.h"

#include "canvas_rows.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

// The ring paths a bench build keeps, to measure what each earns; 0, the only
// value a shipped build compiles, keeps them all (engine/CMakeLists.txt maps
// VORNELLE_BENCH_RING_PATHS onto it).
#ifndef VORNELLE_RING_PATHS
#define VORNELLE_RING_PATHS 0
#endif

namespace {

enum : std::int32_t {
    ringset_paths_shipped = 0,
    ringset_paths_no_images = 1,
    ringset_paths_circles_only = 2,
    ringset_paths_wide_images = 3,
};
constexpr std::int32_t ringset_paths = VORNELLE_RING_PATHS;
static_assert(ringset_paths >= ringset_paths_shipped && ringset_paths <= ringset_paths_wide_images);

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

// The gap that a spacing entry gives: its magnitude, 0 read as 1, and at most
// the limit (a gap at or beyond it leaves only radius 0, as does the limit).
std::int32_t ringset_gap(std::int32_t spacing, std::int32_t limit)
{
    const std::int64_t wide = spacing;
    const std::int64_t gap = wide == 0 ? 1 : (wide < 0 ? -wide : wide);
    return static_cast<std::int32_t>(std::min<std::int64_t>(gap, limit));
}

// Every entry of a sequence over 32-bit integers; empty for any other sequence.
std::vector<std::int32_t> ringset_table(const Sequence* sequence)
{
    if (sequence->element_size != 4 || sequence->length < 1 || sequence->data == nullptr)
        return {};
    std::vector<std::int32_t> entries(static_cast<std::size_t>(sequence->length));
    std::memcpy(entries.data(), sequence->data, entries.size() * sizeof(std::int32_t));
    return entries;
}

// Copies the prepared rings of gap for the centre offset (x_offset, y_offset)
// onto the canvas; false, with nothing drawn, when they were not prepared.
// Every cell of the window lies on the canvas and in the image by the checks
// here, so the copy tests no cell.
bool ringset_stamp(const RingSet* rings, std::int32_t x_offset, std::int32_t y_offset, std::int32_t gap)
{
    const RingImages& images = rings->images;
    Canvas* canvas = rings->canvas;
    if (images.canvas_width != canvas->width || images.canvas_height != canvas->height ||
        x_offset < images.x_low || x_offset > images.x_high || y_offset < images.y_low ||
        y_offset > images.y_high || static_cast<std::size_t>(gap) >= images.masks.size() ||
        images.masks[static_cast<std::size_t>(gap)].empty())
        return false;
    const std::int8_t code = rings->plot_char;
    const std::size_t image_width = static_cast<std::size_t>(images.width);
    const std::size_t width = static_cast<std::size_t>(canvas->width);
    // The image row and column under the canvas's top-left cell.
    const std::size_t top = static_cast<std::size_t>(images.y_high - y_offset);
    const std::size_t left = static_cast<std::size_t>(images.x_high - x_offset);
    const std::int8_t* image = images.masks[static_cast<std::size_t>(gap)].data();
    for (std::size_t row = 0; row < static_cast<std::size_t>(canvas->height); ++row) {
        const std::int8_t* mask = image + (top + row) * image_width + left;
        std::int8_t* cells = canvas->cells.data() + row * width;
        canvas_row_select(cells, mask, width, code);
    }
    return true;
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
    rings->x_offsets = sequence_create_table(ringset_default_x_table);
    rings->y_offsets = sequence_create_table(ringset_default_y_table);
    rings->spacings = sequence_create_table(ringset_default_spacing_table);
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

void ringset_take_sequences(RingSet* rings, Sequence* x_offsets, Sequence* y_offsets, Sequence* spacings)
{
    // A Sequence handed back to the set that holds it, in any place, stays:
    // releasing it would leave the set holding freed memory.
    for (Sequence* held : {rings->x_offsets, rings->y_offsets, rings->spacings})
        if (held != x_offsets && held != y_offsets && held != spacings)
            sequence_destroy(held);
    rings->x_offsets = x_offsets;
    rings->y_offsets = y_offsets;
    rings->spacings = spacings;
}

namespace {

// ringset_prepare's work; throws std::bad_alloc when the images do not fit
// the memory the process may have.
void ringset_prepare_images(RingSet* rings)
{
    RingImages& images = rings->images;
    images = RingImages{};
    const Canvas* canvas = rings->canvas;
    const std::vector<std::int32_t> xs = ringset_table(rings->x_offsets);
    const std::vector<std::int32_t> ys = ringset_table(rings->y_offsets);
    std::vector<std::int32_t> gaps = ringset_table(rings->spacings);
    if constexpr (ringset_paths == ringset_paths_no_images || ringset_paths == ringset_paths_circles_only)
        return;
    const std::int32_t least_width = ringset_paths == ringset_paths_wide_images ? 1 : ringset_image_least_width;
    if (xs.empty() || ys.empty() || gaps.empty() || canvas->width < least_width)
        return;
    const std::int32_t limit = std::max(canvas->width, canvas->height);
    for (std::int32_t& gap : gaps)
        gap = ringset_gap(gap, limit);
    std::sort(gaps.begin(), gaps.end());
    gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
    const auto [x_low, x_high] = std::minmax_element(xs.begin(), xs.end());
    const auto [y_low, y_high] = std::minmax_element(ys.begin(), ys.end());
    // The image's centre: the canvas's middle moved by the largest offsets, so
    // that every centre of the tables finds its window inside the image. A
    // table whose centres pass 32 bits is left to tracing, which saturates
    // them (a middle plus the least offset never falls below 32 bits).
    const std::int64_t cx = canvas->width / 2 + static_cast<std::int64_t>(*x_high);
    const std::int64_t cy = canvas->height / 2 + static_cast<std::int64_t>(*y_high);
    if (cx > INT32_MAX || cy > INT32_MAX)
        return;
    const std::int64_t width = canvas->width + (static_cast<std::int64_t>(*x_high) - *x_low);
    const std::int64_t height = canvas->height + (static_cast<std::int64_t>(*y_high) - *y_low);
    // Each factor is checked alone first, so that no product overflows.
    const std::int64_t count = static_cast<std::int64_t>(gaps.size());
    const std::int64_t slots = static_cast<std::int64_t>(gaps.back()) + 1;
    if (width > ringset_image_budget || height > ringset_image_budget ||
        width * height > ringset_image_budget / count ||
        width * height * count + slots * static_cast<std::int64_t>(sizeof(std::vector<std::int8_t>)) >
            ringset_image_budget)
        return;

    Canvas scratch{};
    if (!canvas_resize(&scratch, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)))
        return;
    images.masks.resize(static_cast<std::size_t>(slots));
    for (const std::int32_t gap : gaps) {
        canvas_fill(&scratch, 0);
        canvas_circles(&scratch, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), gap, limit, -1);
        images.masks[static_cast<std::size_t>(gap)] = scratch.cells;
    }
    images.canvas_width = canvas->width;
    images.canvas_height = canvas->height;
    images.x_low = *x_low;
    images.x_high = *x_high;
    images.y_low = *y_low;
    images.y_high = *y_high;
    images.width = static_cast<std::int32_t>(width);
    images.height = static_cast<std::int32_t>(height);
}

} // namespace

void ringset_prepare(RingSet* rings)
{
    // The images only save time: without memory for them the rings are traced.
    try {
        ringset_prepare_images(rings);
    } catch (const std::bad_alloc&) {
        rings->images = RingImages{};
    }
}

void ringset_draw(const RingSet* rings)
{
    Canvas* canvas = rings->canvas;
    const std::int32_t x_offset = sequence_current_int32(rings->x_offsets);
    const std::int32_t y_offset = sequence_current_int32(rings->y_offsets);
    const std::int32_t limit = std::max(canvas->width, canvas->height);
    const std::int32_t gap = ringset_gap(sequence_current_int32(rings->spacings), limit);
    if (ringset_stamp(rings, x_offset, y_offset, gap))
        return;
    // A centre beyond 32 bits is saturated, and still lies beyond that edge.
    const std::int32_t cx = canvas_coordinate(static_cast<std::int64_t>(canvas->width / 2) + x_offset);
    const std::int32_t cy = canvas_coordinate(static_cast<std::int64_t>(canvas->height / 2) + y_offset);
    if constexpr (ringset_paths == ringset_paths_circles_only) {
        for (std::int64_t r = 0; r < limit; r += gap)
            canvas_circle(canvas, cx, cy, static_cast<std::int32_t>(r), rings->plot_char);
        return;
    }
    canvas_circles(canvas, cx, cy, gap, limit, rings->plot_char);
}

void ringset_advance(RingSet* rings)
{
    sequence_advance(rings->x_offsets);
    sequence_advance(rings->y_offsets);
    sequence_advance(rings->spacings);
}
