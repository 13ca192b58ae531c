// SPDX-License-Identifier: MIT
// scroll_message.cpp - the words that ride the wave. The blanks in front let
// the message enter from the right edge; the blanks behind give a pause before
// it comes round again.
#include "scene.h"

const char scroll_message[] =
    "                                        "
    "Welcome to Vornelle, a little intro that lives in your terminal!   "
    "No graphics card, no sprites, no pixels: every ring, every letter and the logo up there "
    "are plain characters, written out frame after frame.   "
    "Three sets of rings made of dots, dashes and pluses wander and breathe over the screen, "
    "the logo sways from side to side, and this message rides a wave in big letters...   "
    "Pick a larger screen or a faster rate and watch it run!   "
    "Greetings to everyone who still loves text mode, to the trackers and the pixel pushers, "
    "and to you for reading this far.   "
    "Press Ctrl-C whenever you have seen enough... or just lean back and let it go round again."
    "                            ";
