// canvas.cpp - the canvas record, its clipped cell write and the text blits.
#include "canvas.h"

#include <limits>
#include <new>

Canvas* current_canvas = nullptr;

namespace {

constexpr std::int32_t canvas_default_width = 80;
constexpr std::int32_t canvas_default_height = 25;

// The one bounds test of the engine: every cell write of every drawing ends here.
inline void canvas_store(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character)
{
    if (x < 0 || x >= canvas->width || y < 0 || y >= canvas->height)
        return;
    canvas->cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->width) +
                  static_cast<std::size_t>(x)] = static_cast<std::int8_t>(character);
}

void canvas_blit(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text, bool transparent)
{
    std::int32_t column = x;
    std::int32_t row = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            column = x;
            row = row == std::numeric_limits<std::int32_t>::max() ? row : row + 1;
            continue;
        }
        if (!(transparent && *p == ' '))
            canvas_plot(canvas, column, row, static_cast<unsigned char>(*p));
        // Past the right edge nothing more of this line can land; stop counting
        // before the column could overflow.
        if (column < std::numeric_limits<std::int32_t>::max())
            ++column;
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
    try {
        cells.assign(static_cast<std::size_t>(count), ' ');
        frame.assign(static_cast<std::size_t>(count), '\n');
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

void canvas_set_cell(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character)
{
    canvas_store(canvas, x, y, character);
}

void canvas_draw_text(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text)
{
    canvas_blit(canvas, x, y, text, false);
}

void canvas_draw_text_transparent(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text)
{
    canvas_blit(canvas, x, y, text, true);
}
