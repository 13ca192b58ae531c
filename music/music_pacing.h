// SPDX-License-Identifier: MIT
// music_pacing.h - when to pump the player next: a pure policy that learns the
// pace of the sound output from the pumps it is told about.
//
// One pump (MikMod_Update) mixes and writes what the library's output driver
// takes at once, and waits while the output has no room for it: the
// PulseAudio driver writes 1024 sample frames (23.2 ms at 44.1 kHz) and
// blocks, the ALSA driver writes one period (about 50 ms through the pulse
// plugin) and spins on a device opened not to block, a callback output (SDL)
// is fed by a thread of its own and its pump writes nothing. Pumps that come
// faster than the output plays find it full and wait; pumps that come slower
// let it run dry. The policy learns what one pump writes from the song's
// clock and keeps the spacing at most just under that (the ceiling); below
// it, the spacing widens after a pump that waited and narrows slowly
// otherwise, so that it settles about where pumps write as fast as the
// output plays and a pump finds room nearly every time.
//
// Times are microseconds in 64 bits.
#pragma once

#include <cstdint>

// Shortest spacing of pumps: for outputs whose pumps write little or nothing,
// and the start, before anything is known.
constexpr std::int64_t music_pacing_gap_min_us = 5000;
// Longest spacing, whatever one pump writes: bounds how late a pump restarts
// an ended song.
constexpr std::int64_t music_pacing_gap_max_us = 250000;

// What the policy keeps from pump to pump.
struct MusicPacing {
    std::int64_t gap_us;           // spacing of pumps, music_pacing_gap_min_us to the ceiling
    std::int64_t work_us;          // least time a pump has taken: its mixing, without waiting; -1: none yet
    std::int64_t written_sum_us;   // the sound the counted pumps wrote, smoothed once they are 64
    std::int64_t written_pumps;    // pumps counted in written_sum_us: 0 to 64
};

// What one pump did, as the caller measured it around MikMod_Update.
struct MusicPump {
    std::int64_t took_us;      // clock time from the pump's start to its end
    std::int64_t cpu_us;       // processor time the calling thread used in it
    bool blocked;              // the thread gave up the processor during it
    std::int64_t late_us;      // how long after it was due it started (0 or more)
    std::int64_t wrote_us;     // sound it wrote: the song clock's advance; -1: it fed nothing (restart, no song)
};

// What the policy made of one pump.
struct MusicPacingStep {
    std::int64_t next_us;   // how long after the pump's end the next is due (0: at once)
    bool waited;            // the pump waited for the output: it was full
};

// A policy that knows nothing yet: the shortest spacing.
MusicPacing music_pacing_new();
// The longest spacing the pacing allows now: just under what one pump writes,
// within music_pacing_gap_min_us to music_pacing_gap_max_us.
std::int64_t music_pacing_ceiling_us(const MusicPacing* pacing);
// Takes in one pump and returns when the next one is due and whether this one
// waited. Pumps keep a cadence of gap_us from the moment each was due, so
// that neither a late start nor the pump's own mixing stretches the spacing;
// after a pump that waited for the output, or one that fed nothing, the
// spacing counts from its end instead.
MusicPacingStep music_pacing_next(MusicPacing* pacing, const MusicPump* pump);
