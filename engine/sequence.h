// SPDX-License-Identifier: MIT
// sequence.h - a cyclic cursor over an array of fixed-size elements.
//
// Every moving thing in the intro reads one: the letters of a scroll text
// (element size 1) or a motion table of 32-bit integers (element size 4).
//
//   Sequence* s = sequence_create();                       // reads a single 0
//   sequence_bind(s, table, 4, std::size(table), 1);       // rewinds to element 0
//   Sequence* t = sequence_create_table(table);            // the same in one call
//   std::int32_t v = sequence_current_int32(s);            // per frame: read...
//   sequence_advance(s);                                   // ...then move on
//
// The bound array is not copied and must outlive the Sequence. All fields are
// open to the owner; whoever writes `position` keeps it in 0 .. length - 1
// before reading the current element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A cursor that wraps around at both ends of its array.
struct Sequence {
    std::int32_t element_size;        // bytes per element: 1 for a text, 4 for an int32 table
    std::int32_t length;              // number of elements, at least 1 for a usable sequence
    std::int32_t position;            // index of the current element, 0 .. length - 1
    std::int32_t step;                // added to position by each advance; any sign or size
    const void* data;                 // element 0; not owned
    std::int32_t default_buffer[2];   // read until the first bind; owned; two zeros so that length 2 stays inside
};

// New Sequence of one 32-bit zero (element size 4, length 1, step 1). Caller owns it.
Sequence* sequence_create();
// Releases the record, default buffer included; bound data is left alone.
void sequence_destroy(Sequence* sequence);
// Binds to length elements of element_size bytes from data, sets the step and
// rewinds to element 0. Tests nothing.
void sequence_bind(Sequence* sequence, const void* data, std::int32_t element_size, std::int32_t length,
                   std::int32_t step);
// New Sequence bound to length entries of a table of 32-bit integers, step 1,
// at entry 0: the way every motion table is read. Caller owns it.
Sequence* sequence_create_table(const std::int32_t* table, std::int32_t length);
// The same over a whole constant table, its length taken from its type.
template <std::size_t N>
Sequence* sequence_create_table(const std::int32_t (&table)[N])
{
    static_assert(N <= 0x7fffffff, "a table's length must fit 32 bits");
    return sequence_create_table(table, static_cast<std::int32_t>(N));
}

// The cursor's moves and reads are defined here, inline: the scroller calls
// them twice per letter slot, and a build without link-time optimisation
// (a distribution's) would otherwise call across files for each.

// position = (position + step) mod length, non-negative, in constant time for
// any step; a length of 0 or below leaves position at 0.
inline void sequence_advance(Sequence* sequence)
{
    if (sequence->length <= 0) {
        sequence->position = 0;
        return;
    }
    // 64 bits hold position + step for any pair of 32-bit values; the result
    // is the non-negative remainder, the same the add-or-subtract loops give.
    // A step within one length (every per-frame step) needs no division.
    const std::int64_t length = sequence->length;
    std::int64_t position = static_cast<std::int64_t>(sequence->position) + sequence->step;
    if (position >= length)
        position -= length;
    else if (position < 0)
        position += length;
    if (position < 0 || position >= length) {
        position %= length;
        if (position < 0)
            position += length;
    }
    sequence->position = static_cast<std::int32_t>(position);
}

// Address of the current element: data + position * element_size.
inline const void* sequence_current(const Sequence* sequence)
{
    return static_cast<const char*>(sequence->data) +
           static_cast<std::ptrdiff_t>(sequence->position) * sequence->element_size;
}

// The current element of a text, as a signed character code.
inline std::int32_t sequence_current_char(const Sequence* sequence)
{
    return *static_cast<const signed char*>(sequence_current(sequence));
}

// The current element of a table of 32-bit integers.
inline std::int32_t sequence_current_int32(const Sequence* sequence)
{
    std::int32_t value;
    std::memcpy(&value, sequence_current(sequence), sizeof value);
    return value;
}
