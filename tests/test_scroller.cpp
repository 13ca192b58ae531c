// SPDX-License-Identifier: MIT
// The waved scroller: letter slots, text position from the offset, the
// travelling wave, and the offset kept in range at any speed.
#include "scroller.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One glyph the picture should hold: its code and the top-left of its cell.
struct Slot {
    std::int32_t code;
    std::int32_t column;
    std::int32_t row;
};

// The canvas after exactly these glyphs are stamped on it blank.
std::vector<std::string> stamped(Canvas* canvas, const std::vector<Slot>& slots)
{
    canvas_fill(canvas, ' ');
    OwnedGlyphFont font{font_create()};
    font->canvas = canvas;
    for (const Slot& slot : slots)
        font_draw_glyph(font, slot.column, slot.row, slot.code);
    return canvas_rows(canvas);
}

// The canvas after the scroller draws one frame on it blank.
std::vector<std::string> drawn(Scroller* scroller)
{
    canvas_fill(scroller->canvas, ' ');
    scroller_draw(scroller);
    return canvas_rows(scroller->canvas);
}

// count letters of text from index first, one per six columns from column,
// each at row y + its lift (lifts.size() == count) or at row y (lifts empty).
std::vector<Slot> slots_of(const std::string& text, int first, int count, int column, int y,
                           const std::vector<int>& lifts = {})
{
    std::vector<Slot> slots;
    for (int k = 0; k < count; ++k) {
        const char c = text[static_cast<std::size_t>(first + k) % text.size()];
        const int lift = lifts.empty() ? 0 : lifts[static_cast<std::size_t>(k)];
        slots.push_back({static_cast<signed char>(c), column + 6 * k, y + lift});
    }
    return slots;
}

// The letters that an unbounded offset stands for on a flat wave: whole
// glyphs q and shift r by truncating division, text from q mod its length.
std::vector<Slot> slots_for_offset(const std::string& text, std::int64_t offset, int width, int x, int y)
{
    const std::int64_t q = offset / 6;
    const std::int64_t r = offset - q * 6;
    const std::int64_t length = static_cast<std::int64_t>(text.size());
    std::int64_t first = q % length;
    if (first < 0)
        first += length;
    return slots_of(text, static_cast<int>(first), (width + 5) / 6, x - static_cast<int>(r), y);
}

// Hands the scroller a text of its own; the string must outlive it.
void scroller_use_text(Scroller* scroller, const std::string& text)
{
    OwnedSequence sequence{sequence_create()};
    sequence_bind(sequence, text.data(), 1, static_cast<std::int32_t>(text.size()), 1);
    scroller_take_sequences(scroller, sequence.hand_over(), nullptr);
}

constexpr std::int32_t flat_wave[] = {0};

// Replaces the wave by one that never lifts a letter.
void scroller_use_flat_wave(Scroller* scroller)
{
    scroller_take_sequences(scroller, nullptr, sequence_create_table(flat_wave));
}

const std::string default_text = "A waved scroll's default text. ";
const std::string eleven = "ABCDEFGHIJK";
const std::string single_a = "A";

TEST(ScrollerTables, DefaultTextIsItsThirtyOneCharacters)
{
    EXPECT_EQ(std::string(scroller_default_text), default_text);
    EXPECT_EQ(default_text.size(), 31u);
}

// Three cycles of 38, 30 and 50 entries; each starts at 0, its first half
// rises and falls back symmetrically, its second half is the first negated.
TEST(ScrollerTables, WaveCyclesRiseAndFallSymmetricallyThenRepeatNegated)
{
    ASSERT_EQ(std::size(scroller_default_wave_table), 118u);
    struct Cycle { int start, length, peak; } cycles[] = {{0, 38, 4}, {38, 30, 3}, {68, 50, 3}};
    for (const Cycle& cycle : cycles) {
        SCOPED_TRACE(testing::Message() << "cycle from " << cycle.start);
        const std::int32_t* entry = scroller_default_wave_table + cycle.start;
        const int half = cycle.length / 2;
        EXPECT_EQ(entry[0], 0);
        int highest = 0;
        for (int i = 1; i < half; ++i) {
            EXPECT_EQ(entry[i], entry[half - i]) << "entry " << i;
            EXPECT_GT(entry[i], 0) << "entry " << i;
            highest = std::max(highest, entry[i]);
        }
        for (int i = 1; i < half / 2; ++i)
            EXPECT_LE(entry[i - 1], entry[i]) << "entry " << i;
        EXPECT_EQ(highest, cycle.peak);
        for (int i = 0; i < half; ++i)
            EXPECT_EQ(entry[half + i], -entry[i]) << "entry " << half + i;
    }
    // Neighbouring letter slots never differ by more than one row, round the end too.
    for (int i = 0; i < 118; ++i)
        EXPECT_LE(std::abs(scroller_default_wave_table[(i + 1) % 118] - scroller_default_wave_table[i]), 1)
            << "entry " << i;
}

