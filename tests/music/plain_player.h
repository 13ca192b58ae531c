// SPDX-License-Identifier: MIT
// plain_player.h - the library set-up shared by the small test programs that
// play zaruzeduro.xm straight through libmikmod (music_plain_pump,
// music_library_traps), without the music service.
#pragma once

#include <mikmod.h>

#include <cstdio>

// Sets the library up with the service's choices (every driver and loader,
// software mixing, the library's choice of output), without its guards of the
// signals and of ALSA's error lines during the probe, then loads zaruzeduro.xm from the
// current directory with at most 4 voices and starts it. On a failure writes
// "PROGRAM: REASON" on standard error and returns null.
inline MODULE* plain_player_start(const char* program)
{
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    if (MikMod_Init("") != 0) {
        std::fprintf(stderr, "%s: %s\n", program, MikMod_strerror(MikMod_errno));
        return nullptr;
    }
    MODULE* module = Player_Load("zaruzeduro.xm", 4, 0);
    if (module == nullptr) {
        std::fprintf(stderr, "%s: %s\n", program, MikMod_strerror(MikMod_errno));
        return nullptr;
    }
    Player_Start(module);
    return module;
}
