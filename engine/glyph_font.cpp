// SPDX-License-Identifier: MIT
// glyph_font.cpp - the glyph table and the glyph stamp.
#include "glyph_font.h"

#include <algorithm>
#include <iterator>

namespace {

// The low hexadecimal digit of glyphs 0-15: two columns per digit, a '|'
// after each, rows top to bottom.
constexpr const char* font_narrow_digit_rows[] = {
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    "##|# |##|##|##|##|##|##|##|##|##|##|##|# |##|##|",
    "##|# | #| #|##|# |# | #|##|##|##|##|# |##|# |# |",
    "##|# |##|##|##|##|##| #|  | #|##|# |# |##|##|##|",
    "##|# |# | #| #| #|##| #|##| #|##|##|# |##|# |# |",
    "##|# |##|##| #|##|##| #|##|##|##|##|##|# |##|# |",
};

// The low hexadecimal digit of glyphs 16-31: three columns per digit, a '|'
// after each, rows top to bottom.
constexpr const char* font_wide_digit_rows[] = {
    // 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    "###| # |###|###|# #|###|###|###|###|###|###|## | ##|## |###|###|",
    "# #| # |  #|  #|# #|#  |#  |  #|# #|# #|# #|# #|#  |# #|#  |#  |",
    "# #| # |###|###|###|###|###|  #|###|###|###|## |#  |# #|## |## |",
    "# #| # |#  |  #|  #|  #|# #|  #|# #|  #|# #|# #|#  |# #|#  |#  |",
    "###| # |###|###|  #|###|###|  #|###|###|# #|## | ##|## |###|#  |",
};

constexpr std::int32_t font_digit_picture_rows = 5;
constexpr std::int32_t font_hex_digits = 16;
// Characters of an ordinary glyph text: five rows of six and a newline, then an empty line.
constexpr std::int32_t font_ordinary_length = 36;
// Characters of a descender's glyph text: six rows of six and a newline.
constexpr std::int32_t font_descender_length = 42;

static_assert(std::size(font_narrow_digit_rows) == font_digit_picture_rows);
static_assert(std::size(font_wide_digit_rows) == font_digit_picture_rows);

consteval std::int32_t font_text_length(const char* text)
{
    std::int32_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// Every row holds sixteen digits of the given width, each followed by '|',
// drawn with '#' and ' ' only.
consteval bool font_digit_strip_is_well_formed(const char* const* rows, std::int32_t width)
{
    for (std::int32_t row = 0; row < font_digit_picture_rows; ++row) {
        const char* text = rows[row];
        if (font_text_length(text) != font_hex_digits * (width + 1))
            return false;
        for (std::int32_t i = 0; text[i] != '\0'; ++i) {
            const bool separator = i % (width + 1) == width;
            if (separator ? text[i] != '|' : text[i] != '#' && text[i] != ' ')
                return false;
        }
    }
    return true;
}

static_assert(font_digit_strip_is_well_formed(font_narrow_digit_rows, 2));
static_assert(font_digit_strip_is_well_formed(font_wide_digit_rows, 3));

// The texts of glyphs 0-31, each NUL-terminated.
struct FontDigitGlyphs {
    char text[2 * font_hex_digits][font_ordinary_length + 1];
};

// Glyphs 0-15 are a solid two-column bar (the high digit 0), a blank column
// and the two-column low digit; glyphs 16-31 a one-column stroke (the high
// digit 1), a blank column and the three-column low digit. Then the blank
// sixth column, and an empty line after the five rows.
consteval FontDigitGlyphs font_build_digit_glyphs()
{
    FontDigitGlyphs glyphs{};
    for (std::int32_t code = 0; code < 2 * font_hex_digits; ++code) {
        const bool high_one = code >= font_hex_digits;
        const char* const* strip = high_one ? font_wide_digit_rows : font_narrow_digit_rows;
        const std::int32_t width = high_one ? 3 : 2;
        const std::int32_t digit = code % font_hex_digits;
        char* out = glyphs.text[code];
        for (std::int32_t row = 0; row < font_digit_picture_rows; ++row) {
            const char* high = high_one ? "# " : "## ";
            while (*high != '\0')
                *out++ = *high++;
            for (std::int32_t column = 0; column < width; ++column)
                *out++ = strip[row][digit * (width + 1) + column];
            *out++ = ' ';
            *out++ = '\n';
        }
        *out++ = '\n';
        *out = '\0';
    }
    return glyphs;
}

constexpr FontDigitGlyphs font_digit_glyphs = font_build_digit_glyphs();

} // namespace

// Glyphs 32-126 stand one row per source line, exactly as they land on the
// canvas; only the double quote's ink needs an escape.
constexpr const char* const font_glyph_table[] = {
    // 0-31: the code as two hexadecimal digits; 10 (newline) shows the text of 0.
    font_digit_glyphs.text[0], font_digit_glyphs.text[1], font_digit_glyphs.text[2], font_digit_glyphs.text[3],
    font_digit_glyphs.text[4], font_digit_glyphs.text[5], font_digit_glyphs.text[6], font_digit_glyphs.text[7],
    font_digit_glyphs.text[8], font_digit_glyphs.text[9], font_digit_glyphs.text[0], font_digit_glyphs.text[11],
    font_digit_glyphs.text[12], font_digit_glyphs.text[13], font_digit_glyphs.text[14], font_digit_glyphs.text[15],
    font_digit_glyphs.text[16], font_digit_glyphs.text[17], font_digit_glyphs.text[18], font_digit_glyphs.text[19],
    font_digit_glyphs.text[20], font_digit_glyphs.text[21], font_digit_glyphs.text[22], font_digit_glyphs.text[23],
    font_digit_glyphs.text[24], font_digit_glyphs.text[25], font_digit_glyphs.text[26], font_digit_glyphs.text[27],
    font_digit_glyphs.text[28], font_digit_glyphs.text[29], font_digit_glyphs.text[30], font_digit_glyphs.text[31],
    // 32 space
    "      \n"
    "      \n"
    "      \n"
    "      \n"
    "      \n"
    "\n",
    // 33 !
    "  ##  \n"
    "  ##  \n"
    "  ##  \n"
    "      \n"
    "  ##  \n"
    "\n",
    // 34 double quote
    " \" \"  \n"
    " \" \"  \n"
    "      \n"
    "      \n"
    "      \n"
    "\n",
    // 35 number sign
    " # #  \n"
    "##### \n"
    " # #  \n"
    "##### \n"
    " # #  \n"
    "\n",
    // 36 $
    " #### \n"
    "# #   \n"
    " ###  \n"
    "  # # \n"
    "####  \n"
    "\n",
    // 37 %
    "##  # \n"
    "## #  \n"
    "  #   \n"
    " # ## \n"
    "#  ## \n"
    "\n",
    // 38 &
    "  #   \n"
    " # #  \n"
    " ##   \n"
    "#  ## \n"
    " ## # \n"
    "\n",
    // 39 apostrophe
    "  ##  \n"
    " ##   \n"
    "      \n"
    "      \n"
    "      \n"
    "\n",
    // 40 (
    "  ##  \n"
    " #    \n"
    " #    \n"
    " #    \n"
    "  ##  \n"
    "\n",
    // 41 )
    "  ##  \n"
    "    # \n"
    "    # \n"
    "    # \n"
    "  ##  \n"
    "\n",
    // 42 asterisk
    "# # # \n"
    " ###  \n"
    "##### \n"
    " ###  \n"
    "# # # \n"
    "\n",
    // 43 +
    "  #   \n"
    "  #   \n"
    "##### \n"
    "  #   \n"
    "  #   \n"
    "\n",
    // 44 ,
    "      \n"
    "      \n"
    "      \n"
    "   ## \n"
    " ##   \n"
    "\n",
    // 45 -
    "      \n"
    "      \n"
    " #### \n"
    "      \n"
    "      \n"
    "\n",
    // 46 .
    "      \n"
    "      \n"
    "      \n"
    "  ##  \n"
    "  ##  \n"
    "\n",
    // 47 /
    "    # \n"
    "   #  \n"
    "  #   \n"
    " #    \n"
    "#     \n"
    "\n",
    // 48 0
    "##### \n"
    "#   # \n"
    "# # # \n"
    "#   # \n"
    "##### \n"
    "\n",
    // 49 1
    "  #   \n"
    " ##   \n"
    "  #   \n"
    "  #   \n"
    " ###  \n"
    "\n",
    // 50 2
    "##### \n"
    "    # \n"
    "##### \n"
    "#     \n"
    "##### \n"
    "\n",
    // 51 3
    "##### \n"
    "    # \n"
    "  ### \n"
    "    # \n"
    "##### \n"
    "\n",
    // 52 4
    "#   # \n"
    "#   # \n"
    "##### \n"
    "    # \n"
    "    # \n"
    "\n",
    // 53 5
    "##### \n"
    "#     \n"
    "##### \n"
    "    # \n"
    "##### \n"
    "\n",
    // 54 6
    "##### \n"
    "#     \n"
    "##### \n"
    "#   # \n"
    "##### \n"
    "\n",
    // 55 7
    "##### \n"
    "    # \n"
    "    # \n"
    "    # \n"
    "    # \n"
    "\n",
    // 56 8
    "##### \n"
    "#   # \n"
    "##### \n"
    "#   # \n"
    "##### \n"
    "\n",
    // 57 9
    "##### \n"
    "#   # \n"
    "##### \n"
    "    # \n"
    "##### \n"
    "\n",
    // 58 :
    "      \n"
    "  ##  \n"
    "      \n"
    "  ##  \n"
    "      \n"
    "\n",
    // 59 ;
    "      \n"
    "  ##  \n"
    "      \n"
    "  ##  \n"
    " #    \n"
    "\n",
    // 60 less-than
    "  #   \n"
    "   #  \n"
    "    # \n"
    "   #  \n"
    "  #   \n"
    "\n",
    // 61 =
    "      \n"
    " #### \n"
    "      \n"
    " #### \n"
    "      \n"
    "\n",
    // 62 greater-than
    " #    \n"
    "  #   \n"
    "   #  \n"
    "  #   \n"
    " #    \n"
    "\n",
    // 63 ?
    " ###  \n"
    "#   # \n"
    "  ##  \n"
    "      \n"
    "  #   \n"
    "\n",
    // 64 at sign
    " @@@  \n"
    "@ @@@ \n"
    "@ @@@ \n"
    "@     \n"
    " @@@@ \n"
    "\n",
    // 65 A
    "##### \n"
    "#   # \n"
    "##### \n"
    "#   # \n"
    "#   # \n"
    "\n",
    // 66 B
    "####  \n"
    "#   # \n"
    "####  \n"
    "#   # \n"
    "####  \n"
    "\n",
    // 67 C
    " #### \n"
    "#     \n"
    "#     \n"
    "#     \n"
    " #### \n"
    "\n",
    // 68 D
    "####  \n"
    "#   # \n"
    "#   # \n"
    "#   # \n"
    "####  \n"
    "\n",
    // 69 E
    "##### \n"
    "#     \n"
    "####  \n"
    "#     \n"
    "##### \n"
    "\n",
    // 70 F
    "##### \n"
    "#     \n"
    "####  \n"
    "#     \n"
    "#     \n"
    "\n",
    // 71 G
    " #### \n"
    "#     \n"
    "# ### \n"
    "#   # \n"
    " #### \n"
    "\n",
    // 72 H
    "#   # \n"
    "#   # \n"
    "##### \n"
    "#   # \n"
    "#   # \n"
    "\n",
    // 73 I
    "##### \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "##### \n"
    "\n",
    // 74 J
    "  ### \n"
    "    # \n"
    "    # \n"
    "#   # \n"
    " ###  \n"
    "\n",
    // 75 K
    "#   # \n"
    "#  #  \n"
    "###   \n"
    "#  #  \n"
    "#   # \n"
    "\n",
    // 76 L
    "#     \n"
    "#     \n"
    "#     \n"
    "#     \n"
    "##### \n"
    "\n",
    // 77 M
    "#   # \n"
    "## ## \n"
    "# # # \n"
    "#   # \n"
    "#   # \n"
    "\n",
    // 78 N
    "#   # \n"
    "##  # \n"
    "# # # \n"
    "#  ## \n"
    "#   # \n"
    "\n",
    // 79 O
    " ###  \n"
    "#   # \n"
    "#   # \n"
    "#   # \n"
    " ###  \n"
    "\n",
    // 80 P
    "####  \n"
    "#   # \n"
    "####  \n"
    "#     \n"
    "#     \n"
    "\n",
    // 81 Q
    " ###  \n"
    "#   # \n"
    "# # # \n"
    "#  ## \n"
    " #### \n"
    "\n",
    // 82 R
    "####  \n"
    "#   # \n"
    "####  \n"
    "#  #  \n"
    "#   # \n"
    "\n",
    // 83 S
    " #### \n"
    "#     \n"
    " ###  \n"
    "    # \n"
    "####  \n"
    "\n",
    // 84 T
    "##### \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "\n",
    // 85 U
    "#   # \n"
    "#   # \n"
    "#   # \n"
    "#   # \n"
    " ###  \n"
    "\n",
    // 86 V
    "#   # \n"
    "#   # \n"
    "#   # \n"
    " # #  \n"
    "  #   \n"
    "\n",
    // 87 W
    "#   # \n"
    "#   # \n"
    "# # # \n"
    "## ## \n"
    "#   # \n"
    "\n",
    // 88 X
    "#   # \n"
    " # #  \n"
    "  #   \n"
    " # #  \n"
    "#   # \n"
    "\n",
    // 89 Y
    "#   # \n"
    " # #  \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "\n",
    // 90 Z
    "##### \n"
    "   #  \n"
    "  #   \n"
    " #    \n"
    "##### \n"
    "\n",
    // 91 [
    " ###  \n"
    " #    \n"
    " #    \n"
    " #    \n"
    " ###  \n"
    "\n",
    // 92 backslash
    "#     \n"
    " #    \n"
    "  #   \n"
    "   #  \n"
    "    # \n"
    "\n",
    // 93 ]
    " ###  \n"
    "   #  \n"
    "   #  \n"
    "   #  \n"
    " ###  \n"
    "\n",
    // 94 ^
    "  #   \n"
    " # #  \n"
    "#   # \n"
    "      \n"
    "      \n"
    "\n",
    // 95 underscore
    "      \n"
    "      \n"
    "      \n"
    "      \n"
    "##### \n"
    "\n",
    // 96 grave accent
    " ##   \n"
    "  ##  \n"
    "      \n"
    "      \n"
    "      \n"
    "\n",
    // 97 a
    "      \n"
    " ###  \n"
    "#   # \n"
    "#   # \n"
    " #### \n"
    "\n",
    // 98 b
    "#     \n"
    "#     \n"
    "####  \n"
    "#   # \n"
    "####  \n"
    "\n",
    // 99 c
    "      \n"
    " #### \n"
    "#     \n"
    "#     \n"
    " #### \n"
    "\n",
    // 100 d
    "    # \n"
    "    # \n"
    " #### \n"
    "#   # \n"
    " #### \n"
    "\n",
    // 101 e
    "      \n"
    " ###  \n"
    "##### \n"
    "#     \n"
    " #### \n"
    "\n",
    // 102 f
    "   ## \n"
    "  #   \n"
    " ###  \n"
    "  #   \n"
    "  #   \n"
    "\n",
    // 103 g
    "      \n"
    "  ##  \n"
    " #  # \n"
    "  ### \n"
    "    # \n"
    " ###  \n",
    // 104 h
    "#     \n"
    "#     \n"
    "####  \n"
    "#   # \n"
    "#   # \n"
    "\n",
    // 105 i
    "  #   \n"
    "      \n"
    "  #   \n"
    "  #   \n"
    " ###  \n"
    "\n",
    // 106 j
    "    # \n"
    "      \n"
    "   ## \n"
    "    # \n"
    " #  # \n"
    "  ##  \n",
    // 107 k
    "#     \n"
    "# #   \n"
    "##    \n"
    "# #   \n"
    "#  #  \n"
    "\n",
    // 108 l
    "#     \n"
    "#     \n"
    "#     \n"
    "#     \n"
    " ###  \n"
    "\n",
    // 109 m
    "      \n"
    " # #  \n"
    "# # # \n"
    "# # # \n"
    "#   # \n"
    "\n",
    // 110 n
    "      \n"
    "# ##  \n"
    "##  # \n"
    "#   # \n"
    "#   # \n"
    "\n",
    // 111 o
    "      \n"
    " ###  \n"
    "#   # \n"
    "#   # \n"
    " ###  \n"
    "\n",
    // 112 p
    "      \n"
    "###   \n"
    "#  #  \n"
    "###   \n"
    "#     \n"
    "#     \n",
    // 113 q
    "      \n"
    " ###  \n"
    "#  #  \n"
    " ###  \n"
    "   #  \n"
    "   #  \n",
    // 114 r
    "      \n"
    "# ##  \n"
    "##  # \n"
    "#     \n"
    "#     \n"
    "\n",
    // 115 s
    "      \n"
    " ###  \n"
    "##    \n"
    "  ##  \n"
    "###   \n"
    "\n",
    // 116 t
    "  #   \n"
    "##### \n"
    "  #   \n"
    "  #   \n"
    "   ## \n"
    "\n",
    // 117 u
    "      \n"
    "#   # \n"
    "#   # \n"
    "#   # \n"
    " ###  \n"
    "\n",
    // 118 v
    "      \n"
    "#   # \n"
    "#   # \n"
    " # #  \n"
    "  #   \n"
    "\n",
    // 119 w
    "      \n"
    "#   # \n"
    "# # # \n"
    "# # # \n"
    " # #  \n"
    "\n",
    // 120 x
    "      \n"
    "#   # \n"
    " # #  \n"
    " # #  \n"
    "#   # \n"
    "\n",
    // 121 y
    "      \n"
    "#   # \n"
    " #### \n"
    "    # \n"
    " ###  \n"
    "\n",
    // 122 z
    "      \n"
    "####  \n"
    "  #   \n"
    " #    \n"
    "####  \n"
    "\n",
    // 123 {
    "  #   \n"
    " #    \n"
    "##    \n"
    " #    \n"
    "  #   \n"
    "\n",
    // 124 vertical bar
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "  #   \n"
    "\n",
    // 125 }
    "  #   \n"
    "   #  \n"
    "   ## \n"
    "   #  \n"
    "  #   \n"
    "\n",
    // 126 ~
    " # #  \n"
    "# #   \n"
    "      \n"
    "      \n"
    "      \n"
    "\n",
    // 127 delete: no glyph
    nullptr,
};

namespace {

static_assert(std::size(font_glyph_table) == font_glyph_count);
static_assert(font_glyph_table[10] == font_glyph_table[0]);

// Rows of six characters ending in a newline, the sixth a space and the other
// five space or ink; five rows and an empty line, or six rows for a descender.
consteval bool font_glyph_is_well_formed(const char* text, bool descender, char ink)
{
    const std::int32_t rows = descender ? 6 : 5;
    const std::int32_t length = font_text_length(text);
    if (length != (descender ? font_descender_length : font_ordinary_length))
        return false;
    for (std::int32_t row = 0; row < rows; ++row) {
        const char* line = text + row * (font_glyph_width + 1);
        for (std::int32_t column = 0; column < font_glyph_width - 1; ++column)
            if (line[column] != ' ' && line[column] != ink)
                return false;
        if (line[font_glyph_width - 1] != ' ' || line[font_glyph_width] != '\n')
            return false;
    }
    return descender || text[length - 1] == '\n';
}

consteval bool font_glyph_table_is_well_formed()
{
    for (std::int32_t code = 0; code < font_glyph_count - 1; ++code) {
        const char* text = font_glyph_table[code];
        const bool descender = code == 'g' || code == 'j' || code == 'p' || code == 'q';
        const char ink = code == '"' || code == '@' ? static_cast<char>(code) : '#';
        if (text == nullptr || !font_glyph_is_well_formed(text, descender, ink))
            return false;
    }
    return font_glyph_table[font_glyph_count - 1] == nullptr;
}

static_assert(font_glyph_table_is_well_formed());

// The ink cells of one glyph of font_glyph_table, read off its text once, at
// compile time, so that a glyph standing wholly on the canvas is stamped cell
// by cell without scanning its blanks.
constexpr std::int32_t font_ink_rows = 6;                  // rows of a picture, descender included
constexpr std::int32_t font_most_ink = font_ink_rows * 5;   // six rows of five picture columns

struct FontInk {
    std::int8_t count;                            // ink cells in the glyph
    std::int8_t columns;                          // columns across to the last one with ink
    char ink;                                     // the ink character
    std::int8_t row[font_most_ink];               // row of each ink cell within the glyph cell, ascending
    std::int8_t column[font_most_ink];            // column of each ink cell
    std::int8_t from_row[font_ink_rows + 1];      // from_row[k]: the first ink cell in row k or below
};

consteval FontInk font_ink_of(const char* text)
{
    FontInk ink{};
    std::int32_t row = 0;
    std::int32_t column = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\n') {
            ++row;
            column = 0;
            continue;
        }
        if (*p != ' ') {
            ink.row[ink.count] = static_cast<std::int8_t>(row);
            ink.column[ink.count] = static_cast<std::int8_t>(column);
            ink.columns = static_cast<std::int8_t>(column + 1 > ink.columns ? column + 1 : ink.columns);
            ink.ink = *p;
            ++ink.count;
        }
        ++column;
    }
    // The cells were read row by row, so each row's cells follow the last's.
    for (std::int32_t k = font_ink_rows, i = ink.count; k >= 0; --k) {
        while (i > 0 && ink.row[i - 1] >= k)
            --i;
        ink.from_row[k] = static_cast<std::int8_t>(i);
    }
    return ink;
}

