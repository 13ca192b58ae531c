// SPDX-License-Identifier: MIT
// canvas_circle.cpp - circle outlines: one circle, concentric circles, and the
// Bresenham outline.
//
// Every path walks the midpoint loop of canvas_circle through one step,
// circle_step, and stores a cell only where it has proved it on the canvas
// (canvas_circle_alt plots every cell through canvas_plot). Where the loop
// would spend most of its steps off the canvas, a path enters it at a later
// step through the closed form of the loop's row, canvas_circle_row, and the
// decision value at that step, circle_decision. The tests hold each path
// against the plain loop plotted cell by cell. Intermediate values are 64-bit
// so that no argument, however far off the canvas, can overflow.
#include "canvas.h"
#include "canvas_circle_internal.h"

#include <algorithm>
#include <bit>
#include <cstddef>

// === The midpoint loop and its closed form, shared by every path ==========

namespace {

// A range of integers, inclusive; empty when low > high.
struct CircleRange {
    std::int64_t low;
    std::int64_t high;
};

// Cell indices are kept modulo 2^64 while they are moved step by step; only
// those of cells proved on the canvas are used, and those are exact.
inline std::uint64_t circle_index(std::int64_t column, std::int64_t row, std::int64_t width)
{
    return static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(column);
}

// The midpoint loop's rule, the one step of every circle here: from step x
// with row y and decision value d (which starts at 1 - r with y = r), moves y
// and d on to step x + 1. Returns 1 when the row drops, else 0. The choice is
// taken by a mask rather than a branch: along an arc it changes too
// irregularly for a branch to be foreseen.
inline std::int64_t circle_step(std::int64_t x, std::int64_t& y, std::int64_t& d)
{
    const std::int64_t down = d >= 0 ? 1 : 0;
    d += 2 * x + 3 + ((2 - 2 * y) & -down);
    y -= down;
    return down;
}

// The loop's decision value at step x with row y, for rr = r * r: the value
// that circle_step holds there, (x + 1)^2 + y (y - 1) - r^2.
inline std::int64_t circle_decision(std::int64_t rr, std::int64_t x, std::int64_t y)
{
    return (y * (y - 1) - rr) + (x + 1) * (x + 1);
}

} // namespace

std::uint64_t canvas_isqrt(std::uint64_t n)
{
    // Digit by digit, from the highest power of four not above n; the choice
    // at each digit is made by a mask rather than a branch, which would be
    // mispredicted half the time.
    if (n == 0)
        return 0;
    std::uint64_t bit = std::uint64_t{1} << ((std::bit_width(n) - 1) & ~1);
    std::uint64_t root = 0;
    while (bit != 0) {
        const std::uint64_t trial = root + bit;
        const std::uint64_t take = std::uint64_t{0} - static_cast<std::uint64_t>(n >= trial);
        n -= trial & take;
        root = (root >> 1) + (bit & take);
        bit >>= 2;
    }
    return root;
}

std::int64_t canvas_circle_row(std::int64_t r, std::int64_t x)
{
    const std::int64_t c = r * r - x * x;
    if (c <= 0)
        return 0;
    // y (y - 1) < c  <=>  (2y - 1)^2 < 4c + 1; c < 2^62, so 4c + 1 fits.
    const std::uint64_t s = canvas_isqrt(4 * static_cast<std::uint64_t>(c) + 1);
    std::int64_t y = static_cast<std::int64_t>((s + 1) / 2);
    while (y * (y - 1) >= c)
        --y;
    while ((y + 1) * y < c)
        ++y;
    return y;
}

// === One circle: canvas_circle, whole on the canvas or side by side ========

