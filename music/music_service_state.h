// SPDX-License-Identifier: MIT
// music_service_state.h - what the music service keeps between its calls:
// the song it plays and when the player is pumped next. Inside the service
// and its tests only; callers use music_service.h.
#pragma once

#include "music_pacing.h"

#include <mikmod.h>

#include <cstdint>

// The song that has been loaded and started; null before music_start, and for
// ever after any failed load. Owned by the service: never more than one.
extern MODULE* music_module;

// How pumps are spaced; kept from call to call, adapted after every pump.
extern MusicPacing music_pacing;

// Clock time (music_clock_now_us) at which the next pump is due; 0: at once,
// no pump made yet.
extern std::int64_t music_pump_due_us;
