// SPDX-License-Identifier: MIT
// The cyclic sequence: defaults, binding and wrap-around for every step.
#include "sequence.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>

// A default sequence holds one four-byte element that reads 0. With a length of 1, every advance
// wraps back to position 0, however many frames pass.
TEST(Sequence, FreshSequenceReadsOneZeroForEver)
{
    OwnedSequence s{sequence_create()};
    EXPECT_EQ(s->element_size, 4);
    EXPECT_EQ(s->length, 1);
    EXPECT_EQ(s->step, 1);
    EXPECT_EQ(sequence_current_int32(s), 0);
    for (int i = 0; i < 5; ++i)
        sequence_advance(s);
    EXPECT_EQ(s->position, 0);
    EXPECT_EQ(sequence_current_int32(s), 0);
}

TEST(Sequence, AdvanceGivesTheNonNegativeRemainder)
{
    // Each expected value is (position + step) reduced into 0..length-1. For example, {5, 3, -12}
    // gives 3 - 12 = -9, and -9 reduced mod 5 is 1. The INT_MAX row sums past 32 bits, so advance
    // must reach INT_MAX - 1 without overflowing.
    struct Case { std::int32_t length, position, step, expected; } cases[] = {
        {5, 4, 1, 0}, {5, 0, -1, 4}, {5, 3, 12, 0}, {5, 3, -12, 1}, {5, 2, 0, 2},
        {31, 0, 25, 25}, {31, 0, -1, 30}, {845, 0, 357913941, 357913941 % 845},
        {7, 6, INT_MAX, static_cast<std::int32_t>((6LL + INT_MAX) % 7)},
        {7, 0, INT_MIN, static_cast<std::int32_t>(((INT_MIN % 7) + 7) % 7)},
        {INT_MAX, INT_MAX - 1, INT_MAX, INT_MAX - 1},
        {0, 3, 5, 0}, {-4, 2, 1, 0},   // no usable length: position rests at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.position << " " << c.step);
        OwnedSequence s{sequence_create()};
        s->length = c.length;
        s->position = c.position;
        s->step = c.step;
        sequence_advance(s);
        EXPECT_EQ(s->position, c.expected);
    }
}

TEST(Sequence, AdvanceMatchesRepeatedSingleStepsForAllSmallSteps)
{
    // Each length from 1 to 9 meets each step from -25 to 25. Steps longer than the length, and
    // negative ones, wrap several times per advance.
    for (std::int32_t length = 1; length <= 9; ++length)
        for (std::int32_t step = -25; step <= 25; ++step) {
            OwnedSequence s{sequence_create()};
            s->length = length;
            s->step = step;
            // The walked position moves one unit per step and wraps by hand, so it serves as an
            // independent reference for the single jump advance takes.
            std::int32_t walked = 0;   // the position one unit step at a time
            for (int frame = 0; frame < 12; ++frame) {
                sequence_advance(s);
                for (std::int32_t i = 0; i < (step < 0 ? -step : step); ++i)
                    walked = step < 0 ? (walked == 0 ? length - 1 : walked - 1) : (walked + 1) % length;
                ASSERT_EQ(s->position, walked) << "length " << length << " step " << step;
            }
        }
}

// The arguments after the table are element size, length and step. Rebinding resets the position
// to 0 even though it was at 3.
TEST(Sequence, BindRewindsAndTakesTheNewStep)
{
    static const std::int32_t table[] = {10, 20, 30, 40};
    OwnedSequence s{sequence_create()};
    sequence_bind(s, table, 4, 4, 1);
    sequence_advance(s);
    sequence_advance(s);
    sequence_advance(s);
    EXPECT_EQ(sequence_current_int32(s), 40);
    sequence_bind(s, table, 4, 4, -1);
    EXPECT_EQ(s->position, 0);
    EXPECT_EQ(sequence_current_int32(s), 10);
    // With step -1 from position 0, advance wraps to the last entry, index 3, which holds 40.
    sequence_advance(s);
    EXPECT_EQ(sequence_current_int32(s), 40);
    // The pointer is checked against the table entry itself, so the current element is read in
    // place from the bound table.
    EXPECT_EQ(sequence_current(s), static_cast<const void*>(&table[3]));
}

TEST(Sequence, TableSequenceReadsTheWholeTableInOrderAndWraps)
{
    static constexpr std::int32_t table[] = {7, -3, 0, 2147483647, -2147483647 - 1};
    // Without a count, the length comes from the array's own size. The second sequence binds only
    // three entries, starting from the second.
    const OwnedSequence sequences[] = {OwnedSequence{sequence_create_table(table)},
                                       OwnedSequence{sequence_create_table(table + 1, 3)}};
    const std::int32_t expected[][7] = {
        {7, -3, 0, 2147483647, -2147483647 - 1, 7, -3},   // the whole table, from its length
        {-3, 0, 2147483647, -3, 0, 2147483647, -3},       // three entries from the second
    };
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(sequences[k]->element_size, 4);
        EXPECT_EQ(sequences[k]->step, 1);
        for (std::int32_t value : expected[k]) {
            EXPECT_EQ(sequence_current_int32(sequences[k]), value) << "sequence " << k;
            sequence_advance(sequences[k]);
        }
    }
}

TEST(Sequence, TextElementsReadAsSignedCharacterCodes)
{
    static const char text[] = "Hi\xE9!";
    OwnedSequence s{sequence_create()};
    // The length 4 leaves out the terminating NUL, so the fifth read wraps back to 'H'. The byte
    // 0xE9 reads as -23, because elements read as signed characters.
    sequence_bind(s, text, 1, 4, 1);
    const std::int32_t expected[] = {'H', 'i', -23, '!', 'H'};
    for (std::int32_t code : expected) {
        EXPECT_EQ(sequence_current_char(s), code);
        sequence_advance(s);
    }
}