namespace {

// Steps into the loop below which walking them costs less than finding the row from its closed form.
// Measured at -O2: a step ~1 ns; the closed form 13 ns at r 40, 20 ns at r 1000 (24 steps), 31 ns at r 100000.
constexpr std::int64_t circle_short_walk = 24;

// Where the four images of a side pair lie on the canvas: the steps x whose
// +x and -x are on it along (plus, minus), the rows y whose +y and -y are on
// it across (above, below), and their unions, y_low .. y_high across and
// x_first .. x_last along. An image off the canvas gets a range beyond every
// step (x and y never pass r), which no step enters.
struct CircleSides {
    CircleRange plus;
    CircleRange minus;
    CircleRange above;
    CircleRange below;
    std::int64_t y_low;
    std::int64_t y_high;
    std::int64_t x_first;
    std::int64_t x_last;
};

// Fills sides for radius r >= 1, the canvas spanning along and across
// relative to the centre; false when no step can land an image.
bool circle_sides_on_canvas(std::int64_t r, CircleRange along, CircleRange across, CircleSides& sides)
{
    CircleRange plus{std::max<std::int64_t>(along.low, 0), along.high};
    CircleRange minus{std::max<std::int64_t>(-along.high, 0), -along.low};
    CircleRange above{std::max<std::int64_t>(across.low, 0), std::min(across.high, r)};
    CircleRange below{std::max<std::int64_t>(-across.high, 0), std::min(-across.low, r)};
    // Every step has 0 <= x <= y <= r and a row of at least least_row.
    const std::int64_t least_row = canvas_circle_least_row(r);
    const bool has_above = above.low <= above.high && above.high >= least_row;
    const bool has_below = below.low <= below.high && below.high >= least_row;
    const bool has_plus = plus.low <= plus.high;
    const bool has_minus = minus.low <= minus.high;
    if ((!has_above && !has_below) || (!has_plus && !has_minus))
        return false;
    const CircleRange nowhere{r + 1, r + 1};
    sides.plus = has_plus ? plus : nowhere;
    sides.minus = has_minus ? minus : nowhere;
    sides.above = has_above ? above : nowhere;
    sides.below = has_below ? below : nowhere;
    sides.y_low = !has_below ? above.low : (!has_above ? below.low : std::min(above.low, below.low));
    sides.y_high = !has_below ? above.high : (!has_above ? below.high : std::max(above.high, below.high));
    sides.x_first = !has_minus ? plus.low : (!has_plus ? minus.low : std::min(plus.low, minus.low));
    sides.x_last = std::min(!has_minus ? plus.high : (!has_plus ? minus.high : std::max(plus.high, minus.high)),
                            sides.y_high);
    return sides.x_first <= sides.x_last;
}

// Enters the loop for a side: moves x on to the first step at or after x
// whose row is at most y_high and gives that step's row y and decision
// value d. False when no step up to x_last has a row in y_low .. y_high:
// the side lands nothing. r >= 1, rr = r * r, 0 <= x <= x_last.
bool circle_enter(std::int64_t r, std::int64_t rr, std::int64_t y_low, std::int64_t y_high,
                  std::int64_t x_last, std::int64_t& x, std::int64_t& y, std::int64_t& d)
{
    y = -1;
    if (y_high < r) {
        // row(x) <= y_high exactly when x^2 >= r^2 - y_high (y_high + 1).
        const std::int64_t threshold = rr - y_high * (y_high + 1);   // > 0
        if (x * x < threshold) {
            if (x_last * x_last < threshold)
                return false;
            x = static_cast<std::int64_t>(canvas_isqrt(static_cast<std::uint64_t>(threshold - 1))) + 1;
            // The loop's row drops by at most one per step, so where the loop
            // reaches this step its row is y_high; the test proves it.
            if (y_high * (y_high - 1) < rr - x * x)
                y = y_high;
        }
    }
    // The loop's decision value at step (x, y): (x + 1)^2 + y (y - 1) - r^2.
    if (y < 0) {
        // row(x) >= y_low exactly when y_low (y_low - 1) < r^2 - x^2.
        if (y_low * (y_low - 1) >= rr - x * x)
            return false;
        if (x <= circle_short_walk) {
            // A few plain steps cost less than the square root.
            y = r;
            d = 1 - r;
            for (std::int64_t k = 0; k < x; ++k)
                circle_step(k, y, d);
        } else {
            y = canvas_circle_row(r, x);
            d = circle_decision(rr, x, y);
        }
    } else {
        d = circle_decision(rr, x, y);
    }
    return true;
}

// Two opposite sides of the outline, which share the loop's steps: step
// (x, y) lands at +x and at -x along one axis (the columns for the top and
// bottom sides, the rows for the left and right ones) and at +y and at -y
// across it, all relative to the centre: four mirror images.
//
// Relative to the centre (cx, cy) the canvas spans columns u and rows v;
// r >= 1 and rr = r * r. Each image stays on the canvas while x lies in one
// range along and y in one range across; x grows with the steps and y never
// does, so the steps that put any image on the canvas are one run, found in
// constant time. Each image's cells are stored where both of its ranges hold,
// without a test of the cell itself.
void canvas_circle_sides(Canvas* canvas, std::int64_t cx, std::int64_t cy, std::int64_t r, std::int64_t rr,
                         CircleRange u, CircleRange v, bool along_columns, std::int8_t code)
{
    CircleSides sides{};
    if (!circle_sides_on_canvas(r, along_columns ? u : v, along_columns ? v : u, sides))
        return;
    std::int64_t x = sides.x_first;
    std::int64_t y = 0;
    std::int64_t d = 0;
    if (!circle_enter(r, rr, sides.y_low, sides.y_high, sides.x_last, x, y, d))
        return;

    // Whether t lies in a range, in one comparison.
    const auto within = [](std::int64_t t, CircleRange range) {
        return static_cast<std::uint64_t>(t - range.low) <= static_cast<std::uint64_t>(range.high - range.low);
    };

    // Step (x, y) lands at base +x or base -x along, each +- y across.
    const std::int64_t width = canvas->width;
    const std::uint64_t along_step = along_columns ? 1 : static_cast<std::uint64_t>(width);
    const std::uint64_t across_step = along_columns ? static_cast<std::uint64_t>(width) : 1;
    const std::uint64_t centre = circle_index(cx, cy, width);
    std::uint64_t plus_base = centre + static_cast<std::uint64_t>(x) * along_step;
    std::uint64_t minus_base = centre - static_cast<std::uint64_t>(x) * along_step;
    std::uint64_t offset = static_cast<std::uint64_t>(y) * across_step;
    std::int8_t* cells = canvas->cells.data();
    while (x <= sides.x_last && y >= x && y >= sides.y_low) {
        const bool in_plus = within(x, sides.plus);
        const bool in_minus = within(x, sides.minus);
        if (within(y, sides.above)) {
            if (in_plus)
                cells[plus_base + offset] = code;
            if (in_minus)
                cells[minus_base + offset] = code;
        }
        if (within(y, sides.below)) {
            if (in_plus)
                cells[plus_base - offset] = code;
            if (in_minus)
                cells[minus_base - offset] = code;
        }
        const std::int64_t down = circle_step(x, y, d);
        offset -= across_step & (std::uint64_t{0} - static_cast<std::uint64_t>(down));
        ++x;
        plus_base += along_step;
        minus_base -= along_step;
    }
}

// The whole outline when its square lies on the canvas: every step's eight
// cells are on it.
void canvas_circle_inside(Canvas* canvas, std::int64_t cx, std::int64_t cy, std::int64_t r, std::int8_t code)
{
    const std::int64_t width = canvas->width;
    std::int8_t* centre = canvas->cells.data() + (cy * width + cx);
    std::int64_t x = 0;
    std::int64_t y = r;
    std::int64_t d = 1 - r;
    while (y >= x) {
        const std::int64_t x_rows = x * width;
        const std::int64_t y_rows = y * width;
        centre[x + y_rows] = code;
        centre[x - y_rows] = code;
        centre[-x + y_rows] = code;
        centre[-x - y_rows] = code;
        centre[y + x_rows] = code;
        centre[y - x_rows] = code;
        centre[-y + x_rows] = code;
        centre[-y - x_rows] = code;
        circle_step(x, y, d);
        ++x;
    }
}

} // namespace

