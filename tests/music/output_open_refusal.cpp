// SPDX-License-Identifier: MIT
// output_open_refusal.cpp - preloaded into vornelle by the music tests: the
// Nth stream that the server grants through libpulse-simple
// (VORNELLE_REFUSE_OPEN=N; unset: none) is closed again at once and reported
// as refused, as a server that is starting or going away may refuse an open
// right after it granted libmikmod's probe (MikMod_Init opens a stream to
// probe the server, closes it, then opens the output: the first start is
// grants 1 and 2, the first reopen after a lost server 3 and 4).
#include <dlfcn.h>

#include <cstdlib>

extern "C" {

struct pa_simple;
struct pa_sample_spec;
struct pa_channel_map;
struct pa_buffer_attr;

using OutputOpen = pa_simple* (*)(const char*, const char*, int, const char*, const char*, const pa_sample_spec*,
                                  const pa_channel_map*, const pa_buffer_attr*, int*);
using OutputFree = void (*)(pa_simple*);

constexpr int refused_error = 6;   // PA_ERR_CONNECTIONREFUSED

pa_simple* pa_simple_new(const char* server, const char* name, int direction, const char* device,
                         const char* stream_name, const pa_sample_spec* sample_format, const pa_channel_map* map,
                         const pa_buffer_attr* attr, int* error)
{
    static const auto next = reinterpret_cast<OutputOpen>(dlsym(RTLD_NEXT, "pa_simple_new"));
    static const char* refused = std::getenv("VORNELLE_REFUSE_OPEN");
    static int granted = 0;
    pa_simple* stream = next(server, name, direction, device, stream_name, sample_format, map, attr, error);
    if (stream == nullptr || refused == nullptr || ++granted != std::atoi(refused))
        return stream;
    reinterpret_cast<OutputFree>(dlsym(RTLD_NEXT, "pa_simple_free"))(stream);
    if (error != nullptr)
        *error = refused_error;
    return nullptr;
}

} // extern "C"
