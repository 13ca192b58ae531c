// SPDX-License-Identifier: MIT
// music_output_watch.h - tells, without writing any sound, that the sound
// server behind an output has gone: the output's connection to it is closed.
//
// A sound output that talks to a server (libmikmod's PulseAudio driver, or
// its ALSA driver through the pulse plugin) holds a socket to it that the
// library opens inside MikMod_Init and never shows. When the server goes
// away, the socket is closed at its far end (and libpulse then closes ours).
// The watch finds the output's sockets as the ones that were not open before
// the initialisation and are open after it, and later tells when one of them
// is closed at either end. It only looks (fstat and a poll that asks for
// nothing to read), so it never takes data from the library's own thread.
// An output without sockets (a sound card, a file) is never seen closed.
//
// Use:
//   MusicOutputWatch watch = music_output_watch_new();
//   music_output_watch_before(&watch);    // right before MikMod_Init
//   if (MikMod_Init("") == 0)
//       music_output_watch_after(&watch); // keeps the sockets it opened
//   ...
//   if (music_output_watch_closed(&watch)) // the server has gone
//
// Descriptors are listed from /proc/self/fd; where that cannot be read, the
// watch keeps nothing and never sees a closed output.
#pragma once

#include <cstdint>
#include <vector>

// One socket the output opened, known by its descriptor and its identity, so
// that a descriptor closed and given to another file is not taken for it.
struct MusicWatchedSocket {
    std::int32_t descriptor;   // its number in this process
    std::uint64_t device;      // st_dev when it was found
    std::uint64_t inode;       // st_ino when it was found
};

// The sockets of one open output, found by comparing the descriptors open
// before and after the open.
struct MusicOutputWatch {
    bool listed;                               // the descriptors open before the open could be listed
    std::vector<std::int32_t> before;          // descriptors open right before the output was opened
    std::vector<MusicWatchedSocket> sockets;   // the sockets the output opened; empty: nothing to watch
};

// A watch that watches nothing.
MusicOutputWatch music_output_watch_new();
// Notes the descriptors open now and forgets the sockets watched so far.
void music_output_watch_before(MusicOutputWatch* watch);
// Keeps, as the output's, the sockets open now that were not open at
// music_output_watch_before; nothing when either listing failed.
void music_output_watch_after(MusicOutputWatch* watch);
// Whether some socket of the output is closed at its far end (the peer hung
// up) or no longer open as the same socket. False when nothing is watched.
bool music_output_watch_closed(const MusicOutputWatch* watch);
