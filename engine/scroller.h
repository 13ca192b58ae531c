// SPDX-License-Identifier: MIT
// scroller.h - a line of big-font letters scrolling across the canvas on a wave.
//
// The text runs right to left across the whole canvas width, one column per
// frame at speed 1, and starts over straight after its last character; each
// letter slot is lifted or lowered by a wave that travels one slot to the left
// per frame. Text and wave are cyclic Sequences, the letters GlyphFont glyphs.
//
//   Canvas* c = canvas_create();                    // a canvas must exist first
//   Scroller* s = scroller_create();                // default text, wave and font
//   s->y = c->height * 3 / 5;                       // configure by writing fields
//   Sequence* text = sequence_create();             // an own text, handed over:
//   sequence_bind(text, message, 1, text_length(message), 1);
//   scroller_take_sequences(s, text, nullptr);      // the default text is released
//   for (;;) { scroller_draw(s); ...; scroller_advance(s); }
//
// Each draw lays ceil(W / G) letter slots at columns x + 0, G, 2G, ... less r
// (W the canvas width now, G the font's glyph_width), where offset = q * G + r
// by truncating division: slot k shows text character (q + k) mod text length,
// at row y + wave entry (wave position + k) mod wave length. A newline is a
// letter like any other (glyph 10); a code without a glyph leaves its slot
// blank. Draw leaves the wave position as it found it and the text step at 1;
// the text position is worked out afresh from offset on every draw.
//
// Offset wrap: offset is kept in 64 bits while speed is added. Once its
// magnitude passes scroller_offset_wrap_limit it is brought back towards 0 by
// a whole number of text rounds (G x text length columns, the current text's
// length), which leaves q mod text length and r, and so every picture,
// unchanged. Only if one round is longer than the offset can be (a text of
// some 350 million characters) does offset instead wrap modulo 2^32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas.h"
#include "glyph_font.h"
#include "sequence.h"

// The text of a new Scroller: 31 characters, ending in a space.
extern const char scroller_default_text[];
// The wave of a new Scroller, in rows: three cycles of 38, 30 and 50 entries.
constexpr std::int32_t scroller_default_wave_count = 118;
extern const std::int32_t scroller_default_wave_table[scroller_default_wave_count];
// |offset| beyond which scroller_advance wraps it by whole text rounds: 2^30.
constexpr std::int32_t scroller_offset_wrap_limit = 1 << 30;

// A waved scroll text on one canvas. z to depth are kept for the record's
// published layout only: draw follows the canvas as it is, never these.
struct Scroller {
    std::int32_t x;        // column added to every letter position; default 0
    std::int32_t y;        // row of the top of a letter cell at wave height 0; default 0
    std::int32_t z;        // always 0; read by nothing
    std::int32_t width;    // canvas width at creation; read by nothing
    std::int32_t height;   // canvas height at creation; read by nothing
    std::int32_t depth;    // always 0; read by nothing
    std::int32_t speed;    // columns added to offset per advance, any sign; default 1
    std::int32_t offset;   // scroll distance in columns, 0 at creation; wrapped as described above
    Canvas* canvas;        // where the letters land: current_canvas at creation; not owned
    Sequence* text;        // the scroll text, element size 1; owned, its data is not
    Sequence* wave;        // vertical letter displacements in rows, element size 4; owned, its data is not
    GlyphFont* font;       // draws the letters, on the same canvas; owned
};
// Guards the published order x to font, on which only code that fills or reads the record by position relies.
static_assert(offsetof(Scroller, x) < offsetof(Scroller, y) && offsetof(Scroller, y) < offsetof(Scroller, z) &&
                  offsetof(Scroller, z) < offsetof(Scroller, width) &&
                  offsetof(Scroller, width) < offsetof(Scroller, height) &&
                  offsetof(Scroller, height) < offsetof(Scroller, depth) &&
                  offsetof(Scroller, depth) < offsetof(Scroller, speed) &&
                  offsetof(Scroller, speed) < offsetof(Scroller, offset) &&
                  offsetof(Scroller, offset) < offsetof(Scroller, canvas) &&
                  offsetof(Scroller, canvas) < offsetof(Scroller, text) &&
                  offsetof(Scroller, text) < offsetof(Scroller, wave) &&
                  offsetof(Scroller, wave) < offsetof(Scroller, font),
              "the fields stand in their documented order");

// New Scroller on current_canvas (which must exist): text over
// scroller_default_text (step 1), wave over scroller_default_wave_table
// (step 1), a new font, speed 1, everything else 0 but width and height.
// Caller owns it.
Scroller* scroller_create();
// Releases the text and wave Sequences, the font and the record.
void scroller_destroy(Scroller* scroller);
// Releases the Sequence held in text and puts text in its place, and the same
// for wave; a null argument keeps the Sequence held there, and a Sequence
// already held, in either place, is kept, not released. text and wave must
// end up distinct. The Scroller owns what it takes and releases it with itself.
void scroller_take_sequences(Scroller* scroller, Sequence* text, Sequence* wave);
// Draws the current frame of letters; the scroll does not move. The font's
// glyph_width must be at least 1, and x + canvas width and y +- the largest
// wave value must stay within 32 bits.
void scroller_draw(Scroller* scroller);
// Moves on one frame: offset grows by speed (then wraps as described above)
// and the wave advances once.
void scroller_advance(Scroller* scroller);