void canvas_circle(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character)
{
    const std::int64_t x0 = cx;
    const std::int64_t y0 = cy;
    if (r < 0 || x0 + r < 0 || x0 - r >= canvas->width || y0 + r < 0 || y0 - r >= canvas->height)
        return;
    const std::int8_t code = static_cast<std::int8_t>(character);
    if (r == 0) {
        // The square test has put the centre on the canvas.
        canvas->cells[static_cast<std::size_t>(y0 * canvas->width + x0)] = code;
        return;
    }
    if (x0 - r >= 0 && x0 + r < canvas->width && y0 - r >= 0 && y0 + r < canvas->height) {
        canvas_circle_inside(canvas, x0, y0, r, code);
        return;
    }
    // The canvas relative to the centre.
    const CircleRange u{-x0, canvas->width - 1 - x0};
    const CircleRange v{-y0, canvas->height - 1 - y0};
    const std::int64_t rr = static_cast<std::int64_t>(r) * r;
    // Every cell of the outline, (x, y) or (y, x) up to signs, has
    // x^2 + y^2 >= r^2 - y >= r^2 - r: a circle around every cell of the
    // canvas by more than that lights none of them.
    const std::int64_t far_column = std::max(-u.low, u.high);
    const std::int64_t far_row = std::max(-v.low, v.high);
    if (far_column <= r && far_row <= r && far_column * far_column + far_row * far_row < rr - r)
        return;
    canvas_circle_sides(canvas, x0, y0, r, rr, u, v, true, code);
    canvas_circle_sides(canvas, x0, y0, r, rr, u, v, false, code);
}

