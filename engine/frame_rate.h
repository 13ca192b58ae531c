// SPDX-License-Identifier: MIT
// frame_rate.h - the frame period that the intro's driver chooses and the
// waits between frames read: the one setting that both the driver and the
// music service see.
#pragma once

#include <cstdint>

// Microseconds per frame: 1000000 / the chosen frame rate, truncated; 0 above
// 1000000 frames per second. Written once by the driver after the setup
// dialogue, before the first frame; 0 until then.
extern std::int32_t frame_interval_us;
