// SPDX-License-Identifier: MIT
// music_clock.cpp - the clock, sleep, processor time and block count of the
// music service.
#include "music_clock.h"

#include <sys/resource.h>
#include <time.h>

std::int64_t music_clock_now_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void music_clock_sleep_us(std::int64_t us)
{
    if (us <= 0)
        return;
    timespec span{};
    span.tv_sec = static_cast<time_t>(us / 1000000);
    span.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    nanosleep(&span, nullptr);
}

std::int64_t music_clock_blocks()
{
    // Unread counts run below every real one (those start at 0 and rise).
    static std::int64_t unread = 0;
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return --unread;
    return usage.ru_nvcsw;
}

std::int64_t music_clock_cpu_us()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<std::int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}