// === Concentric circles: canvas_circles, one by one or as a band ===========

namespace {

// The circles of radii first, first + gap, ... below limit when each meets
// the canvas only as a band: every step's row is beyond the canvas's reach
// across the band's axis (the rows for a band along the rows), so only the
// two sides that cross the band can land, and every offset x along the band
// that lies on the canvas is a step of each circle. Each side is drawn circle
// by circle: a circle's row at the side's first step follows from the last
// circle's in a step or two, and the loop's own rule carries it along the
// side. The cost follows the cells stored.
void canvas_circles_band(Canvas* canvas, std::int64_t cx, std::int64_t cy, std::int64_t first, std::int64_t gap,
                         std::int64_t limit, CircleRange u, CircleRange v, bool along_rows, std::int8_t code)
{
    const CircleRange along = along_rows ? v : u;
    const CircleRange across = along_rows ? u : v;
    const std::int64_t reach = std::max(across.high, -across.low);
    // Rows y from 0 to both_high put both y and -y across the canvas; none do
    // when the centre lies off the band (both_high < 0 then).
    const std::int64_t both_high = std::min(across.high, -across.low);
    const std::int64_t width = canvas->width;
    const std::uint64_t along_step = along_rows ? static_cast<std::uint64_t>(width) : 1;
    const std::uint64_t across_step = along_rows ? 1 : static_cast<std::uint64_t>(width);
    const std::uint64_t centre = circle_index(cx, cy, width);
    std::int8_t* cells = canvas->cells.data();

    // The side ahead of the centre along the band (steps x at +x), then the
    // side behind it (at -x); both hold x = 0 when the centre is on the band.
    struct Side {
        CircleRange steps;        // the steps x that land on the canvas
        std::uint64_t x_step;     // index distance of one step: along_step, or its negation
    };
    const Side sides[] = {
        {{std::max<std::int64_t>(along.low, 0), along.high}, along_step},
        {{std::max<std::int64_t>(-along.high, 0), -along.low}, std::uint64_t{0} - along_step},
    };
    for (const Side& side : sides) {
        const std::int64_t x_low = side.steps.low;
        const std::int64_t x_high = side.steps.high;
        if (x_low > x_high)
            continue;
        std::int64_t row = canvas_circle_row(first, x_low);
        for (std::int64_t r = first;;) {
            std::int64_t y = row;
            std::int64_t d = circle_decision(r * r, x_low, y);
            std::uint64_t base = centre + static_cast<std::uint64_t>(x_low) * side.x_step;
            // Whether any row of this circle lies within the reach; a row
            // grows with the radius, so once none does, no later circle's does.
            bool landed = false;
            if (row <= both_high) {
                // Rows only drop along the side, and stay at or above 0: every
                // row lies where both images land, so nothing is tested.
                landed = true;
                for (std::int64_t x = x_low; x <= x_high; ++x) {
                    const std::uint64_t offset = static_cast<std::uint64_t>(y) * across_step;
                    cells[base + offset] = code;
                    cells[base - offset] = code;
                    base += side.x_step;
                    circle_step(x, y, d);
                }
            } else {
                for (std::int64_t x = x_low; x <= x_high; ++x) {
                    if (y <= reach) {
                        landed = true;
                        const std::uint64_t offset = static_cast<std::uint64_t>(y) * across_step;
                        if (y >= across.low && y <= across.high)
                            cells[base + offset] = code;
                        if (-y >= across.low && -y <= across.high)
                            cells[base - offset] = code;
                    }
                    base += side.x_step;
                    circle_step(x, y, d);
                }
            }
            r += gap;
            if (!landed || r >= limit)
                break;
            // The next circle's row at x_low, the largest y with y (y - 1) <
            // r^2 - x_low^2: never less than gap further out (the row is the
            // integer below 1/2 + sqrt(r^2 - x^2 + 1/4), which grows at least
            // as fast as r for x >= 1, and is r itself for x = 0), and a few
            // steps more the farther x_low lies from the centre.
            const std::int64_t c = r * r - x_low * x_low;
            row += gap;
            while ((row + 1) * row < c)
                ++row;
        }
    }
}

} // namespace

