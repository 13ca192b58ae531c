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
render() {
    mkdir -p "packaging/icons/$3x$3"
    rsvg-convert --width "$3" --height "$3" --format png --output "$2" "$1"
    echo "wrote $2"
}
render packaging/icons/48x48/vornelle.svg packaging/icons/48x48/vornelle.png 48
render packaging/icons/scalable/vornelle.svg packaging/icons/128x128/vornelle.png 128
