// SPDX-License-Identifier: MIT
// music_stop_orders.cpp - the music service with the real libmikmod, its
// calls made in the order that the arguments name, so that a test can hold
// music_stop safe in every order: before music_start, twice, after a failed
// initialisation, after frames. Plays zaruzeduro.xm from the current
// directory; says "survived" once every step has returned.
//
// Usage: music_stop_orders STEP...
//   start    music_start
//   stop     music_stop
//   frames   25 frame waits of 40 ms (1 s)
#include "frame_rate.h"
#include "music_service.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    frame_interval_us = 40000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "start") == 0) {
            music_start();
        } else if (std::strcmp(argv[i], "stop") == 0) {
            music_stop();
        } else if (std::strcmp(argv[i], "frames") == 0) {
            for (int frame = 0; frame < 25; ++frame)
                music_frame_wait();
        } else {
            std::fprintf(stderr, "music_stop_orders: unknown step %s (start, stop, frames)\n", argv[i]);
            return 2;
        }
    }
    std::puts("survived");
    return 0;
}
