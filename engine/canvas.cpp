// SPDX-License-Identifier: MIT
// canvas.cpp - the canvas record, its clipped cell write and the text blits.
#include "canvas.h"
#include "canvas_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

Canvas* current_canvas = nullptr;

namespace {

constexpr std::int32_t canvas_default_width = 80;
constexpr std::int32_t canvas_default_height = 25;

// The bounds test of the engine: a cell outside the canvas is dropped here.
inline void canvas_store(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character)
{
    if (x < 0 || x >= canvas->width || y < 0 || y >= canvas->height)
        return;
    canvas->cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->width) +
                  static_cast<std::size_t>(x)] = static_cast<std::int8_t>(character);
}

// A text is drawn line by line: a line's byte i lands at column x + i, so the
// bytes of a line that land on the canvas are one run, cut once per line; a
// line on a row off the canvas costs only the search for its end. Only cells
// inside the canvas are stored, exactly those that canvas_plot would keep.
void canvas_blit(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text, bool transparent)
{
    const std::int64_t width = canvas->width;
    const std::int64_t height = canvas->height;
    std::int8_t* cells = canvas->cells.data();
    std::int64_t row = y;
    const char* line = text;
    for (;;) {
        // Lines are short (glyph rows are six bytes): a plain scan beats the
        // library's search, whose set-up costs more than the line.
        const char* end = line;
        while (*end != '\0' && *end != '\n')
            ++end;
        if (row >= 0 && row < height) {
            const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
            const std::int64_t last = std::min<std::int64_t>(end - line, width - x);   // exclusive
            const std::int64_t base = row * width + x;   // index of the line's byte 0, maybe off the row
            if (first < last) {
                const std::size_t count = static_cast<std::size_t>(last - first);
                if (transparent)
                    canvas_row_overlay(cells + (base + first), line + first, count);
                else
                    std::memcpy(cells + (base + first), line + first, count);
            }
        }
        if (*end == '\0')
            return;
        line = end + 1;
        ++row;
    }
}

} // namespace

Canvas* canvas_create()
{
    Canvas* canvas = new Canvas{};
    canvas_resize(canvas, canvas_default_width, canvas_default_height);
    current_canvas = canvas;
    return canvas;
}

bool canvas_resize(Canvas* canvas, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    if (count > std::numeric_limits<std::int32_t>::max())
        return false;
    std::vector<std::int8_t> cells;
    std::vector<char> frame;
    // On a 32-bit target a vector holds at most 2^31 - 1 bytes, one less than
    // the frame of a screen of 2^31 - 1 cells.
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(count) + 1;
    if (frame_bytes > frame.max_size() || static_cast<std::uint64_t>(count) > cells.max_size())
        return false;
    try {
        cells.assign(static_cast<std::size_t>(count), ' ');
        frame.assign(static_cast<std::size_t>(count) + 1, '\n');
    } catch (const std::bad_alloc&) {
        return false;
    }
    canvas->cells.swap(cells);
    canvas->frame.swap(frame);
    canvas->width = width;
    canvas->height = height;
    return true;
}

void canvas_fill(Canvas* canvas, std::int32_t character)
{
    const std::int8_t code = static_cast<std::int8_t>(character);
    for (std::int8_t& cell : canvas->cells)
        cell = code;
}

void canvas_plot(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character)
{
    canvas_store(canvas, x, y, character);
}

// An alias: one call, so that the two entry points cannot drift apart.
void canvas_set_cell(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character)
{
    canvas_plot(canvas, x, y, character);
}

void canvas_draw_text(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text)
{
    canvas_blit(canvas, x, y, text, false);
}

void canvas_draw_text_transparent(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text)
{
    canvas_blit(canvas, x, y, text, true);
}