// The scroller draws on its canvas as the canvas is when drawing: made on
// 40 x 10, drawn after a resize to 100 x 12, it fills the seventeen slots of
// 100 columns, exactly as one made on 100 x 12 does, not the seven of 40.
// The fields that record the creation (read by nothing, so no picture shows
// them) stay as they were.
TEST(Scroller, DrawsForTheCanvasAsItIsNotAsItWasMade)
{
    OwnedCanvas canvas = blank_canvas(40, 10);
    OwnedScroller made_small{scroller_create()};
    made_small->y = 3;
    ASSERT_TRUE(canvas_resize(canvas, 100, 12));
    OwnedScroller made_now{scroller_create()};
    made_now->y = 3;
    const std::vector<std::string> picture = drawn(made_small);
    EXPECT_EQ(picture, drawn(made_now));
    EXPECT_EQ(picture, stamped(canvas, slots_of(default_text, 0, 17, 0, 3,
                                                {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3, 3, 3, 2})));
    EXPECT_EQ(made_small->width, 40);
    EXPECT_EQ(made_small->height, 10);
    EXPECT_EQ(made_small->z, 0);
    EXPECT_EQ(made_small->depth, 0);
}

// Sequences handed over replace the ones held, which go (the sanitizer build
// sees a leak otherwise); a null one keeps what is there.
TEST(Scroller, TakesTextAndWaveInPlaceOfTheOnesItHolds)
{
    static constexpr std::int32_t low_wave[] = {2};
    OwnedCanvas canvas = blank_canvas(36, 12);
    OwnedScroller s{scroller_create()};
    OwnedSequence own_text{sequence_create()};
    sequence_bind(own_text, eleven.data(), 1, static_cast<std::int32_t>(eleven.size()), 1);
    Sequence* const text = own_text.hand_over();
    scroller_take_sequences(s, text, nullptr);
    EXPECT_EQ(s->text, text);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(eleven, 0, 6, 0, 0, {0, 1, 2, 2, 3, 3})));
    Sequence* const wave = sequence_create_table(low_wave);
    scroller_take_sequences(s, nullptr, wave);
    EXPECT_EQ(s->text, text);
    EXPECT_EQ(s->wave, wave);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(eleven, 0, 6, 0, 2)));
    // Handed back, the Sequences held stay held and alive (the sanitizer
    // build sees a use after free otherwise).
    scroller_take_sequences(s, text, wave);
    EXPECT_EQ(s->text, text);
    EXPECT_EQ(s->wave, wave);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(eleven, 0, 6, 0, 2)));
    // Handed back in each other's places, and back again: both stay alive.
    scroller_take_sequences(s, wave, text);
    EXPECT_EQ(s->text, wave);
    EXPECT_EQ(s->wave, text);
    scroller_take_sequences(s, text, wave);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(eleven, 0, 6, 0, 2)));
}

TEST(Scroller, FirstFrameShowsFourteenLettersOnTheFirstWaveEntries)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    const std::vector<std::string> picture = drawn(s);
    EXPECT_EQ(picture, stamped(canvas, slots_of(default_text, 0, 14, 0, 0, {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3})));

    // The 's' of slot 8 has its cell from row 4: its blank first row there,
    // its ink from row 5.
    EXPECT_EQ(picture[4].substr(48, 6), "      ");
    EXPECT_EQ(picture[5].substr(48, 6), " ###  ");
    EXPECT_EQ(picture[6].substr(48, 6), "##    ");
    EXPECT_EQ(picture[7].substr(48, 6), "  ##  ");
    EXPECT_EQ(picture[8].substr(48, 6), "###   ");
    // The spaces in slots 1 and 7 stay blank.
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(picture[r].substr(6, 6), "      ") << "row " << r;
        EXPECT_EQ(picture[r].substr(42, 6), "      ") << "row " << r;
    }
}

