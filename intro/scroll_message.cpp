// SPDX-License-Identifier: MIT
// scroll_message.cpp - the words that ride the wave. The blanks in front let
// the message enter from the right edge; the blanks behind give a pause before
// it comes round again. Capitals only: the lower-case glyphs are thinner and
// break up on the wave over the rings.
#include "scene.h"

const char scroll_message[] =
    "                                        "
    "VORNELLE!   CODE, LOGO AND MUSIC BY THE VORNELLE TEAM...   NOW PLAYING: ZARUZEDURO.   "
    "GREETINGS TO THE DOTS, THE DASHES AND THE PLUSES ON THIS SCREEN, "
    "AND TO EVERY TERMINAL STILL AWAKE AT THIS HOUR.   "
    "NO PIXELS WERE HARMED IN THE MAKING OF THIS INTRO.   "
    "THAT IS ALL FROM US - VORNELLE SIGNS OFF. SEE YOU ON THE NEXT LOOP!"
    "                            ";
