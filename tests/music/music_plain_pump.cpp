// SPDX-License-Identifier: MIT
// music_plain_pump.cpp - the reference against which the music's silences
// are judged: plays zaruzeduro.xm from the current directory through
// libmikmod, pumping it at a fixed spacing far shorter than any output's
// write, so that the output is kept full whatever it takes, and loading the
// song afresh at its end as vornelle does. What it leaves silent are the
// song's own rests. Runs until it is ended by a signal.
//
// Usage: music_plain_pump [SPACING_US]   (default 5000)
#include "plain_player.h"

#include <mikmod.h>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::int32_t spacing_us = argc > 1 ? static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10)) : 5000;
    MODULE* module = plain_player_start("music_plain_pump");
    if (module == nullptr)
        return 1;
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
