// SPDX-License-Identifier: MIT
// glyph_font.h - the big font: 5 x 5 character pictures stamped onto a canvas.
//
// Each character code 0-127 has a glyph inside a 6 x 6 cell: five picture
// columns and a blank sixth column, five rows and a blank sixth row, or six
// rows for the descenders g, j, p and q. Ink is '#' (the double quote and the
// at sign are inked with their own character); a glyph's blanks are
// transparent and leave the canvas under them alone.
//
//   Canvas* c = canvas_create();             // a canvas must exist first
//   GlyphFont* f = font_create();            // draws on current_canvas for good
//   font_draw_glyph(f, 10, 3, 'A');          // top-left of the glyph cell at (10, 3)
//   font_destroy(f);                         // the canvas and the table stay
//
// Glyphs 0-31 show their code as two hexadecimal digits; code 10 (newline)
// is a glyph like any other and shares its text with code 0. Code 127, codes
// of 128 and above and negative codes (bytes 128-255 read as signed
// characters) have no glyph and draw nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas.h"

// Columns of a glyph cell: five picture columns and the gap to the next glyph.
constexpr std::int32_t font_glyph_width = 6;
// Rows of a glyph cell: five picture rows and a sixth for descenders.
constexpr std::int32_t font_glyph_height = 6;
// Entries of font_glyph_table: one per character code 0-127.
constexpr std::int32_t font_glyph_count = 128;

// The glyph of each character code, or null for a code without one (127).
// A glyph text is its rows top to bottom, each exactly six characters and a
// newline, the sixth always a space; space is transparent, any other
// character is ink and lands on the canvas unchanged. Ordinary glyphs are
// five rows and an empty line (36 characters); g, j, p and q are six rows
// (42 characters). Entries 0 and 10 are the same text, every other glyph
// text is its own. Static and shared by all fonts.
extern const char* const font_glyph_table[font_glyph_count];

// A font bound to the canvas it draws on.
struct GlyphFont {
    Canvas* canvas;              // where glyphs land: current_canvas at creation; not owned
    std::int32_t glyph_width;    // columns per glyph cell: font_glyph_width
    std::int32_t glyph_height;   // rows per glyph cell: font_glyph_height
    std::int32_t glyph_count;    // entries in glyphs: font_glyph_count
    const char* const* glyphs;   // glyph text per code, null for none: font_glyph_table; not owned
};
// Guards the published order canvas to glyphs, on which only code that fills or reads the record by position relies.
static_assert(offsetof(GlyphFont, canvas) < offsetof(GlyphFont, glyph_width) &&
                  offsetof(GlyphFont, glyph_width) < offsetof(GlyphFont, glyph_height) &&
                  offsetof(GlyphFont, glyph_height) < offsetof(GlyphFont, glyph_count) &&
                  offsetof(GlyphFont, glyph_count) < offsetof(GlyphFont, glyphs),
              "the fields stand in their documented order");

// New font on current_canvas (which must exist) with the settings above. Caller owns it.
GlyphFont* font_create();
// Releases the record only; the canvas and the glyph table are not the font's.
void font_destroy(GlyphFont* font);
// Stamps the glyph of code with the top-left corner of its cell at column x,
// row y. Draws nothing for a code outside 0 .. glyph_count - 1 or without a
// glyph, nor for a glyph wholly off the canvas (x >= width, y >= height,
// x < -glyph_width or y < -glyph_height, the canvas size read now); any other
// glyph lands exactly as canvas_draw_text_transparent of its text would, cut
// at the edges.
void font_draw_glyph(GlyphFont* font, std::int32_t x, std::int32_t y, std::int32_t code);
