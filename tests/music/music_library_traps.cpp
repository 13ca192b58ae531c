// SPDX-License-Identifier: MIT
// music_library_traps.cpp - what libmikmod does when its output is taken back
// in the ways that are open to a program, so that the tests can hold the
// music service to the one that is safe. Plays zaruzeduro.xm from the current
// directory for a moment, says "playing", waits for a line on standard input
// (meanwhile the test may stop the sound server), then does what WAY names
// and says "survived".
//
// Usage: music_library_traps WAY
//   exit-without-init every driver and loader registered, then MikMod_Exit
//                     without any MikMod_Init (nothing is played first)
//   open-time         opens the output 3 times (MikMod_Init, then
//                     MikMod_Exit) and says "opened in S s" for each: how
//                     long an open holds its caller (nothing is played)
//   reset-with-song   MikMod_Reset("") with the song still loaded, then
//                     pumps of that song
//   reset-without-song Player_Stop, Player_Free, then MikMod_Reset("")
//   exit-and-init     Player_Stop, Player_Free, MikMod_Exit, then
//                     MikMod_Init("") three times (each that fails is
//                     followed by the next; the first that opens ends it)
#include "plain_player.h"

#include <mikmod.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// MikMod_Init("") with software mixing, every driver and loader registered
// before; returns its result and sets took to the seconds it held the caller.
int traps_timed_open(double* took)
{
    const auto start = std::chrono::steady_clock::now();
    const int result = MikMod_Init("");
    *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: music_library_traps exit-without-init|open-time|reset-with-song|"
                   "reset-without-song|exit-and-init\n",
                   stderr);
        return 2;
    }
    const char* way = argv[1];
    if (std::strcmp(way, "exit-without-init") == 0) {
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
        MikMod_Exit();
        std::puts("survived");
        return 0;
    }
    if (std::strcmp(way, "open-time") == 0) {
        MikMod_RegisterAllDrivers();
        MikMod_RegisterAllLoaders();
        md_mode |= DMODE_SOFT_MUSIC;
        double took = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (traps_timed_open(&took) != 0)
                return 1;
            std::printf("opened in %.3f s\n", took);
            MikMod_Exit();
        }
        return 0;
    }
    MODULE* module = plain_player_start("music_library_traps");
    if (module == nullptr)
        return 1;
    for (int pump = 0; pump < 20; ++pump)
        MikMod_Update();
    std::puts("playing");
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    // A few pumps more: the first write to a server that has gone fails.
    for (int pump = 0; pump < 5; ++pump)
        MikMod_Update();
    int opened = -1;
    if (std::strcmp(way, "reset-with-song") == 0) {
        opened = MikMod_Reset("");
        for (int pump = 0; pump < 20; ++pump)
            MikMod_Update();
    } else {
        Player_Stop();
        Player_Free(module);
        if (std::strcmp(way, "reset-without-song") == 0) {
            opened = MikMod_Reset("");
        } else {
            MikMod_Exit();
            for (int attempt = 0; attempt < 3 && opened != 0; ++attempt)
                opened = MikMod_Init("");
        }
    }
    std::printf("survived, output %s\n", opened == 0 ? "opened" : "not opened");
    return 0;
}