TEST(Scroller, AfterSevenAdvancesTheTextHasMovedOneLetterAndOneColumn)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    s->y = 10;
    for (int i = 0; i < 7; ++i)
        scroller_advance(s);
    EXPECT_EQ(s->offset, 7);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(default_text, 1, 14, -1, 10,
                                                 {4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1, 0, -1})));
}

TEST(Scroller, OffsetOneHundredFiftyStartsOverAfterTheLastCharacter)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    s->offset = 150;
    const std::vector<Slot> expected =
        slots_of("text. A waved ", 0, 14, 0, 0, {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3});
    EXPECT_EQ(drawn(s), stamped(canvas, expected));
}

// offset = q * 6 + r by truncating division: the first slot shows character
// q mod 11 at column x - r, for either sign and up to the 32-bit limits.
TEST(Scroller, OffsetPicksTheFirstLetterAndTheShift)
{
    struct Case { std::int32_t offset; int first; int shift; } cases[] = {
        {0, 0, 0},          {5, 0, 5},           {6, 1, 0},           {7, 1, 1},
        {65, 10, 5},        {-1, 0, -1},         {-6, 10, 0},         {-7, 10, -1},
        {-61, 1, -1},       {-66, 0, 0},         {1 << 30, 5, 4},     {INT_MAX, 0, 1},
        {INT_MAX - 6, 10, 1}, {INT_MIN, 0, -2},  {INT_MIN + 6, 1, -2},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    scroller_use_text(s, eleven);
    scroller_use_flat_wave(s);
    s->y = 10;
    for (int x : {0, 3, -4}) {
        s->x = x;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", x " << x);
            s->offset = c.offset;
            EXPECT_EQ(drawn(s), stamped(canvas, slots_of(eleven, c.first, 14, x - c.shift, 10)));
        }
    }
}

// ceil(width / 6) slots whatever the shift: a shift to the left adds no
// letter at the right edge.
TEST(Scroller, LetterCountFollowsTheCanvasWidthOnly)
{
    struct Case { int width; std::int32_t offset; int letters; } cases[] = {
        {80, 0, 14}, {80, 4, 14}, {80, 5, 14}, {40, 0, 7}, {40, 3, 7}, {36, 0, 6}, {36, 1, 6},
        {37, 0, 7},  {37, 1, 7},  {6, 0, 1},   {7, 0, 2},  {7, 1, 2},  {1, 0, 1},  {5, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", offset " << c.offset);
        OwnedCanvas canvas = blank_canvas(c.width, 8);
        OwnedScroller s{scroller_create()};
        scroller_use_text(s, single_a);
        scroller_use_flat_wave(s);
        s->offset = c.offset;
        EXPECT_EQ(drawn(s), stamped(canvas, slots_of(single_a, 0, c.letters, -(c.offset % 6), 0)));
    }
}

TEST(Scroller, ShiftOfFourOrFiveLeavesTheLastColumnsWithoutInk)
{
    struct Case { std::int32_t offset; int blank_from; } cases[] = {{0, 80}, {3, 80}, {4, 79}, {5, 78}};
    OwnedCanvas canvas = blank_canvas(80, 6);
    OwnedScroller s{scroller_create()};
    scroller_use_text(s, single_a);   // 'A' inks its first and fifth columns on every row
    scroller_use_flat_wave(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        s->offset = c.offset;
        drawn(s);
        int rightmost = -1;
        for (const Cell& cell : inked_cells(canvas))
            rightmost = std::max(rightmost, cell.first);
        EXPECT_EQ(rightmost, c.blank_from - 1);
    }
}

// Speed 0: after t frames the letters are where they were, each slot k
// lifted by wave entry (t + k) mod 118.
TEST(Scroller, StandingTextStillRidesTheTravellingWave)
{
    struct Case { int frames; std::vector<int> lifts; } cases[] = {
        {1, {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3, 3}},
        {7, {4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1, 0, -1}},
        {37, {-1, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2}},
        {110, {-3, -3, -2, -2, -2, -2, -1, -1, 0, 1, 2, 2, 3, 3}},
        {118, {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3}},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames");
        OwnedScroller s{scroller_create()};
        s->speed = 0;
        s->y = 8;
        for (int i = 0; i < c.frames; ++i)
            scroller_advance(s);
        EXPECT_EQ(s->offset, 0);
        EXPECT_EQ(drawn(s), stamped(canvas, slots_of(default_text, 0, 14, 0, 8, c.lifts)));
    }
}

