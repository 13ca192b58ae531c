#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the desktop icon from docs/frame.png, a real frame of the intro: a
# square of 20 columns by 10 rows at the left edge (the logo's diamonds over
# the rings), brightened and scaled to each hicolor size.
#
#   tools/pictures/make_icon.sh      # writes packaging/icons/NxN/vornelle.png
#
# The frame's cells are 9 x 18 pixels inside a border of 12 (make_picture.sh).
# The PNGs carry no time stamp, so that the same frame gives the same files.
set -eu
cd "$(dirname "$0")/../.."
sh tools/build/install_deps.sh pictures
for size in 48 128; do
    mkdir -p "packaging/icons/${size}x${size}"
    /usr/bin/convert docs/frame.png -crop 180x180+12+93 +repage -level 0%,70% \
        -filter Lanczos -resize "${size}x${size}" -depth 8 -strip \
        -define png:exclude-chunks=date,time "packaging/icons/${size}x${size}/vornelle.png"
    echo "wrote packaging/icons/${size}x${size}/vornelle.png"
done
