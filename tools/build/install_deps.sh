#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that Vornelle needs, once: packages already
# present are left alone and apt-get is not touched at all when nothing is
# missing. Run as root (or with sudo on the PATH).
#
#   install_deps.sh run    what building and running the two programs need
#   install_deps.sh deb    what building the Debian package needs (make deb)
#   install_deps.sh test   all of that, and the tools of the test suite, the
#                          fuzzers and the benchmarks (the default)
#   install_deps.sh pictures what tools/pictures/make_gif.sh, tools/pictures/make_picture.sh,
#                          tools/pictures/make_icon.sh and tools/song/module_picture.py need
#                          to draw the pictures in docs/ and the icons
#   install_deps.sh cross  what make cross-test needs: a compiler, GoogleTest
#                          and Python for this machine; Debian's cross
#                          compilers and, through multiarch, GoogleTest for
#                          i386 and s390x; and qemu-user to run what they build
#
# No package is named by a release's version: the fuzzers' runtime is the one
# that belongs to the clang that is installed.
set -eu

mode=${1:-test}
run_packages="cmake make g++ pkg-config libmikmod-dev"
test_packages="libgtest-dev googletest python3 python3-numpy python3-scipy python3-matplotlib binutils valgrind
               pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
               pipewire pipewire-pulse wireplumber dbus
               libxmp-dev libbenchmark-dev clang"
# dpkg-buildflags and dpkg-shlibdeps, file, with which CPack finds the
# programs whose libraries become dependencies, and Python, which writes the
# Debian changelog from NEWS.md.
deb_packages="dpkg-dev file python3"
# The release's tests: the manual pages rendered by both formatters, the
# desktop entry and the AppStream metadata validated, the icons rendered from
# their drawings, the package checked by lintian.
release_test_packages="groff-base mandoc desktop-file-utils appstream librsvg2-bin lintian"
case "$mode" in
    run) packages=$run_packages ;;
    deb) packages="$run_packages $deb_packages" ;;
    pictures) packages="python3-pil fonts-dejavu-core gifsicle imagemagick librsvg2-bin python3-numpy python3-scipy python3-matplotlib" ;;
    test) packages="$run_packages $test_packages $deb_packages $release_test_packages" ;;
    cross) packages="cmake make g++ pkg-config libgtest-dev python3 qemu-user" ;;
    *) echo "usage: $0 [run|deb|test|pictures|cross]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=no
apt_update() {
    [ "$updated" = yes ] && return 0
    $sudo apt-get update -qq
    updated=yes
}

install_missing() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    apt_update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

# True when clang++ links a libFuzzer target, that is when its runtime is there.
fuzzer_links() {
    scratch=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
        > "$scratch/probe.cpp"
    status=0
    clang++ -fsanitize=fuzzer "$scratch/probe.cpp" -o "$scratch/probe" >/dev/null 2>&1 || status=1
    rm -rf "$scratch"
    return $status
}

install_missing $packages
if [ "$mode" = cross ]; then
    # One 32-bit and one big-endian architecture; apt's lists must know the
    # foreign architectures before their packages can be found.
    cross_packages=""
    for arch in i386 s390x; do
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            $sudo dpkg --add-architecture "$arch"
            updated=no
        fi
        cross_packages="$cross_packages crossbuild-essential-$arch libgtest-dev:$arch"
    done
    install_missing $cross_packages
    exit 0
fi
[ "$mode" = test ] || exit 0

fuzzer_links && exit 0
# Debian ships the runtime as libclang-rt-N-dev for clang N, with
# libclang-rt-dev standing for the release's default clang.
major=$(clang -dumpversion | cut -d. -f1)
apt_update
for p in "libclang-rt-$major-dev" libclang-rt-dev; do
    if apt-cache show "$p" >/dev/null 2>&1; then
        install_missing "$p"
        fuzzer_links && exit 0
    fi
done
echo "install_deps: found no package that gives clang $major its libFuzzer runtime" >&2
exit 1
