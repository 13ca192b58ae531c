// SPDX-License-Identifier: MIT
// canvas_shapes.cpp - spans, boxes and lines.
//
// Every cell goes through canvas_plot. Spans and boxes cut their ranges to the
// canvas first; the line cuts its loop to the canvas's columns (or rows) but
// keeps the stepping of the whole line, so the cells it lights do not depend
// on how much of it lies outside.
#include "canvas.h"

#include <algorithm>
#include <utility>

void canvas_hspan(Canvas* canvas, std::int32_t x0, std::int32_t x1, std::int32_t y, std::int32_t character)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y < 0 || y >= canvas->height || x0 >= canvas->width || x1 < 0)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, canvas->width - 1);
    for (std::int32_t x = x0; x <= x1; ++x)
        canvas_plot(canvas, x, y, character);
}

void canvas_vspan(Canvas* canvas, std::int32_t y0, std::int32_t y1, std::int32_t x, std::int32_t character)
{
    if (y0 > y1)
        std::swap(y0, y1);
    if (x < 0 || x >= canvas->width || y0 >= canvas->height || y1 < 0)
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, canvas->height - 1);
    for (std::int32_t y = y0; y <= y1; ++y)
        canvas_plot(canvas, x, y, character);
}

void canvas_box(Canvas* canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::int32_t character)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (x1 < 0 || x0 >= canvas->width || y1 < 0 || y0 >= canvas->height)
        return;
    y0 = std::max(y0, 0);
    x0 = std::max(x0, 0);
    y1 = std::min(y1, canvas->height - 1);
    for (std::int32_t y = y0; y <= y1; ++y)
        canvas_hspan(canvas, x0, x1, y, character);
}

void canvas_line(Canvas* canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t character)
{
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (x1 < 0 || x0 >= canvas->width || (y0 < 0 && y1 < 0) || (y0 >= canvas->height && y1 >= canvas->height))
        return;
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;   // never negative
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    if (dx >= ady) {
        // Along the columns: horizontal, shallow and diagonal lines, and a
        // single point. f is the row in 16.16, from the centre of row y0.
        const std::int64_t step = dx == 0 ? 0 : dy * 65536 / dx;
        const std::int64_t first = std::max<std::int64_t>(x0, 0);
        const std::int64_t last = std::min<std::int64_t>(x1, canvas->width - 1);
        std::int64_t f = static_cast<std::int64_t>(y0) * 65536 + 32768 + (first - x0) * step;
        for (std::int64_t x = first; x <= last; ++x, f += step)
            canvas_plot(canvas, canvas_coordinate(x), canvas_coordinate(f >> 16), character);
    } else {
        // Along the rows, downward or upward: f is the column in 16.16 from the
        // centre of column x0, moving right by dx / |dy| per row.
        const std::int64_t step = dx * 65536 / ady;
        const std::int64_t direction = dy > 0 ? 1 : -1;
        const std::int64_t top = std::max<std::int64_t>(std::min(y0, y1), 0);
        const std::int64_t bottom = std::min<std::int64_t>(std::max(y0, y1), canvas->height - 1);
        const std::int64_t first = direction > 0 ? top : bottom;
        const std::int64_t count = bottom - top + 1;
        std::int64_t f = static_cast<std::int64_t>(x0) * 65536 + 32768 + (first - y0) * direction * step;
        for (std::int64_t i = 0, y = first; i < count; ++i, y += direction, f += step)
            canvas_plot(canvas, canvas_coordinate(f >> 16), canvas_coordinate(y), character);
    }
}
