// SPDX-License-Identifier: MIT
// driver.h - the entry point both programs share: greeting, setup dialogue,
// canvas and scene, and the endless frame loop.
//
// A program supplies an IntroVariant (its title colour, what it does before
// any output and how it waits between frames) and calls intro_main from main.
// The dialogue's pieces take their streams as arguments so that they can run
// against in-memory input and output; the program passes stdin and stdout.
#pragma once

#include "frame_rate.h"

#include <cstdint>
#include <cstdio>

// Settings chosen in the setup dialogue; written once during start-up, with
// frame_interval_us (frame_rate.h).
extern std::int32_t screen_width;        // canvas columns, above 0
extern std::int32_t screen_height;       // canvas rows, above 0
extern std::int32_t frames_per_second;   // frame rate, above 0

// The points in which the two programs differ, fixed by each program's main file.
struct IntroVariant {
    const char* title_colour;   // escape sequence that opens the banner: "\x1b[36m" or "\x1b[32m"
    void (*start)();            // runs first after the standard descriptors are held, before any output; null: none
    void (*wait)();             // the wait between frames
    // true: show, advance, wait (vornelle: the next frame follows the wait's last pump of the player at once);
    // false: show, wait, advance (vornelle-silent). The frames are the same either way.
    bool wait_after_advance;
};

// Writes "?" and returns the first character of the next input line (0-255),
// dropping the rest of the line, or EOF when the input has ended or cannot be
// read. An input left non-blocking is waited for; it has not ended.
int read_menu_choice(std::FILE* in, std::FILE* out);
// Asks with prompt until a line begins with digits worth 1 to most and returns
// that value; complains with complaint after every other line. Returns -1 when
// the input ends before such a line; a last line without a newline still counts.
std::int32_t read_positive_number(std::FILE* in, std::FILE* out, const char* prompt, const char* complaint,
                                  std::int32_t most = INT32_MAX);
// The banner, the screen menu and the frame-rate menu; sets the four settings.
// Returns false, with the settings partly set, when the input ends first.
bool intro_setup_dialogue(std::FILE* in, std::FILE* out, const IntroVariant* variant);
// Runs the whole intro on stdin and stdout, after holding on /dev/null any of
// descriptors 0 to 2 that the process was started without (a held standard
// input reads as its end). Returns only on failure, with the process's exit
// status, after one line on stderr: 1 when the input ended or could not be
// read during the dialogue, 2 when the canvas or the scene cannot be
// allocated, 3 when standard output fails to take a frame. The dialogue's
// output waits, as the frames' does, while a non-blocking standard output is
// full.
int intro_main(const IntroVariant* variant);
