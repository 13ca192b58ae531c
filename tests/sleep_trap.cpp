// SPDX-License-Identifier: MIT
// sleep_trap.cpp - a library preloaded (LD_PRELOAD) into a program under test
// that logs every sleep the program asks for, then sleeps as asked.
//
// Each call of usleep, nanosleep or clock_nanosleep appends one line, such as
// "usleep 40000" or "nanosleep 0", to the file named by VORNELLE_SLEEP_LOG;
// without that variable nothing is logged.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int sleep_log = -1;   // the log file, opened when the library is loaded

__attribute__((constructor)) void sleep_trap_open()
{
    if (const char* path = std::getenv("VORNELLE_SLEEP_LOG"))
        sleep_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void sleep_trap_log(const char* call, long long microseconds)
{
    if (sleep_log < 0)
        return;
    char line[64];
    const int size = std::snprintf(line, sizeof line, "%s %lld\n", call, microseconds);
    if (write(sleep_log, line, static_cast<std::size_t>(size)) != size)
        sleep_log = -1;
}

long long sleep_trap_us(const timespec* span)
{
    return span ? static_cast<long long>(span->tv_sec) * 1000000 + span->tv_nsec / 1000 : -1;
}

template <typename Function>
Function sleep_trap_next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int usleep(useconds_t microseconds)
{
    sleep_trap_log("usleep", microseconds);
    static const auto next = sleep_trap_next<int (*)(useconds_t)>("usleep");
    return next(microseconds);
}

extern "C" int nanosleep(const timespec* span, timespec* left)
{
    sleep_trap_log("nanosleep", sleep_trap_us(span));
    static const auto next = sleep_trap_next<int (*)(const timespec*, timespec*)>("nanosleep");
    return next(span, left);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* span, timespec* left)
{
    sleep_trap_log("clock_nanosleep", sleep_trap_us(span));
    static const auto next =
        sleep_trap_next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    return next(clock, flags, span, left);
}
