// SPDX-License-Identifier: MIT
// music_clock.h - the time base of the music service: a monotonic clock, a
// sleep, and the thread's processor time and count of blocking waits, kept
// apart so that tests can link a scripted clock in their place.
//
// Times are microseconds in 64 bits: the clock counts from an arbitrary origin
// (boot) and passes 2^31 µs after 36 minutes, too soon for 32 bits.
#pragma once

#include <cstdint>

// Microseconds on a clock that never jumps (not the calendar time); only
// differences between two readings mean anything.
std::int64_t music_clock_now_us();
// Sleeps about us microseconds (none for 0 or less); an early return (a
// signal) is not reported: callers check the clock.
void music_clock_sleep_us(std::int64_t us);
// How many times the calling thread has blocked (given up the processor to
// wait for something) since it started. The difference across a call tells a
// call that waited from one that only ran slowly because other processes had
// the processor: both take long on the clock. When the count cannot be read,
// every call returns a new value, so that every call looks blocked and
// callers fall back to the clock alone.
std::int64_t music_clock_blocks();
// Microseconds of processor time the calling thread has used; only
// differences mean anything. A call that waited by spinning uses it up as
// fast as the clock runs; one that blocked or was held back by other
// processes does not.
std::int64_t music_clock_cpu_us();
