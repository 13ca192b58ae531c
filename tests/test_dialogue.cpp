// SPDX-License-Identifier: MIT
// The setup dialogue against in-memory input and output: menus, typed
// numbers, complaints and the end of input at every point.
#include "driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const IntroVariant green = {"\x1b[32m", nullptr, nullptr, false};

const std::string screen_menu =
    "\nSelect your screen:\n[1] 80x25 Linux, MS-DOS\n[2] 80x50 little font\n[3] 80x24 xterm, rxvt\n"
    "[4] 40x24 low res\n[5] other resolution\n?";
const std::string fps_menu = "Select frames per second:\n[1] 10 fps\n[2] 20 fps\n[3] 25 fps\n[4] 50 fps\n[5] other fps\n?";

struct DialogueRun {
    bool complete;
    std::string output;      // everything written after the banner and the Ctrl-c line
    std::string banner;      // the first two pieces
};

DialogueRun run_dialogue(const std::string& input)
{
    screen_width = screen_height = frames_per_second = frame_interval_us = -7;
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    if (input.empty())
        in = std::fopen("/dev/null", "r");
    DialogueRun run{};
    std::string all = capture_stream([&](std::FILE* out) { run.complete = intro_setup_dialogue(in, out, &green); });
    std::fclose(in);
    const std::string ctrl_c = "\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n";
    const std::size_t end = all.find(ctrl_c);
    EXPECT_NE(end, std::string::npos);
    run.banner = all.substr(0, end + ctrl_c.size());
    run.output = all.substr(end + ctrl_c.size());
    return run;
}

} // namespace

TEST(Dialogue, BannerIsGreenTitleCreditsAndRedHint)
{
    const DialogueRun run = run_dialogue("1\n1\n");
    const std::string title = "\x1b[32mVornelle Intro.\n";
    ASSERT_EQ(run.banner.rfind(title, 0), 0u);
    const std::string tail = "\x1b[0m\n\n\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n";
    ASSERT_GE(run.banner.size(), tail.size());
    EXPECT_EQ(run.banner.substr(run.banner.size() - tail.size()), tail);
    // One credits line between the title and the reset, without a newline of its own.
    const std::string credits = run.banner.substr(title.size(), run.banner.size() - tail.size() - title.size());
    EXPECT_FALSE(credits.empty());
    EXPECT_EQ(credits.find('\n'), std::string::npos);

    const IntroVariant cyan = {"\x1b[36m", nullptr, nullptr, true};
    std::FILE* in = fmemopen(const_cast<char*>("1\n1\n"), 4, "r");
    const std::string out = capture_stream([&](std::FILE* o) { intro_setup_dialogue(in, o, &cyan); });
    std::fclose(in);
    EXPECT_EQ(out.rfind("\x1b[36mVornelle Intro.\n", 0), 0u);
}

