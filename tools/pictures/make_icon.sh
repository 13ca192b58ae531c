#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the desktop icon's PNGs from its drawings: the 48-pixel one from the
# drawing made for that size, the 128-pixel one from the scalable drawing.
#
#   tools/pictures/make_icon.sh      # writes packaging/icons/NxN/vornelle.png
#
# rsvg-convert writes 8-bit RGBA with no time stamp, so that the same drawing
# gives the same file; the tile's corners stay transparent.
set -eu
cd "$(dirname "$0")/../.."
sh tools/build/install_deps.sh pictures
# render DRAWING SIZE: writes the SIZE x SIZE PNG from DRAWING.
render() {
    png="packaging/icons/${2}x${2}/vornelle.png"
    mkdir -p "$(dirname "$png")"
    rsvg-convert --width "$2" --height "$2" --format png --output "$png" "$1"
    echo "wrote $png"
}
render packaging/icons/48x48/vornelle.svg 48
render packaging/icons/scalable/vornelle.svg 128
