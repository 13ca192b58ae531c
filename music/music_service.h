// music_service.h - the module music of vornelle: plays zaruzeduro.xm from the
// current directory through libmikmod in an endless loop while the intro runs.
//
// Use: call music_start once, as the very first action of the process; then
// call music_frame_wait once per frame in place of a sleep, after
// frame_interval_us (driver.h) has been set. The player advances and sound is
// produced only inside music_frame_wait. Failures are reported as lines on
// standard error and never stop the caller: afterwards the service only waits.
//
// Times are microseconds; those on music_clock_now_us's scale are 64-bit.
#pragma once

#include <mikmod.h>

#include <cstdint>

// Pumping (one MikMod_Update) keeps the library's output fed. While a song is
// loaded and the caller is inside music_frame_wait, pumps keep a cadence: each
// is due a spacing of music_pump_gap_min_us to music_pump_gap_max_us after the
// previous one was due, so that neither the time a pump takes nor a late
// wake-up stretches it; after a pump that waited for the output, the spacing
// counts from its end. A pump that falls due while the caller is away
// (drawing a frame) is made on its return, with at most one more at once to
// catch up. In between, the spacing follows the output (music_service.cpp).
constexpr std::int64_t music_pump_gap_min_us = 5000;
constexpr std::int64_t music_pump_gap_max_us = 23000;

// The song that has been loaded and started; null before music_start, and for
// ever after any failed load. Owned by the service: never more than one.
extern MODULE* music_module;

// How pumps are spaced; kept from call to call, adapted after every pump.
struct MusicPacing {
    std::int64_t gap_us;    // spacing of pumps, music_pump_gap_min_us to music_pump_gap_max_us
    std::int64_t due_us;    // clock time (music_clock_now_us) of the next pump; 0: at once, none made yet
    std::int64_t cost_us;   // what a pump takes without waiting for the output; -1: not known yet
    bool spun;              // the last pump that fed the output used long on the processor
};
constexpr MusicPacing music_pacing_start = {music_pump_gap_min_us, 0, -1, false};
extern MusicPacing music_pacing;

// Sets the library up (every driver and loader, software mixing, the library's
// own choice of output) and loads and starts the song with at most 4 voices.
// Reports a failed initialisation in two lines and then loads nothing; a
// failed load in one line. SIGINT and SIGTERM end the process during the
// initialisation too (sets SDL_NO_SIGNAL_HANDLERS=1 in the environment), and
// are left as it found them. Drops libasound's error lines. Once per process.
void music_start();
// Returns once frame_interval_us has passed since the call (at once, without
// pumping, for 0) and pumps the player whenever a pump is due meanwhile. A
// song that has ended is loaded afresh with at most 8 voices and started
// again, silently; a failed reload leaves the service silent.
void music_frame_wait();
// Stops and releases the song and shuts the library down.
void music_stop();