TEST(Scroller, NegativeSpeedScrollsToTheRight)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    s->speed = -1;
    s->x = 5;
    s->y = 8;
    scroller_advance(s);
    EXPECT_EQ(s->offset, -1);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(default_text, 0, 14, 6, 8,
                                                 {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3, 3})));
    for (int i = 0; i < 5; ++i)
        scroller_advance(s);
    EXPECT_EQ(s->offset, -6);
    // The last character, the closing space, in slot 0 at column x.
    EXPECT_EQ(drawn(s), stamped(canvas, slots_of(default_text, 30, 14, 5, 8,
                                                 {3, 4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1, 0})));
}

TEST(Scroller, AdvanceAddsTheSpeedAndMovesTheWaveOneEntry)
{
    struct Case { std::int32_t speed; int frames; std::int32_t offset; std::int32_t wave; } cases[] = {
        {1, 1, 1, 1}, {1, 118, 118, 0}, {1, 120, 120, 2}, {0, 5, 0, 5}, {-1, 3, -3, 3}, {7, 4, 28, 4}, {-13, 2, -26, 2},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", " << c.frames << " frames");
        OwnedScroller s{scroller_create()};
        s->speed = c.speed;
        for (int i = 0; i < c.frames; ++i)
            scroller_advance(s);
        EXPECT_EQ(s->offset, c.offset);
        EXPECT_EQ(s->wave->position, c.wave);
    }
}

// Draw moves nothing: the same picture twice, the wave where it was, the
// text step back at 1, and whatever the text cursor held before is ignored.
TEST(Scroller, DrawingTwiceGivesTheSamePictureAndLeavesTheCursors)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    s->y = 9;
    for (int i = 0; i < 23; ++i)
        scroller_advance(s);
    const std::vector<std::string> first = drawn(s);
    EXPECT_EQ(s->wave->position, 23);
    EXPECT_EQ(s->text->step, 1);
    EXPECT_EQ(drawn(s), first);
    EXPECT_EQ(s->wave->position, 23);

    s->text->position = 17;
    s->text->step = -5;
    EXPECT_EQ(drawn(s), first);
    EXPECT_EQ(s->text->step, 1);
    EXPECT_EQ(s->offset, 23);
}

// A byte of 128 or more and code 127 leave an empty slot; a newline is no
// line break but glyph 10 in a slot of its own, and the line goes on.
TEST(Scroller, BytesWithoutGlyphLeaveGapsAndANewlineIsAGlyph)
{
    const std::string text = "A\x80" "B\x7F" "\nC";
    OwnedCanvas canvas = blank_canvas(36, 7);
    OwnedScroller s{scroller_create()};
    scroller_use_text(s, text);
    scroller_use_flat_wave(s);
    s->y = 1;
    EXPECT_EQ(drawn(s), (std::vector<std::string>{
                            "                                    ",
                            "#####       ####        ## ##  #### ",
                            "#   #       #   #       ## ## #     ",
                            "#####       ####        ## ## #     ",
                            "#   #       #   #       ## ## #     ",
                            "#   #       ####        ## ##  #### ",
                            "                                    ",
                        }));
}

TEST(Scroller, KeepsDrawingOnItsOwnCanvasAfterAnotherIsCreated)
{
    OwnedCanvas own = blank_canvas(30, 8);
    OwnedScroller s{scroller_create()};
    OwnedCanvas other = blank_canvas(30, 8);
    scroller_draw(s);
    EXPECT_FALSE(inked_cells(own).empty());
    EXPECT_TRUE(inked_cells(other).empty());
}