struct FontInkTable {
    FontInk glyph[font_glyph_count];
};

consteval FontInkTable font_ink_table_of_glyphs()
{
    FontInkTable table{};
    for (std::int32_t code = 0; code < font_glyph_count; ++code)
        table.glyph[code] = font_ink_of(font_glyph_table[code]);
    return table;
}

constexpr FontInkTable font_ink_table = font_ink_table_of_glyphs();
static_assert(font_ink_table.glyph[int{'A'}].count == 16 && font_ink_table.glyph[int{'A'}].columns == 5);
static_assert(font_ink_table.glyph[int{'g'}].row[0] == 1 && font_ink_table.glyph[int{' '}].count == 0);
static_assert(font_ink_table.glyph[int{'g'}].from_row[0] == 0 && font_ink_table.glyph[int{'g'}].from_row[1] == 0 &&
              font_ink_table.glyph[int{'g'}].from_row[font_ink_rows] == font_ink_table.glyph[int{'g'}].count);

} // namespace

GlyphFont* font_create()
{
    GlyphFont* font = new GlyphFont{};
    font->canvas = current_canvas;
    font->glyph_width = font_glyph_width;
    font->glyph_height = font_glyph_height;
    font->glyph_count = font_glyph_count;
    font->glyphs = font_glyph_table;
    return font;
}

