// canvas_circle_internal.h - the two pieces of canvas_circle that its tests
// hold against each other; not part of the engine's interface.
//
// canvas_circle lights exactly the cells of the step-by-step midpoint loop,
// canvas_circle_stepwise below, but finds them without walking the steps that
// land off the canvas: it jumps into the loop at any step x through the closed
// form of the loop's row, canvas_circle_row.
#pragma once

#include "canvas.h"

#include <cstdint>

// The row y that the midpoint loop of radius r (r >= 1) holds at step x, for
// 0 <= x < r: the largest y with y (y - 1) < r^2 - x^2. The loop runs exactly
// over the steps x with canvas_circle_row(r, x) >= x. Returns 0 for x >= r.
// Integer arithmetic only, exact for every 32-bit radius.
std::int64_t canvas_circle_row(std::int64_t r, std::int64_t x);

// Integer square root: the largest s with s * s <= n.
std::uint64_t canvas_isqrt(std::uint64_t n);

// The plain midpoint circle: the square test, then one step per column offset
// x = 0, 1, ... while y >= x, plotting the eight images of (x, y) through
// canvas_plot. Its cost follows the radius, whatever lies on the canvas; it is
// the definition that canvas_circle's cells are checked against.
void canvas_circle_stepwise(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
                            std::int32_t character);
