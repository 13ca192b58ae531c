// SPDX-License-Identifier: MIT
// canvas_rows.h - a run of cells rewritten from a same-length run of source
// bytes, in blocks of fixed size that the compiler turns into vector code at
// -O2; shared by the text blit and the ring images, not part of the engine's
// interface.
//
// The caller has proved every cell of the run on the canvas. A block of a
// fixed count without aliasing (it is copied into local arrays and back) is
// what GCC vectorises under the cheap cost model of -O2, where a loop over a
// run of unknown length through two pointers stays scalar. The run's last
// block is laid at its end and may overlap the one before it, so each rule
// must give the same cell when it is applied a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Cells per block: one 16-byte vector.
constexpr std::size_t canvas_row_block = 16;

// cells[i] = rule(cells[i], source[i]) for i < count, block by block.
// Source is a one-byte type; rule(rule(c, s), s) == rule(c, s).
template <typename Source, typename Rule>
inline void canvas_row_apply(std::int8_t* cells, const Source* source, std::size_t count, Rule rule)
{
    static_assert(sizeof(Source) == 1, "one source byte per cell");
    if (count < canvas_row_block) {
        for (std::size_t i = 0; i < count; ++i)
            cells[i] = rule(cells[i], source[i]);
        return;
    }
    const auto apply_block = [&](std::size_t at) {
        std::int8_t block[canvas_row_block];
        Source from[canvas_row_block];
        std::memcpy(block, cells + at, canvas_row_block);
        std::memcpy(from, source + at, canvas_row_block);
        for (std::size_t i = 0; i < canvas_row_block; ++i)
            block[i] = rule(block[i], from[i]);
        std::memcpy(cells + at, block, canvas_row_block);
    };
    std::size_t at = 0;
    for (; count - at > canvas_row_block; at += canvas_row_block)
        apply_block(at);
    apply_block(count - canvas_row_block);
}

// Each cell whose mask byte is -1 becomes code; a cell under a 0 stays.
inline void canvas_row_select(std::int8_t* cells, const std::int8_t* mask, std::size_t count, std::int8_t code)
{
    canvas_row_apply(cells, mask, count, [code](std::int8_t cell, std::int8_t bits) {
        return static_cast<std::int8_t>((cell & ~bits) | (code & bits));
    });
}

// Each cell takes its text byte, but a space leaves the cell as it is.
inline void canvas_row_overlay(std::int8_t* cells, const char* text, std::size_t count)
{
    canvas_row_apply(cells, text, count, [](std::int8_t cell, char byte) {
        return byte == ' ' ? cell : static_cast<std::int8_t>(byte);
    });
}
