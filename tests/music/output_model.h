// SPDX-License-Identifier: MIT
// output_model.h - a sound output that plays in real time from a buffer, for
// the tests of the pacing and of the music service: each write puts one
// pump's sound into it and waits while it has no room, as libmikmod's
// blocking PulseAudio and spinning ALSA writes do.
//
// Times are microseconds on the caller's clock.
#pragma once

#include <cstdint>

struct OutputModel {
    std::int64_t capacity_us;   // sound the buffer holds
    std::int64_t write_us;      // sound one write puts in
    std::int64_t grant_us;      // room is seen only at multiples of this on the clock (0: at once)
    std::int64_t count_from_us = 0;   // dry_us and waited_us count from this clock time on
    std::int64_t level_us = 0;        // sound queued at last_us
    std::int64_t last_us = 0;         // clock time up to which the output has played
    bool playing = false;             // from the first write on
    std::int64_t dry_us = 0;          // time with nothing to play, once playing
    std::int64_t waited_us = 0;       // time the writes spent waiting
};

// Plays the buffer up to now_us, counting the time it runs dry.
void output_model_play_until(OutputModel* output, std::int64_t now_us);
// One write at now_us: waits until the buffer has room, then fills it;
// returns how long it waited.
std::int64_t output_model_write(OutputModel* output, std::int64_t now_us);