TEST(Dialogue, AnswersChooseScreenAndRate)
{
    struct Case {
        const char* input;
        std::int32_t width, height, fps, interval;
        std::string output;
    } cases[] = {
        {"1\n1\n", 80, 25, 10, 100000, screen_menu + fps_menu},
        {"12\n2\n", 80, 25, 20, 50000, screen_menu + fps_menu},
        {"1abc\n3\n", 80, 25, 25, 40000, screen_menu + fps_menu},
        {"2\n4\n", 80, 50, 50, 20000, screen_menu + fps_menu},
        {"3\n4\n", 80, 24, 50, 20000, screen_menu + fps_menu},
        {"4\n4\n", 40, 24, 50, 20000, screen_menu + fps_menu},
        // The whole menu again, heading and its empty line included, with no complaint.
        {" 1\n0\n6\n\n1\n1\n", 80, 25, 10, 100000, screen_menu + screen_menu + screen_menu + screen_menu +
                                                        screen_menu + fps_menu},
        {"1\n9\n\nx\n1\n", 80, 25, 10, 100000, screen_menu + fps_menu + fps_menu + fps_menu + fps_menu},
        // Typed sizes: whatever follows the digits is ignored.
        {"5\n120x\n40\n1\n", 120, 40, 10, 100000,
         screen_menu + "Width (columns) ?Height (lines) ?" + fps_menu},
        {"5\nabc\n0\n-5\n 80\n80\n25\n1\n", 80, 25, 10, 100000,
         screen_menu + "Width (columns) ?Wrong width.\nWidth (columns) ?Wrong width.\nWidth (columns) ?"
                       "Wrong width.\nWidth (columns) ?Wrong width.\nWidth (columns) ?Height (lines) ?" + fps_menu},
        {"5\n80\n\n00\n+3\n25\n1\n", 80, 25, 10, 100000,
         screen_menu + "Width (columns) ?Height (lines) ?Wrong height.\nHeight (lines) ?Wrong height.\n"
                       "Height (lines) ?Wrong height.\nHeight (lines) ?" + fps_menu},
        // Typed rates.
        {"1\n5\n1\n", 80, 25, 1, 1000000, screen_menu + fps_menu + "Frames per second (fps) ?"},
        {"1\n5\n3\n", 80, 25, 3, 333333, screen_menu + fps_menu + "Frames per second (fps) ?"},
        {"1\n5\n1000000\n", 80, 25, 1000000, 1, screen_menu + fps_menu + "Frames per second (fps) ?"},
        {"1\n5\n1000001\n", 80, 25, 1000001, 0, screen_menu + fps_menu + "Frames per second (fps) ?"},
        {"1\n5\n0\n2147483647\n", 80, 25, 2147483647, 0,
         screen_menu + fps_menu + "Frames per second (fps) ?Wrong fps.\nFrames per second (fps) ?"},
        // Numbers beyond 32 bits are refused like 0.
        {"1\n5\n2147483648\n99999999999999999999999\n7\n", 80, 25, 7, 142857,
         screen_menu + fps_menu + "Frames per second (fps) ?Wrong fps.\nFrames per second (fps) ?Wrong fps.\n"
                                  "Frames per second (fps) ?"},
        // A height whose cell count does not fit 32 bits is refused; the width stays.
        {"5\n65536\n32768\n32767\n1\n", 65536, 32767, 10, 100000,
         screen_menu + "Width (columns) ?Height (lines) ?Wrong height.\nHeight (lines) ?" + fps_menu},
        {"5\n2147483647\n2\n1\n1\n", 2147483647, 1, 10, 100000,
         screen_menu + "Width (columns) ?Height (lines) ?Wrong height.\nHeight (lines) ?" + fps_menu},
        // A last answer without a newline still counts.
        {"1\n5\n25", 80, 25, 25, 40000, screen_menu + fps_menu + "Frames per second (fps) ?"},
        {"1\n2", 80, 25, 20, 50000, screen_menu + fps_menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        const DialogueRun run = run_dialogue(c.input);
        EXPECT_TRUE(run.complete);
        EXPECT_EQ(screen_width, c.width);
        EXPECT_EQ(screen_height, c.height);
        EXPECT_EQ(frames_per_second, c.fps);
        EXPECT_EQ(frame_interval_us, c.interval);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(Dialogue, EndOfInputAtEveryPointStopsTheDialogue)
{
    const char* inputs[] = {
        "",                   // before the screen menu's answer
        "7\n",                // after a wrong screen answer
        "5\n",                // before the width
        "5\nabc\n",           // after a wrong width
        "5\n80\n",            // before the height
        "5\n80\n0",           // a wrong height without a newline
        "1\n",                // before the frame-rate answer
        "1\n\n",              // after an empty frame-rate answer
        "1\n5\n",             // before the typed rate
        "1\n5\nfast\n",       // after a wrong rate
        "1\n5\n99999999999",  // a rate too large, then the end
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        EXPECT_FALSE(run_dialogue(input).complete);
    }
}

TEST(Dialogue, EndOfInputIsNoAnswerButAWrongLastLineIsStillRefused)
{
    const DialogueRun silent_end = run_dialogue("5\n");
    EXPECT_EQ(silent_end.output, screen_menu + "Width (columns) ?");
    const DialogueRun wrong_end = run_dialogue("5\nabc");
    EXPECT_EQ(wrong_end.output, screen_menu + "Width (columns) ?Wrong width.\n");
    EXPECT_FALSE(silent_end.complete || wrong_end.complete);
}

TEST(Dialogue, MenuChoiceReadsOneLineAndReturnsItsFirstCharacter)
{
    const char input[] = "42\n\nx";
    std::FILE* in = fmemopen(const_cast<char*>(input), sizeof input - 1, "r");
    int answers[4] = {};
    const std::string out = capture_stream([&](std::FILE* o) {
        for (int& a : answers)
            a = read_menu_choice(in, o);
    });
    std::fclose(in);
    EXPECT_EQ(answers[0], '4');
    EXPECT_EQ(answers[1], '\n');
    EXPECT_EQ(answers[2], 'x');
    EXPECT_EQ(answers[3], EOF);
    EXPECT_EQ(out, "????");
}
