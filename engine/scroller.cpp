// SPDX-License-Identifier: MIT
// scroller.cpp - the waved scroll text.
#include "scroller.h"

#include <initializer_list>
#include <iterator>

#include "text_file.h"

constexpr char scroller_default_text[] = "A waved scroll's default text. ";

static_assert(std::size(scroller_default_text) == 31 + 1);

// Each cycle starts at 0, rises and falls back symmetrically, then repeats
// itself negated: 38 entries reaching 4 rows, 30 reaching 3, 50 reaching 3.
constexpr std::int32_t scroller_default_wave_table[] = {
    // entries 0-37
    0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1,
    0, -1, -2, -2, -3, -3, -3, -4, -4, -4, -4, -4, -4, -3, -3, -3, -2, -2, -1,
    // entries 38-67
    0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1,
    0, -1, -1, -2, -2, -3, -3, -3, -3, -3, -3, -2, -2, -1, -1,
    // entries 68-117
    0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1,
    0, -1, -1, -2, -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -2, -2, -2, -2, -1, -1,
};

static_assert(std::size(scroller_default_wave_table) == scroller_default_wave_count);
static_assert(scroller_default_wave_count == 118);

Scroller* scroller_create()
{
    Scroller* scroller = new Scroller{};
    scroller->canvas = current_canvas;
    scroller->width = current_canvas->width;
    scroller->height = current_canvas->height;
    scroller->speed = 1;
    scroller->text = sequence_create();
    sequence_bind(scroller->text, scroller_default_text, 1, text_length(scroller_default_text), 1);
    scroller->wave = sequence_create_table(scroller_default_wave_table);
    scroller->font = font_create();
    return scroller;
}

void scroller_destroy(Scroller* scroller)
{
    sequence_destroy(scroller->text);
    sequence_destroy(scroller->wave);
    font_destroy(scroller->font);
    delete scroller;
}

void scroller_take_sequences(Scroller* scroller, Sequence* text, Sequence* wave)
{
    Sequence* const new_text = text != nullptr ? text : scroller->text;
    Sequence* const new_wave = wave != nullptr ? wave : scroller->wave;
    // A Sequence handed back, in either place, stays: releasing it would
    // leave the scroller holding freed memory.
    for (Sequence* held : {scroller->text, scroller->wave})
        if (held != new_text && held != new_wave)
            sequence_destroy(held);
    scroller->text = new_text;
    scroller->wave = new_wave;
}

void scroller_draw(Scroller* scroller)
{
    const std::int32_t width = scroller->canvas->width;
    const std::int32_t glyph_width = scroller->font->glyph_width;
    Sequence* text = scroller->text;
    Sequence* wave = scroller->wave;
    const std::int32_t wave_position = wave->position;

    const std::int32_t whole_glyphs = scroller->offset / glyph_width;
    const std::int32_t remainder = scroller->offset - whole_glyphs * glyph_width;

    text->position = 0;
    text->step = whole_glyphs;
    sequence_advance(text);
    text->step = 1;

    // Slot k sits at column k * glyph_width < width; counting slots rather
    // than columns keeps the column from overflowing on the widest canvas.
    const std::int32_t slots = width / glyph_width + (width % glyph_width != 0 ? 1 : 0);
    for (std::int32_t slot = 0; slot < slots; ++slot) {
        const std::int32_t code = sequence_current_char(text);
        const std::int32_t lift = sequence_current_int32(wave);
        font_draw_glyph(scroller->font, scroller->x + slot * glyph_width - remainder, scroller->y + lift, code);
        sequence_advance(text);
        sequence_advance(wave);
    }

    wave->position = wave_position;
}

void scroller_advance(Scroller* scroller)
{
    // 64 bits hold the sum of any two 32-bit values.
    std::int64_t offset = static_cast<std::int64_t>(scroller->offset) + scroller->speed;
    const std::int64_t length = scroller->text->length;
    if ((offset > scroller_offset_wrap_limit || offset < -scroller_offset_wrap_limit) && length > 0) {
        // Truncating remainder keeps the sign: q drops by a multiple of the
        // text length and r stays, so the picture is the same.
        offset %= static_cast<std::int64_t>(scroller->font->glyph_width) * length;
    }
    // A text round too long to wrap by: fall back to modulo 2^32 rather than overflow.
    scroller->offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset));
    sequence_advance(scroller->wave);
}
