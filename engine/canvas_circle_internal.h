// SPDX-License-Identifier: MIT
// canvas_circle_internal.h - the closed form by which the circles enter the
// midpoint loop at any step; shared with the tests, not part of the engine's
// interface.
//
// canvas_circle lights exactly the cells of the step-by-step midpoint loop,
// but finds them without walking the steps that land off the canvas: it jumps
// into the loop at any step x through the loop's row at that step.
#pragma once

#include <cstdint>

// The row y that the midpoint loop of radius r (r >= 1) holds at step x, for
// 0 <= x < r: the largest y with y (y - 1) < r^2 - x^2. The loop runs exactly
// over the steps x with canvas_circle_row(r, x) >= x. Returns 0 for x >= r.
// Integer arithmetic only, exact for every 32-bit radius.
std::int64_t canvas_circle_row(std::int64_t r, std::int64_t x);

// Integer square root: the largest s with s * s <= n.
std::uint64_t canvas_isqrt(std::uint64_t n);
