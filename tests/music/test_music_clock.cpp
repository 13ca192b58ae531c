// SPDX-License-Identifier: MIT
// test_music_clock.cpp - the real clock of the music service: its sleep, its
// count of blocking waits and the thread's processor time, which together
// tell a wait from plain work.
#include "music_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MusicClock, ASleepPassesOnTheClockAndCountsAsABlock)
{
    const std::int64_t blocks = music_clock_blocks();
    const std::int64_t before = music_clock_now_us();
    music_clock_sleep_us(2000);
    EXPECT_GE(music_clock_now_us() - before, 2000);
    EXPECT_GT(music_clock_blocks(), blocks);
}

TEST(MusicClock, NoSleepForZeroOrLess)
{
    for (const std::int64_t us : {std::int64_t{0}, std::int64_t{-5}}) {
        const std::int64_t blocks = music_clock_blocks();
        music_clock_sleep_us(us);
        EXPECT_EQ(music_clock_blocks(), blocks) << us;
    }
}

// Work that runs for a while without waiting for anything is not a block,
// even when other processes take the processor in the middle of it.
TEST(MusicClock, WorkWithoutWaitingIsNoBlock)
{
    const std::int64_t blocks = music_clock_blocks();
    const std::int64_t until = music_clock_now_us() + 20000;
    volatile std::uint32_t mix = 1;
    while (music_clock_now_us() < until)
        mix = mix * 1664525u + 1013904223u;
    EXPECT_EQ(music_clock_blocks(), blocks);
}

// Processor time stands still through a sleep and runs with work, never
// faster than the clock.
TEST(MusicClock, ProcessorTimeRunsWithWorkAndNotThroughASleep)
{
    const std::int64_t before_sleep = music_clock_cpu_us();
    music_clock_sleep_us(20000);
    EXPECT_LT(music_clock_cpu_us() - before_sleep, 5000);

    const std::int64_t cpu_start = music_clock_cpu_us();
    const std::int64_t clock_start = music_clock_now_us();
    volatile std::uint32_t mix = 1;
    while (music_clock_cpu_us() - cpu_start < 10000 && music_clock_now_us() - clock_start < 10000000)
        mix = mix * 1664525u + 1013904223u;
    const std::int64_t used = music_clock_cpu_us() - cpu_start;
    EXPECT_GE(used, 10000);
    EXPECT_GE(music_clock_now_us() - clock_start + 1000, used);
}

} // namespace
