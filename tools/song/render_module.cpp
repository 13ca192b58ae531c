// SPDX-License-Identifier: MIT
// render_module: plays a module once through libmikmod's WAV disk writer, the
// way vornelle plays it (software mixing, the library's default rate and
// format), with a given voice limit, and writes the sound to a WAV file.
//
// Usage: render_module MODULE VOICES OUTPUT.wav [CHANNEL]
//
// With CHANNEL (counted from 0), every other channel is muted through the
// player's own channel muting, so the file holds that channel alone, mixed as
// in the whole song.
//
// The song plays until the player reports it ended, or for at most
// max_seconds of sound when it keeps itself going.
//
// Exit status: 0 when the whole song was written; 1 with a message on stderr
// when the library could not be set up, the module not loaded, the channel is
// not one of the module's, or the song did not end within max_seconds.

#include <mikmod.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int32_t max_seconds = 600;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: render_module MODULE VOICES OUTPUT.wav [CHANNEL]\n");
        return 1;
    }
    const std::int32_t voices = std::atoi(argv[2]);
    MikMod_RegisterDriver(&drv_wav);
    MikMod_RegisterAllLoaders();
    md_device = 1;   // the disk writer, the one registered driver; it then reads its parameters
    md_mode |= DMODE_SOFT_MUSIC;
    const std::string parameters = std::string("file=") + argv[3];
    if (MikMod_Init(parameters.c_str()) != 0) {
        std::fprintf(stderr, "render_module: cannot start the disk writer: %s\n", MikMod_strerror(MikMod_errno));
        return 1;
    }
    MODULE* module = Player_Load(argv[1], voices, 0);
    if (module == nullptr) {
        std::fprintf(stderr, "render_module: cannot load %s: %s\n", argv[1], MikMod_strerror(MikMod_errno));
        MikMod_Exit();
        return 1;
    }
    const std::int32_t solo = argc == 5 ? std::atoi(argv[4]) : -1;
    if (argc == 5 && (solo < 0 || solo >= module->numchn)) {
        std::fprintf(stderr, "render_module: %s has no channel %s\n", argv[1], argv[4]);
        Player_Free(module);
        MikMod_Exit();
        return 1;
    }
    Player_Start(module);
    // One channel at a time: the library's range forms (MUTE_EXCLUSIVE,
    // MUTE_INCLUSIVE) skip reading their second bound when the first is not 0.
    for (std::int32_t channel = 0; solo >= 0 && channel < module->numchn; ++channel) {
        if (channel != solo) {
            Player_Mute(channel);
        }
    }
    bool ended = true;
    while (Player_Active()) {
        if (module->sngtime > static_cast<ULONG>(max_seconds) * 1024) {   // sngtime counts 1/1024 s
            ended = false;
            break;
        }
        MikMod_Update();
    }
    Player_Stop();
    Player_Free(module);
    MikMod_Exit();
    if (!ended) {
        std::fprintf(stderr, "render_module: %s did not end within %d s\n", argv[1], max_seconds);
        return 1;
    }
    return 0;
}
