// music_clock.h - the time base of the music service: a monotonic clock, a
// sleep and a count of the thread's blocking waits, kept apart so that tests
// can link a scripted clock in their place.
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
// the processor: both take long on the clock.
std::int64_t music_clock_blocks();
