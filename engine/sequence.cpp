// SPDX-License-Identifier: MIT
// sequence.cpp - the cyclic cursor.
#include "sequence.h"

Sequence* sequence_create()
{
    Sequence* sequence = new Sequence{};
    sequence->element_size = 4;
    sequence->length = 1;
    sequence->position = 0;
    sequence->step = 1;
    // The record's own default_buffer, zeroed by the {} above, is read until a bind, so a new
    // Sequence yields 0 without bound data.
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
    // Rewinding keeps a position left from a longer array from pointing past the new one.
    sequence->position = 0;
}

Sequence* sequence_create_table(const std::int32_t* table, std::int32_t length)
{
    Sequence* sequence = sequence_create();
    // Element size 4 matches the bytes sequence_current_int32 copies.
    sequence_bind(sequence, table, sizeof(std::int32_t), length, 1);
    return sequence;
}
