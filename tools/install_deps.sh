#!/bin/sh
# Installs the Debian packages that building, running and testing need, once:
# packages already present are left alone and apt-get is not touched at all
# when nothing is missing. Run as root (or with sudo on the PATH).
set -eu

packages="cmake make g++ pkg-config libmikmod-dev libgtest-dev googletest python3
          pulseaudio pulseaudio-utils libasound2-plugins binutils libxmp-dev clang libclang-rt-14-dev valgrind libbenchmark-dev"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
