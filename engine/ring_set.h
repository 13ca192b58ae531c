// SPDX-License-Identifier: MIT
// ring_set.h - concentric circle outlines around a wandering centre.
//
// Three Sequences drive a RingSet: the centre's offset from the middle of the
// canvas in columns and in rows, and the gap between neighbouring rings. Each
// frame the owner draws it (which changes nothing) and then advances it.
//
//   RingSet* rings = ringset_create();    // binds to current_canvas, default tables
//   rings->plot_char = '+';
//   ringset_prepare(rings);               // optional, after binding the tables
//   ringset_draw(rings);                  // radii 0, gap, 2 gap, ... below max(W, H)
//   ringset_advance(rings);
//
// New Sequences go in through ringset_take_sequences, which releases the ones
// they replace; the RingSet releases what it holds with itself.
#pragma once

#include "canvas.h"
#include "sequence.h"

#include <cstdint>
#include <vector>

// The rings of every gap of the spacing table, drawn once by ringset_prepare
// around a fixed centre on an image larger than the canvas by the span of the
// centre's offsets; a frame copies the window that lies under the canvas.
struct RingImages {
    std::int32_t canvas_width;     // canvas size the images were drawn for; 0: none drawn
    std::int32_t canvas_height;
    std::int32_t x_low;            // least column offset the window can follow
    std::int32_t x_high;           // largest column offset; the image's centre is canvas_width / 2 + x_high
    std::int32_t y_low;            // least row offset
    std::int32_t y_high;           // largest row offset; the image's centre is canvas_height / 2 + y_high
    std::int32_t width;            // columns of each image: canvas_width + x_high - x_low
    std::int32_t height;           // rows of each image: canvas_height + y_high - y_low
    std::vector<std::vector<std::int8_t>> masks;   // masks[g]: gap g, row-major, -1 on a ring, else 0; empty: none
};

// A set of rings drawn in one character around a centre that the tables move.
// x to depth are kept for the record's published layout only: draw follows the
// canvas as it is, never these.
struct RingSet {
    std::int32_t x;          // canvas width / 2 at creation; read by nothing
    std::int32_t y;          // canvas height / 2 at creation; read by nothing
    std::int32_t z;          // always 0; read by nothing
    std::int32_t width;      // canvas width at creation; read by nothing
    std::int32_t height;     // canvas height at creation; read by nothing
    std::int32_t depth;      // always 0; read by nothing
    Canvas* canvas;          // drawn on; current_canvas at creation, not owned
    Sequence* x_offsets;     // centre's column offset from width / 2; owned
    Sequence* y_offsets;     // centre's row offset from height / 2; owned
    Sequence* spacings;      // gap between rings, |value| with 0 read as 1; owned
    std::int8_t plot_char;   // the character of the rings; 'O' by default
    RingImages images;       // ringset_prepare's; none until it runs
};

// Most bytes of images that ringset_prepare keeps for one RingSet.
constexpr std::int64_t ringset_image_budget = std::int64_t{4} << 20;
// Fewest canvas columns for which ringset_prepare draws images: copying a
// narrower row costs more than tracing the few ring cells on it.
constexpr std::int32_t ringset_image_least_width = 32;

// New RingSet on current_canvas over the default tables. Caller owns it.
RingSet* ringset_create();
// Releases the three Sequences and the record; the canvas and the tables stay.
void ringset_destroy(RingSet* rings);
// Releases the three Sequences the set holds and takes these in their place;
// one it already holds, in any place, is kept, not released. The three must be
// distinct: each place owns its own.
void ringset_take_sequences(RingSet* rings, Sequence* x_offsets, Sequence* y_offsets, Sequence* spacings);
// Draws, once, the rings of every gap in the spacing table for every centre
// the offset tables can give on the canvas as it is now, so that ringset_draw
// copies them instead of tracing circles. Changes no picture: ringset_draw
// traces as before whenever the canvas size, a gap or a centre lies outside
// what was prepared. Prepares nothing when the images would pass
// ringset_image_budget bytes, cannot be allocated, or the canvas is narrower
// than ringset_image_least_width. Allocates; call it after binding the
// tables, never in a frame loop.
void ringset_prepare(RingSet* rings);
// Draws the rings of the current table entries, innermost first, centred on
// the canvas's size at the time of drawing.
void ringset_draw(const RingSet* rings);
// Advances x_offsets, y_offsets and spacings by one step each, in that order.
void ringset_advance(RingSet* rings);
