// ring_set.h - concentric circle outlines around a wandering centre.
//
// Three Sequences drive a RingSet: the centre's offset from the middle of the
// canvas in columns and in rows, and the gap between neighbouring rings. Each
// frame the owner draws it (which changes nothing) and then advances it.
//
//   RingSet* rings = ringset_create();    // binds to current_canvas, default tables
//   rings->plot_char = '+';
//   ringset_draw(rings);                  // radii 0, gap, 2 gap, ... below max(W, H)
//   ringset_advance(rings);
//
// Putting a Sequence of one's own into x_offsets, y_offsets or spacings hands it
// over to the RingSet, which releases it with itself; the one taken out is the
// caller's to release.
#pragma once

#include "canvas.h"
#include "sequence.h"

#include <cstdint>

// A set of rings drawn in one character around a centre that the tables move.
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
};

// New RingSet on current_canvas over the default tables. Caller owns it.
RingSet* ringset_create();
// Releases the three Sequences and the record; the canvas and the tables stay.
void ringset_destroy(RingSet* rings);
// Draws the rings of the current table entries, innermost first, centred on
// the canvas's size at the time of drawing.
void ringset_draw(const RingSet* rings);
// Advances x_offsets, y_offsets and spacings by one step each, in that order.
void ringset_advance(RingSet* rings);
