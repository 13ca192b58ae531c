// SPDX-License-Identifier: MIT
// silent_main.cpp - vornelle-silent: the intro without sound.
#include "driver.h"
#include "frame_rate.h"

#include <unistd.h>

namespace {

// One sleep of the whole interval; none at all when frames follow without pause.
void silent_wait()
{
    if (frame_interval_us > 0)
        usleep(static_cast<useconds_t>(frame_interval_us));
}

} // namespace

int main()
{
    static const IntroVariant silent = {"\x1b[32m", nullptr, silent_wait, false};
    return intro_main(&silent);
}
