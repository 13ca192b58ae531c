// SPDX-License-Identifier: MIT
// music_service.h - the module music of vornelle: plays zaruzeduro.xm from the
// current directory through libmikmod in an endless loop while the intro runs.
//
// Use: call music_start once, before anything is written to standard output
// or error (the driver calls it right after it has made sure that the
// standard descriptors are open); then call music_frame_wait once per frame in
// place of a sleep, after frame_interval_us (frame_rate.h) has been set. The
// player advances and sound is produced only inside music_frame_wait.
// Failures at the start are reported as lines on standard error and never
// stop the caller: afterwards the service only waits.
//
// While a song plays, music_frame_wait pumps the player (one MikMod_Update)
// on a spacing that follows what the output takes per pump (music_pacing.h),
// so that the output stays fed without the pumps waiting on it for long.
// The first pump goes to an output that has been open for 2 s (a sound server
// may hold a new stream's first writes back until then): when the setup
// dialogue is answered faster, the music starts that much after the frames.
// A pump that finds a sound server's stream full waits until the server asks
// for more, longer than a frame's idle time: such an output (one whose
// connection to its server is watched, music_output_watch.h) is kept under a
// cap by the service's count of what it holds, so that the pumps feed it
// over the frames' idle time. An output that drops the
// sound (its sound server went away) shows as a song clock that runs ahead of
// the clock by more than the output has room for. An output without a watched
// connection that has made no pump wait for half a second is put to that test
// at once; a watched one is put to it once its connection closes. The
// service then releases the song and the library, tries the output again at
// the start of the next frame wait (no sooner than half a second after it
// last opened) and every quarter of a second after, loads the song at the
// start of the wait after the output opened, and plays it afresh from its
// start. None of this is reported: the frames are on the terminal by then.
// The states and their transitions are listed in music_service_state.h.
#pragma once

// Sets the library up (every driver and loader, software mixing, the library's
// own choice of output) and loads and starts the song with at most 4 voices.
// Reports a failed initialisation in two lines and then loads nothing; a
// failed load in one line. SIGINT and SIGTERM end the process during the
// initialisation too (sets SDL_NO_SIGNAL_HANDLERS=1 in the environment), and
// are left as it found them. Drops libasound's error lines. Once per process:
// a later call does nothing.
void music_start();
// Returns once frame_interval_us has passed since the call and pumps the
// player whenever a pump is due meanwhile; for 0, makes the pump that is due,
// if any, and returns without sleeping. A
// song that has ended is loaded afresh with at most 8 voices and started
// again, silently; a failed reload leaves the service silent. A lost output is
// tried again at the start of a call whenever an attempt is due; the song is
// then loaded at the start of the next call and starts afresh with at most 8
// voices.
void music_frame_wait();
// Stops and releases the song and shuts the library down if it is up; ends
// the search for a lost output. Safe at any moment, before music_start and
// more than once included.
void music_stop();
