// SPDX-License-Identifier: MIT
// canvas.h - the character canvas: a frame buffer of 8-bit character cells,
// the clipped writes that every drawing goes through, the frame output and
// the shape primitives.
//
// Use:
//   Canvas* c = canvas_create();          // 80 x 25 of spaces, now current_canvas
//   canvas_resize(c, 120, 40);            // discards the content, keeps frames_shown
//   canvas_fill(c, ' ');
//   canvas_circle(c, 60, 20, 7, '+');     // every shape is clipped by canvas_plot
//   canvas_show(c, stdout);               // one frame of width x height bytes, flushed
//
// Coordinates are column first, then row; (0, 0) is the top-left cell and all
// ranges are inclusive. A character argument is an int of which the low 8 bits
// are stored, so 0x141 stores 'A' and 0xE9 reads back as -23. Drawing never
// fails and never reports: whatever lies outside the canvas is dropped. The
// bounds test of canvas_plot decides what lands on the canvas; a faster path
// (the text blit, the circles, the glyph stamp, a ring set's prepared rings)
// stores a cell without it only where it has proved the cell inside, and so
// keeps exactly the cells that canvas_plot would keep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

// A rectangle of character cells, written row by row to a terminal.
struct Canvas {
    std::int32_t width;               // columns, at least 1
    std::int32_t height;              // rows, at least 1
    std::vector<std::int8_t> cells;   // row-major: cell (c, r) is cells[r * width + c]
    std::int32_t frames_shown;        // frames written by canvas_show*, wraps after 2^31 - 1
    std::vector<char> frame;          // canvas_show's frame: a newline, then the cells; width x height + 1 bytes
};

// The canvas created last; null before the first canvas_create. Drawables bind to it.
extern Canvas* current_canvas;

// --- canvas.cpp: the canvas itself -----------------------------------------

// New 80 x 25 canvas of spaces with frames_shown 0; becomes current_canvas. Never released.
Canvas* canvas_create();
// Resizes to width x height cells, all spaces; frames_shown and current_canvas stay.
// Refuses (returns false, canvas untouched) a size that is not positive, whose cell
// count does not fit a signed 32-bit integer, or whose cells or frame cannot be
// allocated (more bytes than a vector can hold, or than the memory allows).
bool canvas_resize(Canvas* canvas, std::int32_t width, std::int32_t height);
// Sets every cell to the character.
void canvas_fill(Canvas* canvas, std::int32_t character);
// Writes one cell; a cell outside the canvas is silently dropped.
void canvas_plot(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character);
// An alias of canvas_plot, kept because the engine's interface names it; new code calls canvas_plot.
void canvas_set_cell(Canvas* canvas, std::int32_t x, std::int32_t y, std::int32_t character);
// Multi-line text from (x, y): a newline goes back to column x one row down; every
// other byte (tab, carriage return, codes 128-255 included) takes one cell.
void canvas_draw_text(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text);
// As canvas_draw_text, but a space only advances the column, leaving the cell under it.
void canvas_draw_text_transparent(Canvas* canvas, std::int32_t x, std::int32_t y, const char* text);

// A 64-bit coordinate as canvas_plot takes it: a value beyond 32 bits lies off
// every canvas, and stays off it saturated to the nearest 32-bit value.
inline std::int32_t canvas_coordinate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// --- canvas_show.cpp: frame output -------------------------------------------
//
// A frame of W x H cells is exactly W x H bytes: a newline, then each row's
// columns 0 to W - 2 with a newline between rows and none after the last. The
// last column is never written. The stream is flushed once per frame and
// frames_shown rises by one; write errors are not looked at, but a plain
// frame waits while a non-blocking output is full rather than lose bytes.

// Writes one plain frame.
void canvas_show(Canvas* canvas, std::FILE* stream);
// Writes size bytes to the file descriptor, waiting while a non-blocking one
// is full. Returns the bytes written: fewer than size only when a write
// failed, errno telling why.
std::size_t canvas_write_file(int file, const char* data, std::size_t size);
// Writes one frame whose cells are preceded, where the pair changes, by
// "\e[F;Bm" with F = 30 + code % 8 and B = 40 + (code + 1) % 8 (signed code,
// truncating remainder). The first cell of a frame always gets a sequence.
void canvas_show_coloured(Canvas* canvas, std::FILE* stream);

// --- canvas_shapes.cpp: spans, boxes and lines --------------------------------
//
// Ends may be given in either order. Spans and boxes cut their ranges to the
// canvas before they loop; lines reject lines wholly outside it.

// Row y from column x0 to column x1.
void canvas_hspan(Canvas* canvas, std::int32_t x0, std::int32_t x1, std::int32_t y, std::int32_t character);
// Column x from row y0 to row y1.
void canvas_vspan(Canvas* canvas, std::int32_t y0, std::int32_t y1, std::int32_t x, std::int32_t character);
// Filled rectangle with corners (x0, y0) and (x1, y1).
void canvas_box(Canvas* canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::int32_t character);
// Straight line by 16.16 fixed-point stepping along the longer axis from the
// centre of the first end's cell. Coordinates and their differences must lie
// within +-32767.
void canvas_line(Canvas* canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t character);
// --- canvas_circle.cpp: circle outlines ----------------------------------------
//
// Each circle rejects one whose square lies wholly outside the canvas.

// Midpoint circle outline of radius r around (cx, cy); r 0 is the centre cell,
// a negative r draws nothing. The cells drawn are those of the step-by-step
// midpoint algorithm, whatever the radius and however far off the canvas.
void canvas_circle(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character);
// Concentric outlines around (cx, cy) of the radii 0, gap, 2 gap, ... below
// limit: exactly the cells of canvas_circle with each radius in turn, at a
// cost that follows the cells on the canvas rather than the number and size
// of the circles. Draws nothing for a gap or a limit below 1.
void canvas_circles(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t gap, std::int32_t limit,
                    std::int32_t character);
// Bresenham circle outline: the cells of canvas_circle less those on the
// diagonals; draws nothing for r <= 0 or when cx + r or cy + r reaches the
// right or bottom edge.
void canvas_circle_alt(Canvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t character);