void font_destroy(GlyphFont* font)
{
    delete font;
}

void font_draw_glyph(GlyphFont* font, std::int32_t x, std::int32_t y, std::int32_t code)
{
    if (code < 0 || code >= font->glyph_count)
        return;
    const char* text = font->glyphs[code];
    if (text == nullptr)
        return;
    const Canvas* canvas = font->canvas;
    if (x >= canvas->width || y >= canvas->height || x < -font->glyph_width || y < -font->glyph_height)
        return;
    // A glyph of the built-in table whose ink columns lie on the canvas (as
    // those of a scroll text do) is stamped from its ink cells, cut to the
    // rows of the canvas once; a glyph cut at the left or right edge, or of
    // another table, goes through the clipped blit.
    if (font->glyphs == font_glyph_table) {
        const FontInk& ink = font_ink_table.glyph[code];
        if (x >= 0 && x <= canvas->width - ink.columns) {
            // The glyph rows on the canvas, first_row to end_row - 1, and the
            // ink cells in them.
            const std::int64_t first_row = std::min<std::int64_t>(y < 0 ? -static_cast<std::int64_t>(y) : 0,
                                                                  font_ink_rows);
            const std::int64_t end_row = std::min<std::int64_t>(static_cast<std::int64_t>(canvas->height) - y,
                                                                font_ink_rows);
            const std::int32_t first = ink.from_row[first_row];
            const std::int32_t end = ink.from_row[end_row];
            const std::int64_t width = canvas->width;
            std::int8_t* cells = font->canvas->cells.data();
            const std::int64_t corner = static_cast<std::int64_t>(y) * width + x;   // maybe above row 0
            for (std::int32_t i = first; i < end; ++i)
                cells[corner + ink.row[i] * width + ink.column[i]] = static_cast<std::int8_t>(ink.ink);
            return;
        }
    }
    canvas_draw_text_transparent(font->canvas, x, y, text);
}
