// SPDX-License-Identifier: MIT
// music_service_state.h - what the music service keeps between its calls: one
// record with an explicit state. Inside the service and its tests only;
// callers use music_service.h.
//
// States and what each event does in it (the transitions live in
// music_service_enter and its callers in music_service.cpp):
//
// | state    | library | song    | event                         | next state                               |
// |----------|---------|---------|-------------------------------|------------------------------------------|
// | off      | down    | none    | music_start: init and load    | settling                                 |
// |          |         |         | music_start: init fails       | silent (two lines on stderr)             |
// |          |         |         | music_start: load fails       | silent (one line on stderr)              |
// |          |         |         | music_start again (any state) | unchanged: refused, the library untouched|
// | settling | up      | started | first pump due                | playing (the pump as in playing)         |
// |          |         |         | the output's connection to    | settling, its first pump due at once     |
// |          |         |         |   its server closed           |   (the pumps then tell whether it is     |
// |          |         |         |                               |   lost)                                  |
// | playing  | up      | started | pump due, song active         | playing (one MikMod_Update)              |
// |          |         |         | pump due, song ended          | playing (reloaded, 8 voices)             |
// |          |         |         | pump due, song ended, reload  | silent                                   |
// |          |         |         |   fails                       |                                          |
// |          |         |         | the output's connection closed| playing, the next pump due at once (the  |
// |          |         |         |                               |   pumps tell whether it is lost)         |
// |          |         |         | pump shows the output lost    | lost (first attempt due at once, or half |
// |          |         |         |                               |   a second after the last open)          |
// | lost     | down    | none    | attempt due, init fails       | lost (next attempt a spacing later)      |
// |          |         |         | attempt due, init succeeds    | opening (the song loaded in a later wait)|
// | opening  | up      | none    | load due, load succeeds       | settling                                 |
// |          |         |         | load due, load fails          | silent                                   |
// |          |         |         | the output's connection closed| opening (the settle that follows is whole)|
// | silent   | down    | none    | frame wait                    | silent (sleeps only)                     |
// | any      |         |         | music_stop                    | off                                      |
//
// The library column is what the state implies (music_service_library_up);
// the record keeps no flag of its own for it. The song column holds of
// music_service.module: music_service_consistent checks both against what the
// state says. Going silent and going off are one action: stop and free the
// song if there is one, shut the library down if the state says it is up.
// MikMod_Exit is called only then (after a MikMod_Init that succeeded),
// since the real library crashes on an exit that follows no initialisation.
#pragma once

#include "music_output_watch.h"
#include "music_pacing.h"

#include <mikmod.h>

#include <cstdint>

enum MusicState : std::int32_t {
    music_state_off,        // before music_start, after music_stop
    music_state_settling,   // the output just opened: the song is started, its first pump waits until due_us
    music_state_playing,    // the song is pumped whenever a pump is due
    music_state_lost,       // the output dropped the sound: the library is down, an attempt to open it is due at due_us
    music_state_opening,    // the output opened again: the library is up, the song is loaded at the next wait's start
    music_state_silent,     // for good: a failed initialisation or load; the frame waits only sleep
};

// The service's count of the sound the output holds. A real output plays no
// faster than the clock, so it holds at least level_us; an output that drops
// what it is given (libmikmod's PulseAudio driver after its server went away)
// lets the count grow without bound.
// Every field that may have no value yet holds music_output_none then.
constexpr std::int64_t music_output_none = -1;

struct MusicOutputCount {
    std::int64_t level_us;        // what the pumps wrote (the song clock's advance) less the clock time since, never below 0
    std::int64_t level_at_us;     // clock time up to which level_us has been drained; none: no pump since the output opened
    std::int64_t full_level_us;   // level_us right after the last pump that waited (the output was full); none: none
                                  // since the output opened or since the count ran down to 0
    std::int64_t capacity_us;     // the largest level_us seen at a pump that waited since the output opened; none: none
    std::int64_t waited_at_us;    // clock time of the last pump that waited, or of the first pump; none: no pump yet
    std::int64_t cap_us;          // for an output whose connection is watched: the most level_us may hold right after
                                  // a pump, so that no pump finds the output full (lowered after each pump that did)
};

struct MusicService {
    MusicState state;
    MODULE* module;           // the song loaded and started, owned; null unless settling or playing
    MusicPacing pacing;       // how pumps are spaced; adapted after every pump
    std::int64_t due_us;      // clock time (music_clock_now_us) of the next pump (settling, playing), attempt (lost)
                              // or load (opening)
    MusicOutputCount output;  // reset whenever the output opens
    std::int64_t opened_us;   // clock time at which the output last opened; 0: never
    MusicOutputWatch watch;   // the output's sockets, looked at while the library is up
    std::int64_t look_due_us; // clock time of the next look at the watch
};

// The service off: no library, no song, nothing due.
MusicService music_service_new();
// Whether the library is up in the service's state: opening, settling or playing.
bool music_service_library_up(const MusicService* service);
// Whether the record agrees with its state: a song exactly while settling or
// playing, an output's sockets watched only while the library is up, a count
// whose fields hold values or music_output_none and nothing else.
bool music_service_consistent(const MusicService* service);

// The one service of the process.
extern MusicService music_service;