TEST(ScrollerOffsetWrap, OffsetUpToTheLimitIsTheExactDistance)
{
    struct Case { std::int32_t offset, speed, expected; } cases[] = {
        {(1 << 30) - 1, 1, 1 << 30},
        {-(1 << 30) + 1, -1, -(1 << 30)},
        {(1 << 30) - 100, 100, 1 << 30},
        {0, 1 << 30, 1 << 30},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    for (const Case& c : cases) {
        s->offset = c.offset;
        s->speed = c.speed;
        scroller_advance(s);
        EXPECT_EQ(s->offset, c.expected) << "from " << c.offset << " by " << c.speed;
    }
}

// Past 2^30 the offset is brought back, staying in range, by whole rounds of
// the text (6 x 31 columns for the default text), so the frame shows what
// the unbounded distance stands for.
TEST(ScrollerOffsetWrap, PastTheLimitTheOffsetShrinksButThePictureStays)
{
    struct Case { std::int32_t offset, speed; } cases[] = {
        {INT_MAX - 2, 5},  {INT_MAX, 1},  {INT_MAX, INT_MAX}, {(1 << 30), 1},     {0, INT_MAX},
        {INT_MIN + 2, -5}, {INT_MIN, -1}, {INT_MIN, INT_MIN}, {-(1 << 30), -1},   {0, INT_MIN},
        {INT_MAX, -1},     {INT_MIN, 1},  {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    scroller_use_flat_wave(s);
    s->y = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.offset << " by " << c.speed);
        const std::int64_t exact = static_cast<std::int64_t>(c.offset) + c.speed;
        s->offset = c.offset;
        s->speed = c.speed;
        scroller_advance(s);
        EXPECT_LE(std::abs(static_cast<std::int64_t>(s->offset)), std::int64_t{1} << 30);
        EXPECT_EQ((exact - s->offset) % 186, 0);
        EXPECT_FALSE(exact > 0 && s->offset < 0);
        EXPECT_FALSE(exact < 0 && s->offset > 0);
        EXPECT_EQ(drawn(s), stamped(canvas, slots_for_offset(default_text, exact, 80, 0, 10)));
    }
}

// At the fastest speeds, frame after frame shows what the unbounded
// distance stands for (and, under the sanitizer, no addition overflows).
TEST(ScrollerOffsetWrap, FastestSpeedsKeepThePictureFrameAfterFrame)
{
    OwnedCanvas canvas = blank_canvas(80, 12);
    for (std::int32_t speed : {INT_MAX, INT_MIN, INT_MAX - 5, (1 << 30) + 7, -(1 << 29) - 3}) {
        OwnedScroller s{scroller_create()};
        scroller_use_text(s, eleven);
        scroller_use_flat_wave(s);
        s->speed = speed;
        s->y = 3;
        std::int64_t exact = 0;
        for (int frame = 0; frame < 300; ++frame) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << ", frame " << frame);
            scroller_advance(s);
            exact += speed;
            ASSERT_EQ((exact - s->offset) % 66, 0);
            ASSERT_EQ(drawn(s), stamped(canvas, slots_for_offset(eleven, exact, 80, 0, 3)));
        }
    }
}

// The round is that of the text in place at the advance.
TEST(ScrollerOffsetWrap, WrapsByRoundsOfTheCurrentText)
{
    OwnedCanvas canvas = blank_canvas(80, 25);
    OwnedScroller s{scroller_create()};
    scroller_use_text(s, eleven);
    scroller_use_flat_wave(s);
    s->offset = INT_MAX;
    s->speed = 1000;
    scroller_advance(s);
    const std::int64_t exact = std::int64_t{INT_MAX} + 1000;
    EXPECT_EQ((exact - s->offset) % 66, 0);
    EXPECT_NE((exact - s->offset) % 186, 0);
    EXPECT_EQ(drawn(s), stamped(canvas, slots_for_offset(eleven, exact, 80, 0, 0)));
}

// A text round longer than 2^31 columns cannot bring the offset back into
// range; the offset then wraps modulo 2^32 instead of overflowing. A round
// shorter than that still serves. (Only advance runs: no text that long exists.)
TEST(ScrollerOffsetWrap, RoundsTooLongToWrapByFallBackToThirtyTwoBits)
{
    struct Case { std::int32_t length; std::int32_t expected; } cases[] = {
        {400'000'000, INT_MIN},
        {300'000'000, 347'483'648},   // 2^31 - 6 x 300,000,000
        {0, INT_MIN},
    };
    OwnedCanvas canvas = blank_canvas(80, 25);
    for (const Case& c : cases) {
        OwnedScroller s{scroller_create()};
        s->text->length = c.length;
        s->offset = INT_MAX;
        scroller_advance(s);
        EXPECT_EQ(s->offset, c.expected) << "length " << c.length;
    }
}

} // namespace
