// SPDX-License-Identifier: MIT
// driver.cpp - start-up, the setup dialogue and the frame loop.
#include "driver.h"

#include "canvas.h"
#include "scene.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

std::int32_t screen_width = 0;
std::int32_t screen_height = 0;
std::int32_t frames_per_second = 0;

namespace {

// The scene lives until the process ends and is never released; held here so
// that it stays reachable whichever way the process ends.
Scene* intro_scene = nullptr;

// The menus' lines, answer '1' first, and what answers '1' to '4' select;
// answer '5' asks for the values instead.
constexpr const char* screen_menu[] = {
    "[1] 80x25 Linux, MS-DOS\n", "[2] 80x50 little font\n", "[3] 80x24 xterm, rxvt\n",
    "[4] 40x24 low res\n",       "[5] other resolution\n",
};
constexpr std::int32_t screen_preset_widths[] = {80, 80, 80, 40};
constexpr std::int32_t screen_preset_heights[] = {25, 50, 24, 24};
constexpr const char* fps_menu[] = {
    "[1] 10 fps\n", "[2] 20 fps\n", "[3] 25 fps\n", "[4] 50 fps\n", "[5] other fps\n",
};
constexpr std::int32_t fps_presets[] = {10, 20, 25, 50};
static_assert(std::size(screen_menu) == 5 && std::size(fps_menu) == 5);
static_assert(std::size(screen_preset_widths) == 4 && std::size(screen_preset_heights) == 4 &&
              std::size(fps_presets) == 4);

constexpr char credits_line[] = "A Vornelle production: rings, logo, font and music made by the team";
constexpr std::int32_t microseconds_per_second = 1000000;

// Shows heading and the menu lines until the answer is '1' to '5'. Returns the
// index of the answer (0 to 4), or -1 when the input has ended.
std::int32_t menu_ask(std::FILE* in, std::FILE* out, const char* heading, const char* const (&lines)[5])
{
    for (;;) {
        std::fputs(heading, out);
        for (const char* line : lines)
            std::fputs(line, out);
        const int answer = read_menu_choice(in, out);
        if (answer == EOF)
            return -1;
        if (answer >= '1' && answer <= '5')
            return answer - '1';
    }
}

// errno of the read that failed on the dialogue's input; 0 while none has.
int dialogue_read_error = 0;
// A prompt is the last thing the dialogue wrote: its line is still open.
bool dialogue_prompt_open = false;

// The next byte of in (0-255), or EOF at its end or when a read fails (the
// reason kept in dialogue_read_error). An input left non-blocking by another
// program is waited for as a blocking one would be: no answer yet is not the
// end of the answers.
int dialogue_getc(std::FILE* in)
{
    for (;;) {
        const int c = std::fgetc(in);
        if (c != EOF || !std::ferror(in))
            return c;
        const int error = errno;
        const int file = fileno(in);
        if (error == EINTR || ((error == EAGAIN || error == EWOULDBLOCK) && file >= 0)) {
            std::clearerr(in);
            pollfd readable = {file, POLLIN, 0};
            if (error != EINTR && poll(&readable, 1, -1) < 0 && errno != EINTR) {
                dialogue_read_error = errno;
                return EOF;
            }
            continue;
        }
        dialogue_read_error = error;
        return EOF;
    }
}

// Descriptors 0 to 2 that the process was started without are held on
// /dev/null, opened for reading only, so that no file that a library opens
// later (a sound server's socket, a pipe) becomes standard input or output.
// A held standard input reads as its end; writes to a held standard output or
// error fail as they would on a closed descriptor.
void intro_hold_standard_files()
{
    for (int file = 0; file <= 2; ++file) {
        if (fcntl(file, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one: those below it are open.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != file) {
            dup2(held, file);
            close(held);
        }
    }
}

// The dialogue's standard output: writes reach descriptor 1 through
// canvas_write_file, so that a non-blocking output that is full is waited
// for, as the frames wait, and no menu or prompt is lost. A short count
// marks the stream's error.
ssize_t dialogue_write(void* cookie, const char* data, std::size_t size)
{
    return static_cast<ssize_t>(canvas_write_file(*static_cast<const int*>(cookie), data, size));
}

} // namespace

int read_menu_choice(std::FILE* in, std::FILE* out)
{
    std::fputs("?", out);
    dialogue_prompt_open = true;
    std::fflush(out);
    const int first = dialogue_getc(in);
    if (first == EOF || first == '\n')
        return first;
    for (int c = dialogue_getc(in); c != '\n' && c != EOF; c = dialogue_getc(in)) {
    }
    return first;
}

std::int32_t read_positive_number(std::FILE* in, std::FILE* out, const char* prompt, const char* complaint,
                                  std::int32_t most)
{
    for (;;) {
        std::fputs(prompt, out);
        dialogue_prompt_open = true;
        std::fflush(out);
        // Digits beyond the largest int32 keep the value just above it, so
        // that it is refused like 0 without ever overflowing.
        constexpr std::int64_t beyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        std::int64_t value = 0;
        int c = dialogue_getc(in);
        if (c == EOF)
            return -1;   // nothing typed: no answer to complain about
        for (; c >= '0' && c <= '9'; c = dialogue_getc(in))
            value = std::min(value * 10 + (c - '0'), beyond);
        while (c != '\n' && c != EOF)
            c = dialogue_getc(in);
        if (value > 0 && value <= most)
            return static_cast<std::int32_t>(value);
        std::fputs(complaint, out);
        dialogue_prompt_open = false;
        if (c == EOF)
            return -1;
    }
}

bool intro_setup_dialogue(std::FILE* in, std::FILE* out, const IntroVariant* variant)
{
    std::fprintf(out, "%sVornelle Intro.\n%s\x1b[0m\n\n", variant->title_colour, credits_line);
    std::fputs("\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n", out);

    const std::int32_t screen = menu_ask(in, out, "\nSelect your screen:\n", screen_menu);
    if (screen < 0)
        return false;
    if (screen < 4) {
        screen_width = screen_preset_widths[screen];
        screen_height = screen_preset_heights[screen];
    } else {
        screen_width = read_positive_number(in, out, "Width (columns) ?", "Wrong width.\n");
        if (screen_width < 0)
            return false;
        // A height whose cell count would not fit 32 bits is refused like 0.
        screen_height = read_positive_number(in, out, "Height (lines) ?", "Wrong height.\n",
                                             std::numeric_limits<std::int32_t>::max() / screen_width);
        if (screen_height < 0)
            return false;
    }

    const std::int32_t rate = menu_ask(in, out, "Select frames per second:\n", fps_menu);
    if (rate < 0)
        return false;
    frames_per_second = rate < 4 ? fps_presets[rate]
                                 : read_positive_number(in, out, "Frames per second (fps) ?", "Wrong fps.\n");
    if (frames_per_second < 0)
        return false;
    frame_interval_us = microseconds_per_second / frames_per_second;
    return true;
}

namespace {

// Runs the setup dialogue on stdin and standard output with variant's banner.
// Returns 0 when both questions are answered, else the exit status 1 after one
// line on stderr telling why the input ended or failed.
int intro_dialogue(const IntroVariant* variant)
{
    int dialogue_file = STDOUT_FILENO;
    std::FILE* dialogue_out = fopencookie(&dialogue_file, "w", {nullptr, dialogue_write, nullptr, nullptr});
    if (dialogue_out == nullptr)
        dialogue_out = stdout;
    const bool complete = intro_setup_dialogue(stdin, dialogue_out, variant);
    // A prompt's line is ended, so that the reason stands on a line of its own.
    if (!complete && dialogue_prompt_open)
        std::fputc('\n', dialogue_out);
    if (dialogue_out != stdout)
        std::fclose(dialogue_out);
    std::fflush(stdout);
    if (complete)
        return 0;
    if (dialogue_read_error != 0)
        std::fprintf(stderr, "Cannot read standard input: %s\n", std::strerror(dialogue_read_error));
    else
        std::fputs("Standard input ended before the setup was complete.\n", stderr);
    return 1;
}

// Draws, shows, advances and waits for ever. Nothing here allocates: every
// frame reuses the canvas, its frame buffer and the scene. Returns only when
// standard output fails to take a frame, with the exit status 3 after one
// line on stderr.
int intro_frame_loop(const IntroVariant* variant, Canvas* canvas, Scene* scene)
{
    for (;;) {
        canvas_fill(canvas, ' ');
        scene_draw(scene);
        errno = 0;
        canvas_show(canvas, stdout);
        // Nobody can see the frames any more (standard output closed, full
        // or broken without a signal): stop rather than run on for ever.
        if (std::ferror(stdout)) {
            const int error = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "Cannot write the frames: %s\n", std::strerror(error));
            return 3;
        }
        if (variant->wait_after_advance) {
            scene_advance(scene);
            variant->wait();
        } else {
            variant->wait();
            scene_advance(scene);
        }
    }
}

} // namespace

int intro_main(const IntroVariant* variant)
{
    intro_hold_standard_files();
    if (variant->start)
        variant->start();
    // Read before the banner, so that a logo that cannot be read is told
    // where the user looks first, beside the music's start-up lines.
    std::vector<char> logo_text = scene_read_logo();

    if (const int status = intro_dialogue(variant); status != 0)
        return status;
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The canvas and the scene must fit the memory the process may have; the
    // scene's ring images give way to tracing when they do not.
    Canvas* canvas = nullptr;
    try {
        canvas = canvas_create();
        if (canvas_resize(canvas, screen_width, screen_height))
            intro_scene = scene_build_with_logo(canvas, std::move(logo_text));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {   // more than a vector can hold on this target
    }
    if (intro_scene == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot allocate a screen of %d x %d characters.\n", screen_width, screen_height);
        return 2;
    }
    return intro_frame_loop(variant, canvas, intro_scene);
}
