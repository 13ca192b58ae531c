// SPDX-License-Identifier: MIT
// output_call_timer.cpp - a library preloaded (LD_PRELOAD) into vornelle by
// the music tests that times the calls which can hold it on its sound
// output, and changes nothing they do.
//
// Each call appends one line to the file named by VORNELLE_CALL_TIMER_LOG:
// "START TOOK NAME", START the monotonic clock (CLOCK_MONOTONIC, the clock
// of Python's time.monotonic) when the call began and TOOK how long it took,
// both in seconds with nine decimals. Timed are libmikmod's entry points that
// vornelle calls (MikMod_Init, MikMod_Exit, MikMod_Update, Player_Load,
// Player_Start, Player_Stop, Player_Free) and the calls libmikmod's
// PulseAudio output makes into libpulse-simple (pa_simple_new,
// pa_simple_free, pa_simple_write, pa_simple_flush, pa_simple_drain); a call
// made inside another timed call has its own line too, written when it ends,
// before the outer call's. Without VORNELLE_CALL_TIMER_LOG nothing is
// written.
// The lines are written by the thread that made the call, each in one
// write(2) to a file opened for appending, so lines never interleave.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include <mikmod.h>

// libpulse-simple's types, as its calls pass them: only through pointers,
// and the direction as the int an enum is passed as; its header is not
// needed to build this.
struct pa_simple;
struct pa_sample_spec;
struct pa_channel_map;
struct pa_buffer_attr;
using pa_stream_direction_t = int;

namespace {

int timer_log = -1;   // the log file, opened when the library is loaded

__attribute__((constructor)) void timer_open()
{
    if (const char* path = std::getenv("VORNELLE_CALL_TIMER_LOG"))
        timer_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

std::int64_t timer_now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

template <typename Function>
Function timer_next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void timer_line(const char* name, std::int64_t start_ns)
{
    if (timer_log < 0)
        return;
    const std::int64_t took_ns = timer_now_ns() - start_ns;
    char line[96];
    const int size = std::snprintf(line, sizeof line, "%lld.%09lld %lld.%09lld %s\n",
                                   static_cast<long long>(start_ns / 1000000000),
                                   static_cast<long long>(start_ns % 1000000000),
                                   static_cast<long long>(took_ns / 1000000000),
                                   static_cast<long long>(took_ns % 1000000000), name);
    if (write(timer_log, line, static_cast<std::size_t>(size)) != size)
        timer_log = -1;
}

// Calls next, the next definition of name, with args and logs the call's times.
template <typename Result, typename... Params, typename... Args>
Result timer_call(Result (*next)(Params...), const char* name, Args... args)
{
    const std::int64_t start_ns = timer_now_ns();
    if constexpr (std::is_void_v<Result>) {
        next(args...);
        timer_line(name, start_ns);
    } else {
        const Result result = next(args...);
        timer_line(name, start_ns);
        return result;
    }
}

} // namespace

extern "C" {

int MikMod_Init(const CHAR* parameters)
{
    static const auto next = timer_next<int (*)(const CHAR*)>("MikMod_Init");
    return timer_call(next, "MikMod_Init", parameters);
}

void MikMod_Exit(void)
{
    static const auto next = timer_next<void (*)()>("MikMod_Exit");
    timer_call(next, "MikMod_Exit");
}

void MikMod_Update(void)
{
    static const auto next = timer_next<void (*)()>("MikMod_Update");
    timer_call(next, "MikMod_Update");
}

MODULE* Player_Load(const CHAR* file, int voices, BOOL curious)
{
    static const auto next = timer_next<MODULE* (*)(const CHAR*, int, BOOL)>("Player_Load");
    return timer_call(next, "Player_Load", file, voices, curious);
}

void Player_Start(MODULE* module)
{
    static const auto next = timer_next<void (*)(MODULE*)>("Player_Start");
    timer_call(next, "Player_Start", module);
}

void Player_Stop(void)
{
    static const auto next = timer_next<void (*)()>("Player_Stop");
    timer_call(next, "Player_Stop");
}

void Player_Free(MODULE* module)
{
    static const auto next = timer_next<void (*)(MODULE*)>("Player_Free");
    timer_call(next, "Player_Free", module);
}

pa_simple* pa_simple_new(const char* server, const char* name, pa_stream_direction_t direction, const char* device,
                         const char* stream_name, const pa_sample_spec* sample_format, const pa_channel_map* map,
                         const pa_buffer_attr* attributes, int* error)
{
    static const auto next =
        timer_next<pa_simple* (*)(const char*, const char*, pa_stream_direction_t, const char*, const char*,
                                  const pa_sample_spec*, const pa_channel_map*, const pa_buffer_attr*, int*)>(
            "pa_simple_new");
    return timer_call(next, "pa_simple_new", server, name, direction, device, stream_name, sample_format, map,
                      attributes, error);
}

void pa_simple_free(pa_simple* stream)
{
    static const auto next = timer_next<void (*)(pa_simple*)>("pa_simple_free");
    timer_call(next, "pa_simple_free", stream);
}

int pa_simple_write(pa_simple* stream, const void* data, size_t bytes, int* error)
{
    static const auto next = timer_next<int (*)(pa_simple*, const void*, size_t, int*)>("pa_simple_write");
    return timer_call(next, "pa_simple_write", stream, data, bytes, error);
}

int pa_simple_flush(pa_simple* stream, int* error)
{
    static const auto next = timer_next<int (*)(pa_simple*, int*)>("pa_simple_flush");
    return timer_call(next, "pa_simple_flush", stream, error);
}

int pa_simple_drain(pa_simple* stream, int* error)
{
    static const auto next = timer_next<int (*)(pa_simple*, int*)>("pa_simple_drain");
    return timer_call(next, "pa_simple_drain", stream, error);
}

} // extern "C"