void canvas_circles(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t gap, std::int32_t limit,
                    std::int32_t character)
{
    if (gap < 1 || limit < 1)
        return;
    const std::int64_t x0 = cx;
    const std::int64_t y0 = cy;
    const CircleRange u{-x0, canvas->width - 1 - x0};
    const CircleRange v{-y0, canvas->height - 1 - y0};
    // A circle of radius r lights nothing while r is below the distance, in
    // columns or in rows, from the centre to the canvas (its square misses
    // the canvas), nor once every cell of the canvas lies within r^2 - r of
    // the centre (see canvas_circle). A corner beyond the limit is passed
    // around by no circle below it, and its distances could overflow.
    const std::int64_t near = std::max({u.low, -u.high, v.low, -v.high, std::int64_t{0}});
    const std::int64_t far_column = std::max(-u.low, u.high);
    const std::int64_t far_row = std::max(-v.low, v.high);
    const bool can_enclose = far_column < limit && far_row < limit;
    const std::int64_t far_squared = can_enclose ? far_column * far_column + far_row * far_row : 0;
    // A circle whose every step's row, at least canvas_circle_least_row,
    // reaches past the canvas across its shorter reach meets the canvas only
    // on the two sides that cross it: a band. The circles from there on are drawn
    // together, band line by band line, when they outnumber the lines: each
    // circle drawn alone costs about what a line costs.
    const bool band_along_rows = far_row <= far_column;
    const std::int64_t band_reach = band_along_rows ? far_row : far_column;
    const std::int64_t band_lines = band_along_rows ? canvas->height : canvas->width;
    const std::int64_t long_reach = band_along_rows ? far_column : far_row;
    bool band_checked = false;

    for (std::int64_t r = (near + gap - 1) / gap * gap; r < limit; r += gap) {
        if (can_enclose && r * r - r > far_squared)
            return;
        if (!band_checked && canvas_circle_least_row(r) > band_reach) {
            band_checked = true;
            // No circle lands past the canvas's far corner.
            const std::int64_t last = std::min<std::int64_t>(limit - 1, long_reach + band_reach);
            if ((last - r) / gap >= band_lines) {
                canvas_circles_band(canvas, x0, y0, r, gap, limit, u, v, band_along_rows,
                                    static_cast<std::int8_t>(character));
                return;
            }
        }
        canvas_circle(canvas, cx, cy, static_cast<std::int32_t>(r), character);
    }
}

// === The Bresenham outline: canvas_circle_alt, plotted cell by cell ========

void canvas_circle_alt(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character)
{
    const std::int64_t x0 = cx;
    const std::int64_t y0 = cy;
    if (x0 + r < 0 || x0 + r >= canvas->width || y0 + r < 0 || y0 + r >= canvas->height)
        return;
    // Bresenham's decision value, 3 - 2r at the start, is always twice the
    // midpoint loop's plus 1, so both take the same choice at every step: the
    // loop is the midpoint loop, ended before the diagonal rather than on it.
    std::int64_t y = r;
    std::int64_t d = 1 - static_cast<std::int64_t>(r);
    for (std::int64_t x = 0; x < y; ++x) {
        const std::int64_t images[8][2] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}, {y, x}, {y, -x}, {-y, x}, {-y, -x}};
        for (const auto& image : images)
            canvas_plot(canvas, canvas_coordinate(x0 + image[0]), canvas_coordinate(y0 + image[1]), character);
        circle_step(x, y, d);
    }
}
