// SPDX-License-Identifier: MIT
// output_model.cpp - the modelled sound output of the music tests; see
// output_model.h.
#include "output_model.h"

#include <algorithm>

// Advances the buffer from last_us to now_us. Dry time is only the part of the gap beyond the
// queued sound, counted once playing and when now_us is past count_from_us. Example: level 3000
// and elapsed 5000 add 2000 dry and leave level 0.
void output_model_play_until(OutputModel* output, std::int64_t now_us)
{
    const std::int64_t elapsed_us = now_us - output->last_us;
    if (output->playing && elapsed_us > output->level_us && now_us > output->count_from_us)
        output->dry_us += elapsed_us - output->level_us;
    output->level_us = std::max<std::int64_t>(0, output->level_us - elapsed_us);
    output->last_us = now_us;
}

std::int64_t output_model_write(OutputModel* output, std::int64_t now_us)
{
    output_model_play_until(output, now_us);
    std::int64_t ready_us = now_us;
    // The write waits for the overflow to play out, rounded up to a multiple of grant_us. Example:
    // capacity 10000, level 8000, write 4000 at 100 gives ready 2100, or 3000 with grant 1000.
    if (output->level_us + output->write_us > output->capacity_us) {
        ready_us += output->level_us + output->write_us - output->capacity_us;
        if (output->grant_us > 0)
            ready_us = (ready_us + output->grant_us - 1) / output->grant_us * output->grant_us;
    }
    // Playing up to ready_us before adding write_us keeps level_us within capacity_us.
    output_model_play_until(output, ready_us);
    output->level_us += output->write_us;
    output->playing = true;
    if (now_us > output->count_from_us)
        output->waited_us += ready_us - now_us;
    return ready_us - now_us;
}
