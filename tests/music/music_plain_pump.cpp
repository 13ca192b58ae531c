// SPDX-License-Identifier: MIT
// music_plain_pump.cpp - the reference against which the music's silences
// are judged: plays zaruzeduro.xm from the current directory through
// libmikmod, pumping it at a fixed spacing far shorter than any output's
// write, so that the output is kept full whatever it takes, and loading the
// song afresh at its end as vornelle does. What it leaves silent are the
// song's own rests. Runs until it is ended by a signal.
//
// Usage: music_plain_pump [SPACING_US]   (default 5000)
#include <mikmod.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::int32_t spacing_us = argc > 1 ? static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10)) : 5000;
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    if (MikMod_Init("") != 0) {
        std::fprintf(stderr, "music_plain_pump: %s\n", MikMod_strerror(MikMod_errno));
        return 1;
    }
    MODULE* module = Player_Load("zaruzeduro.xm", 4, 0);
    if (module == nullptr) {
        std::fprintf(stderr, "music_plain_pump: %s\n", MikMod_strerror(MikMod_errno));
        return 1;
    }
    Player_Start(module);
    for (;;) {
        if (Player_Active()) {
            MikMod_Update();
        } else {
            Player_Stop();
            Player_Free(module);
            module = Player_Load("zaruzeduro.xm", 8, 0);
            if (module == nullptr)
                return 1;
            Player_Start(module);
        }
        usleep(static_cast<useconds_t>(spacing_us));
    }
}
