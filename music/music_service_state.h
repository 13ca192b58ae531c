// SPDX-License-Identifier: MIT
// music_service_state.h - what the music service keeps between its calls:
// the song it plays and when the player is pumped next. Inside the service
// and its tests only; callers use music_service.h.
#pragma once

#include "music_pacing.h"

#include <mikmod.h>

#include <cstdint>

// The song that has been loaded and started; null before music_start, while
// the output is lost, and for ever after any failed load. Owned by the
// service: never more than one.
extern MODULE* music_module;

// How pumps are spaced; kept from call to call, adapted after every pump.
extern MusicPacing music_pacing;

// Clock time (music_clock_now_us) at which the next pump is due; the first
// is due once the output has settled after it opened.
extern std::int64_t music_pump_due_us;

// Sound the output holds by the service's count: what the pumps wrote (the
// song clock's advance) less the clock time since, never below 0. A real
// output plays no faster than the clock, so it holds at least this much; an
// output that drops what it is given (libmikmod's PulseAudio driver after its
// server went away) lets it grow without bound.
extern std::int64_t music_output_level_us;
// Clock time up to which music_output_level_us has been drained; 0: no pump
// since the output was opened.
extern std::int64_t music_output_level_at_us;
// music_output_level_us right after the last pump that waited for the output
// (which was full then); -1: none since the output was opened or since the
// count ran down to 0.
extern std::int64_t music_output_full_level_us;
// The largest music_output_level_us seen at a pump that waited since the
// output was opened: how much it holds, by the service's count; 0: none.
extern std::int64_t music_output_capacity_us;

// Clock time at which the next attempt to open the lost output is due; 0: the
// output is not lost (playing, silent, or never opened).
extern std::int64_t music_output_retry_us;
