// SPDX-License-Identifier: MIT
// frame_rate.cpp - the frame period's storage; see frame_rate.h.
#include "frame_rate.h"

std::int32_t frame_interval_us = 0;
