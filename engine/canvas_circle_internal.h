// SPDX-License-Identifier: MIT
// canvas_circle_internal.h - the closed form by which the circles enter the
// midpoint loop at any step, and the row below which no step falls; shared
// with the tests, not part of the engine's interface.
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

// A row that no step of the midpoint loop of radius r >= 0 falls below:
// floor(7r / 10). The loop's rows never rise, and its last step x has a row of
// at least x, so it is enough that k = floor(7r / 10) is a step. For k >= 1
// (so r >= 2 and k < r) step k is in the loop exactly when its row is at least
// k, that is when k (k - 1) < r^2 - k^2, or 2k^2 - k < r^2: true, since
// 2k^2 <= 0.98 r^2. Step 0 is in every loop. The bound is close to the best:
// floor(71r / 100) is no step of radius 100 (the last is 70), and lies above
// the row of step 202 of radius 286, which is 202.
inline std::int64_t canvas_circle_least_row(std::int64_t r)
{
    return 7 * r / 10;
}
