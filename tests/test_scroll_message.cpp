// SPDX-License-Identifier: MIT
// The scroll message as a viewer reads it on the wave: capitals in glyphs
// that ink with the scroller's own ink, short enough to come round again well
// within two minutes at 25 frames per second, and the credits (the name, who
// made the code, the logo and the music, and the song's title as the module
// file carries it) early enough to be read before the first loop is half over.
#include "glyph_font.h"
#include "scene.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t blanks_before = 40;
constexpr std::size_t blanks_after = 28;

// The message between its leading and trailing blanks.
std::string message_proper()
{
    const std::string message = scroll_message;
    if (message.size() < blanks_before + blanks_after)
        return "";
    return message.substr(blanks_before, message.size() - blanks_before - blanks_after);
}

// The codes whose glyph inks with the code's own character rather than with
// the ink of the font's letters: on the wave they would read as another ink.
std::set<char> glyphs_inked_with_their_own_character()
{
    const char* const letter = font_glyph_table[static_cast<unsigned char>('A')];
    const char ink = letter[std::string(letter).find_first_not_of(" \n")];
    std::set<char> own;
    for (std::int32_t code = 0; code < font_glyph_count; ++code) {
        const char* glyph = font_glyph_table[code];
        for (const char* p = glyph; p != nullptr && *p != '\0'; ++p)
            if (*p == code && *p != ' ' && *p != '\n' && *p != ink)
                own.insert(*p);
    }
    return own;
}

// The song's title in an XM module: 20 bytes after the 17-byte signature,
// padded with NULs or blanks.
std::string module_title(const std::string& path)
{
    const std::vector<char> bytes = file_read_all(path.c_str(), nullptr);
    const std::string header(bytes.begin(), bytes.end());
    if (header.size() < 37 || header.compare(0, 17, "Extended Module: ") != 0)
        return "";
    std::string title = header.substr(17, 20);
    title = title.substr(0, title.find('\0'));
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

TEST(ScrollMessage, IsInCapitalsAndNoGlyphInksWithItsOwnCharacter)
{
    const std::string proper = message_proper();
    ASSERT_FALSE(proper.empty());
    const std::set<char> own = glyphs_inked_with_their_own_character();
    ASSERT_EQ(own, (std::set<char>{'"', '@'}));
    for (std::size_t i = 0; i < proper.size(); ++i) {
        EXPECT_FALSE(proper[i] >= 'a' && proper[i] <= 'z') << "lower case '" << proper[i] << "' at " << i;
        EXPECT_EQ(own.count(proper[i]), 0u) << "'" << proper[i] << "' at " << i;
    }
}

TEST(ScrollMessage, ComesRoundInUnderTwoMinutesAt25FramesPerSecond)
{
    // Each character passes in one glyph width of frames, one column a frame.
    const std::string proper = message_proper();
    const std::size_t frames = std::string(scroll_message).size() * font_glyph_width;
    std::printf("message proper %zu characters, a loop of %zu frames, %.1f s at 25 fps\n", proper.size(), frames,
                frames / 25.0);
    EXPECT_LE(proper.size(), 400u);
    EXPECT_LT(frames, 120u * 25u);
}

TEST(ScrollMessage, TheCreditsStandInItsFirst120Characters)
{
    const std::string title = module_title(std::string(VORNELLE_SOURCE_DIR) + "/data/zaruzeduro.xm");
    ASSERT_FALSE(title.empty()) << "the module names no song";
    const std::string opening = message_proper().substr(0, 120);
    for (const std::string& credit : {std::string("VORNELLE"), std::string("CODE"), std::string("LOGO"),
                                      std::string("MUSIC"), std::string("BY THE VORNELLE TEAM"), upper(title)})
        EXPECT_NE(opening.find(credit), std::string::npos) << "\"" << credit << "\" is not in \"" << opening << "\"";
}
