// SPDX-License-Identifier: MIT
// fuzz_dialogue.cpp - libFuzzer target: arbitrary bytes as the standard input
// of the setup dialogue.
//
// The bytes are read by intro_setup_dialogue through a memory stream, exactly
// as the programs read standard input. Besides crashes, hangs and undefined
// behaviour (the sanitizers), every run is checked against a model of the
// dialogue written from its contract:
//   - a completed dialogue has width, height and rate above 0, a cell count
//     that fits 32 bits, frame_interval_us == 1000000 / rate, and the same
//     settings, output and number of bytes consumed as the model;
//   - an unfinished one happens only when the model also runs out of input,
//     after all of it has been read, with the model's output up to the read
//     that met the end.
#include "driver.h"
#include "frame_rate.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

const IntroVariant green = {"\x1b[32m", nullptr, nullptr, false};
const IntroVariant cyan = {"\x1b[36m", nullptr, nullptr, true};

const char screen_menu[] =
    "\nSelect your screen:\n[1] 80x25 Linux, MS-DOS\n[2] 80x50 little font\n[3] 80x24 xterm, rxvt\n"
    "[4] 40x24 low res\n[5] other resolution\n";
const char fps_menu[] = "Select frames per second:\n[1] 10 fps\n[2] 20 fps\n[3] 25 fps\n[4] 50 fps\n[5] other fps\n";
const char width_prompt[] = "Width (columns) ?";
const char height_prompt[] = "Height (lines) ?";
const char fps_prompt[] = "Frames per second (fps) ?";
const char ctrl_c_line[] = "\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "dialogue invariant broken: %s\n", what);
    std::abort();
}

// The dialogue as its contract tells it, over the input as a list of lines.
// `ended` is set when a read meets the end of the input; `out` then holds what
// the dialogue writes up to that read.
class DialogueModel {
public:
    DialogueModel(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool run()
    {
        const int screen = menu(screen_menu);
        if (screen < 0)
            return false;
        static const std::int32_t preset_sizes[4][2] = {{80, 25}, {80, 50}, {80, 24}, {40, 24}};
        if (screen < 4) {
            width = preset_sizes[screen][0];
            height = preset_sizes[screen][1];
        } else {
            width = number(width_prompt, "Wrong width.\n");
            if (width < 0)
                return false;
            // A height that makes more cells than 32 bits count is refused.
            height = number(height_prompt, "Wrong height.\n", int32_max / width);
            if (height < 0)
                return false;
        }
        static const std::int32_t preset_rates[4] = {10, 20, 25, 50};
        const int rate = menu(fps_menu);
        if (rate < 0)
            return false;
        fps = rate < 4 ? preset_rates[rate] : number(fps_prompt, "Wrong fps.\n");
        return fps > 0;
    }

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps = 0;
    std::string out;
    std::size_t consumed = 0;

private:
    // The next line: its bytes without the newline, and whether one ended it.
    bool next_line(std::string* line, bool* had_newline)
    {
        if (consumed >= size_)
            return false;
        const void* newline = std::memchr(data_ + consumed, '\n', size_ - consumed);
        const std::size_t end = newline ? static_cast<const std::uint8_t*>(newline) - data_ : size_;
        line->assign(reinterpret_cast<const char*>(data_ + consumed), end - consumed);
        *had_newline = newline != nullptr;
        consumed = newline ? end + 1 : end;
        return true;
    }

    // Index 0-4 of the answer '1'-'5'; -1 when the input ends first.
    int menu(const char* heading)
    {
        for (;;) {
            out += heading;
            out += "?";
            std::string line;
            bool had_newline = false;
            if (!next_line(&line, &had_newline))
                return -1;
            if (!line.empty() && line[0] >= '1' && line[0] <= '5')
                return line[0] - '1';
        }
    }

    // A line worth 1 to most by its leading digits; -1 when the input ends
    // before one. A last line without a newline counts.
    std::int32_t number(const char* prompt, const char* complaint, std::int64_t most = int32_max)
    {
        for (;;) {
            out += prompt;
            std::string line;
            bool had_newline = false;
            if (!next_line(&line, &had_newline))
                return -1;
            std::int64_t value = 0;
            for (char c : line) {
                if (c < '0' || c > '9')
                    break;
                value = value * 10 + (c - '0');
                if (value > int32_max) {
                    value = 0;   // too large: refused like 0
                    break;
                }
            }
            if (value > 0 && value <= most)
                return static_cast<std::int32_t>(value);
            if (!had_newline)
                return -1;
            out += complaint;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

// Whether rest is made of nothing but complaints and the prompts that may
// follow a read which met the end of the input.
bool only_complaints_and_prompts(std::string rest)
{
    static const char* const pieces[] = {"Wrong width.\n", "Wrong height.\n", "Wrong fps.\n",
                                         width_prompt,     height_prompt,     fps_prompt};
    while (!rest.empty()) {
        bool matched = false;
        for (const char* piece : pieces) {
            const std::size_t n = std::strlen(piece);
            if (rest.compare(0, n, piece) == 0) {
                rest.erase(0, n);
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const IntroVariant* variant = size % 2 ? &cyan : &green;
    screen_width = screen_height = frames_per_second = frame_interval_us = -7;

    // fmemopen refuses a buffer of size 0; /dev/null is the same empty input.
    std::FILE* in = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    if (!in || !out)
        fail("cannot open the memory streams");

    const bool complete = intro_setup_dialogue(in, out, variant);
    const long consumed = std::ftell(in);
    std::fclose(in);
    std::fclose(out);
    const std::string output(written, written_size);
    std::free(written);

    // The banner: title colour, title, one line of credits, then the hint.
    const std::string title = std::string(variant->title_colour) + "Vornelle Intro.\n";
    if (output.compare(0, title.size(), title) != 0)
        fail("banner does not open with the title");
    const std::size_t hint = output.find(ctrl_c_line);
    if (hint == std::string::npos)
        fail("no Ctrl-c line");
    const std::string reset = "\x1b[0m\n\n";
    if (hint < title.size() + reset.size() || output.compare(hint - reset.size(), reset.size(), reset) != 0 ||
        output.substr(title.size(), hint - reset.size() - title.size()).find('\n') != std::string::npos)
        fail("credits are not one line followed by the colour reset");
    const std::string dialogue = output.substr(hint + std::strlen(ctrl_c_line));

    DialogueModel model(data, size);
    const bool model_complete = model.run();
    if (complete != model_complete)
        fail(complete ? "completed where the input should have run out" : "gave up on a complete input");

    if (complete) {
        if (screen_width <= 0 || screen_height <= 0 || frames_per_second <= 0)
            fail("a setting is not above 0");
        if (static_cast<std::int64_t>(screen_width) * screen_height > int32_max)
            fail("cell count does not fit 32 bits");
        if (frame_interval_us != 1000000 / frames_per_second)
            fail("frame interval is not 1000000 / rate");
        if (screen_width != model.width || screen_height != model.height || frames_per_second != model.fps)
            fail("settings differ from the model");
        if (dialogue != model.out)
            fail("dialogue text differs from the model");
        if (consumed < 0 || static_cast<std::size_t>(consumed) != model.consumed)
            fail("read a different number of bytes than the model");
    } else {
        if (consumed < 0 || static_cast<std::size_t>(consumed) != size)
            fail("gave up before reading the whole input");
        if (dialogue.compare(0, model.out.size(), model.out) != 0 ||
            !only_complaints_and_prompts(dialogue.substr(model.out.size())))
            fail("dialogue text before the end of input differs from the model");
    }
    return 0;
}
