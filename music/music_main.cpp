// SPDX-License-Identifier: MIT
// music_main.cpp - vornelle: the intro with its module music.
#include "driver.h"
#include "music_service.h"

int main()
{
    static const IntroVariant music = {"\x1b[36m", music_start, music_frame_wait, true};
    return intro_main(&music);
}
