// SPDX-License-Identifier: MIT
// music_pulse_guard.cpp - libpulse-simple's flush and free made safe for a
// stream that never opened, for libmikmod's PulseAudio driver.
//
// MikMod_Init probes the server with one stream and then opens the output
// with another. When the probe succeeds and the open fails (a server still
// starting, or one going away between the two), the library shuts its
// driver down at once, and the driver flushes and frees the stream it never
// got: libpulse-simple answers a null stream with an assertion that aborts
// the whole program. These two definitions in the program itself come
// before libpulse-simple's for the library's calls (the program's own
// symbols are looked up first), pass every real stream on to
// libpulse-simple's functions and take a null one as nothing to do, so that
// the failed open is the plain failure of MikMod_Init that the music
// service handles: at the start the intro goes on without music, and after
// a lost output the next attempt comes a quarter of a second later.
#include <dlfcn.h>

extern "C" {

struct pa_simple;

// libpulse-simple's definitions, found once on the first call.
using MusicPulseFlush = int (*)(pa_simple*, int*);
using MusicPulseFree = void (*)(pa_simple*);

int pa_simple_flush(pa_simple* stream, int* error)
{
    static const auto next = reinterpret_cast<MusicPulseFlush>(dlsym(RTLD_NEXT, "pa_simple_flush"));
    if (stream == nullptr || next == nullptr)
        return 0;   // a stream that never opened holds nothing to flush
    return next(stream, error);
}

void pa_simple_free(pa_simple* stream)
{
    static const auto next = reinterpret_cast<MusicPulseFree>(dlsym(RTLD_NEXT, "pa_simple_free"));
    if (stream != nullptr && next != nullptr)
        next(stream);
}

} // extern "C"
