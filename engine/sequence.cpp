// SPDX-License-Identifier: MIT
// sequence.cpp - the cyclic cursor.
#include "sequence.h"

#include <cstring>

Sequence* sequence_create()
{
    Sequence* sequence = new Sequence{};
    sequence->element_size = 4;
    sequence->length = 1;
    sequence->position = 0;
    sequence->step = 1;
    sequence->data = sequence->default_buffer;
    return sequence;
}

void sequence_destroy(Sequence* sequence)
{
    delete sequence;
}

void sequence_bind(Sequence* sequence, const void* data, std::int32_t element_size, std::int32_t length,
                   std::int32_t step)
{
    sequence->data = data;
    sequence->element_size = element_size;
    sequence->length = length;
    sequence->step = step;
    sequence->position = 0;
}

Sequence* sequence_create_table(const std::int32_t* table, std::int32_t length)
{
    Sequence* sequence = sequence_create();
    sequence_bind(sequence, table, sizeof(std::int32_t), length, 1);
    return sequence;
}

void sequence_advance(Sequence* sequence)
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

const void* sequence_current(const Sequence* sequence)
{
    return static_cast<const char*>(sequence->data) +
           static_cast<std::ptrdiff_t>(sequence->position) * sequence->element_size;
}

std::int32_t sequence_current_char(const Sequence* sequence)
{
    return *static_cast<const signed char*>(sequence_current(sequence));
}

std::int32_t sequence_current_int32(const Sequence* sequence)
{
    std::int32_t value;
    std::memcpy(&value, sequence_current(sequence), sizeof value);
    return value;
}
