// SPDX-License-Identifier: MIT
// music_service.cpp - starting the song, pumping the player between frames,
// restarting the song at its end and opening the output again after it was
// lost, through libmikmod's public interface.
#include "music_service.h"

#include "driver.h"
#include "music_clock.h"
#include "music_service_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

MODULE* music_module = nullptr;
MusicPacing music_pacing = music_pacing_new();
std::int64_t music_pump_due_us = 0;
std::int64_t music_output_level_us = 0;
std::int64_t music_output_level_at_us = 0;
std::int64_t music_output_full_level_us = -1;
std::int64_t music_output_capacity_us = 0;
std::int64_t music_output_retry_us = 0;

namespace {

constexpr char music_file_name[] = "zaruzeduro.xm";
constexpr std::int32_t music_first_voices = 4;    // most voices until the song's first end
constexpr std::int32_t music_reload_voices = 8;   // most voices on every later pass
constexpr BOOL music_curious = 0;        // Player_Load: no hidden patterns
// An output is taken to drop the sound once the pumps have written more than
// it played since it was last full (a pump waited for it) by this much plus
// the most it was ever seen to hold: an output that plays makes room for no
// more than it holds (a sink that renders ahead takes up to its latency at
// once, and PULSE_LATENCY_MSEC can make that seconds), while pumps that
// write into nothing pass it soon (see music_output_doubt_us; counted here:
// PulseAudio and PipeWire hold about 0.13 s, and rise by at most 0.08 s
// between waits).
constexpr std::int64_t music_output_lost_rise_us = 1000000;
// Before the output has ever been full, the pumps may write as much as its
// buffer holds, whatever that is: the rise that tells a lost output is then
// taken from nothing, and must pass this.
constexpr std::int64_t music_output_lost_unfilled_us = 12000000;
// An output whose count has risen this much past what it was seen to hold,
// without a pump waiting, is put to the test: the next pumps come at once. An
// output that plays soon makes one wait (PulseAudio and PipeWire rise by at
// most 0.08 s between waits), and one that drops the sound passes the bar in
// a few dozen pumps instead of the seconds the pacing's slow narrowing takes.
constexpr std::int64_t music_output_doubt_us = 250000;
// How often a lost output is tried again: often enough that the music is
// back within a second or two of its server, rarely enough that the search
// costs next to nothing (the whole process used 0.1 to 0.5% of a processor
// while its server was away on an idle machine, up to 2.9% on a busy one,
// most of it the mixing into nothing before the loss is seen).
constexpr std::int64_t music_output_retry_spacing_us = 1000000;
// The first pump goes to an output that has been open this long. A
// PulseAudio null sink with no stream renders up to 2 s ahead and plays a new
// stream only after that: pumps that filled the stream's buffer before then
// would wait (and hold the frames) up to 1.7 s. Where the setup dialogue
// takes this long anyway, the music starts with the first frame.
constexpr std::int64_t music_output_settle_us = 2000000;

// The signals that end the process by their default action (Ctrl-C, kill).
// Probing some output drivers installs handlers for them (SDL's turns the
// interrupt into an event that nobody reads, so Ctrl-C would no longer end
// the intro); their dispositions are put back after the initialisation. A
// probe can wait long for a sound server that does not answer, or for ever,
// so the signals must end the process during the initialisation as well:
// SDL is told to install no handlers, and for the time of the call a signal
// left at its default action gets one that restores that action and raises
// the signal again, so that the process still ends by it (and SDL, which
// leaves a signal alone that already has a handler, keeps off it).
constexpr int music_ending_signals[] = {SIGINT, SIGTERM};

struct MusicSavedSignals {
    struct sigaction actions[std::size(music_ending_signals)];
};

MusicSavedSignals music_save_signals()
{
    MusicSavedSignals saved{};
    for (std::size_t i = 0; i < std::size(music_ending_signals); ++i)
        sigaction(music_ending_signals[i], nullptr, &saved.actions[i]);
    return saved;
}

extern "C" void music_end_by_signal(int signal_number)
{
    // The action is the default again (SA_RESETHAND); the signal, blocked
    // while this runs, takes it as soon as this returns.
    raise(signal_number);
}

// For the time of the initialisation: the saved signals that were left at
// their default action end the process through music_end_by_signal.
void music_end_on_signals(const MusicSavedSignals& saved)
{
    struct sigaction ending {};
    ending.sa_handler = music_end_by_signal;
    ending.sa_flags = SA_RESETHAND;
    sigemptyset(&ending.sa_mask);
    for (std::size_t i = 0; i < std::size(music_ending_signals); ++i)
        if (saved.actions[i].sa_handler == SIG_DFL && !(saved.actions[i].sa_flags & SA_SIGINFO))
            sigaction(music_ending_signals[i], &ending, nullptr);
}

void music_restore_signals(const MusicSavedSignals& saved)
{
    for (std::size_t i = 0; i < std::size(music_ending_signals); ++i)
        sigaction(music_ending_signals[i], &saved.actions[i], nullptr);
}

// libasound writes "ALSA lib ..." lines on standard error while the library
// probes for an ALSA device on a machine without one, garbling the screen.
// When libasound is in the process (libmikmod links it), its error printer is
// replaced by this one, which drops them; nothing is linked for it. The
// signature is libasound's snd_lib_error_handler_t.
void music_drop_alsa_error(const char*, int, const char*, int, const char*, ...)
{
}

void music_quiet_alsa()
{
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    void* symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler");
    if (symbol != nullptr)
        reinterpret_cast<SetErrorHandler>(symbol)(music_drop_alsa_error);
}

// MikMod_Init("") with SIGINT and SIGTERM ending the process meanwhile (see
// music_ending_signals); returns its result.
int music_init_library()
{
    const MusicSavedSignals signals = music_save_signals();
    music_end_on_signals(signals);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);   // SDL's hint SDL_HINT_NO_SIGNAL_HANDLERS
    const int result = MikMod_Init("");
    music_restore_signals(signals);
    return result;
}

// Loads the song with at most voices voices. Player_Load opens the file with
// fopen, which waits for ever on a FIFO without a writer: only a regular file,
// or a path that does not exist (which the library reports), is handed to it.
MODULE* music_load(std::int32_t voices)
{
    struct stat status;
    if (stat(music_file_name, &status) == 0 && !S_ISREG(status.st_mode)) {
        MikMod_errno = MMERR_OPENING_FILE;
        return nullptr;
    }
    return Player_Load(music_file_name, voices, music_curious);
}

// The song clock's reading in microseconds (it counts 2^-10 s). An output
// fed by a thread of its own advances the clock there, under the library's
// lock, so the reading takes that lock too.
std::int64_t music_song_time_us(const MODULE* module)
{
    MikMod_Lock();
    const std::int64_t song_time = module->sngtime;
    MikMod_Unlock();
    return song_time * 1000000 / 1024;
}

// One pump. While the song plays it feeds the output and returns how much
// sound that wrote: how far the song clock moved, which the library advances
// as it mixes for the output (0 for an output fed by a thread of its own).
// Once the song has ended it restarts it instead (no MikMod_Update then) and
// returns -1; a failed reload is silent and final. Without a song it does
// nothing and returns -1.
std::int64_t music_pump()
{
    if (music_module == nullptr)
        return -1;
    if (Player_Active()) {
        const std::int64_t song_before_us = music_song_time_us(music_module);
        MikMod_Update();
        return std::max<std::int64_t>(0, music_song_time_us(music_module) - song_before_us);
    }
    Player_Stop();
    Player_Free(music_module);
    music_module = music_load(music_reload_voices);
    // A null handle starts nothing.
    Player_Start(music_module);
    return -1;
}

// Starts a song just loaded on an output just opened: pumps once the output
// has settled, at the shortest spacing, as nothing is known of it yet.
void music_play(MODULE* module)
{
    music_module = module;
    Player_Start(music_module);
    music_pacing = music_pacing_new();
    music_pump_due_us = music_clock_now_us() + music_output_settle_us;
    music_output_level_us = 0;
    music_output_level_at_us = 0;
    music_output_full_level_us = -1;
    music_output_capacity_us = 0;
}

// Whether the output has taken more than it was seen to hold by
// music_output_doubt_us since it was last full (or since it ran dry).
bool music_output_in_doubt()
{
    if (music_output_capacity_us == 0)
        return false;
    const std::int64_t base_us = std::max<std::int64_t>(0, music_output_full_level_us);
    return music_output_level_us - base_us > music_output_capacity_us + music_output_doubt_us;
}

// Counts one pump that ended at end_us into the output's level; returns
// whether the output drops what it is given.
bool music_count_output(std::int64_t end_us, std::int64_t wrote_us, bool waited)
{
    if (music_output_level_at_us != 0) {
        music_output_level_us -= end_us - music_output_level_at_us;
        if (music_output_level_us <= 0) {
            music_output_level_us = 0;
            music_output_full_level_us = -1;   // it may have run dry: it is not known to be full any more
        }
    }
    music_output_level_us += std::max<std::int64_t>(0, wrote_us);
    music_output_level_at_us = end_us;
    if (waited) {
        music_output_full_level_us = music_output_level_us;
        music_output_capacity_us = std::max(music_output_capacity_us, music_output_level_us);
    }
    if (music_output_full_level_us < 0) {
        // Once the output has been full, how much it holds is known: refilled
        // after running dry, it takes that, and what a sink that renders ahead
        // may take at once (as at the start), before a pump must wait.
        const std::int64_t room_us = music_output_capacity_us > 0
            ? music_output_capacity_us + music_output_settle_us + music_output_lost_rise_us
            : music_output_lost_unfilled_us;
        return music_output_level_us > room_us;
    }
    return music_output_level_us - music_output_full_level_us > music_output_lost_rise_us + music_output_capacity_us;
}

// The output drops what it is given (its server went away; libmikmod's
// PulseAudio driver says nothing of it and goes on mixing into nothing): the
// song is released and the library shut down, so that nothing is mixed any
// more, and the output is tried again from now_us on. MikMod_Reset is no way
// back: with a song loaded it crashes, and with the server still gone it
// aborts in libpulse (a flush of a stream that was never opened).
void music_lose_output(std::int64_t now_us)
{
    Player_Stop();
    Player_Free(music_module);
    music_module = nullptr;
    MikMod_Exit();
    music_output_retry_us = now_us + music_output_retry_spacing_us;
}

// One attempt to open the lost output (the driver found at the start; the
// library keeps its number). Once it opens, the song is loaded afresh and
// played from its start; a load that fails then leaves the service silent,
// as a failed reload does. Nothing is reported either way.
void music_retry_output()
{
    if (music_init_library() != 0) {
        music_output_retry_us = music_clock_now_us() + music_output_retry_spacing_us;
        return;
    }
    music_output_retry_us = 0;
    MODULE* module = music_load(music_reload_voices);
    if (module == nullptr) {
        MikMod_Exit();
        return;
    }
    music_play(module);
}

} // namespace

void music_start()
{
    music_quiet_alsa();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    const int init_result = music_init_library();
    if (init_result != 0) {
        std::fputs("Could not initialize sound\n", stderr);
        std::fprintf(stderr, "Reason: %s\n", MikMod_strerror(MikMod_errno));
        // Without a working mixer a load can crash inside the library: the
        // intro runs without music and these two lines are the only report.
        return;
    }
    MODULE* module = music_load(music_first_voices);
    if (module == nullptr) {
        std::fprintf(stderr, "Could not load module, reason: %s\n", MikMod_strerror(MikMod_errno));
        return;
    }
    music_play(module);
}

// Contract: returns at the first moment after frame_interval_us has passed on
// the monotonic clock since the call, or right after a pump that ran past
// that moment (at once, doing nothing, for 0). While a song is loaded, a pump
// is made whenever one is due (the first once the output has settled), and
// the pacing policy says when the next is due. The time a pump takes counts
// against the interval, so a write that waits for the output shortens the
// sleep instead of stretching the frame. Pumps are spaced on the clock, not
// per call: a short interval can pass without one. An output found lost is
// tried again whenever an attempt is due, within the interval as a pump is.
// Without a song the rest of the interval is slept in one piece, or up to the
// next attempt.
void music_frame_wait()
{
    const std::int32_t interval_us = frame_interval_us;
    if (interval_us <= 0)
        return;
    const std::int64_t deadline_us = music_clock_now_us() + interval_us;
    for (;;) {
        // No pump starts past the deadline, so that pumps which take longer
        // than their spacing (slow mixing) still let the call end on time.
        const std::int64_t now_us = music_clock_now_us();
        if (music_module != nullptr && now_us >= music_pump_due_us && now_us <= deadline_us) {
            MusicPump pump{};
            pump.late_us = music_pacing.work_us < 0 ? 0 : now_us - music_pump_due_us;   // the first pump is never late
            const std::int64_t blocks_before = music_clock_blocks();
            const std::int64_t cpu_before_us = music_clock_cpu_us();
            pump.wrote_us = music_pump();
            const std::int64_t end_us = music_clock_now_us();
            pump.took_us = end_us - now_us;
            pump.cpu_us = music_clock_cpu_us() - cpu_before_us;
            pump.blocked = music_clock_blocks() != blocks_before;
            music_pump_due_us = end_us + music_pacing_next_us(&music_pacing, &pump);
            if (music_count_output(end_us, pump.wrote_us, music_pacing.waited) && music_module != nullptr)
                music_lose_output(end_us);
            else if (music_output_in_doubt())
                music_pump_due_us = end_us;
            continue;
        }
        if (music_output_retry_us != 0 && now_us >= music_output_retry_us && now_us <= deadline_us) {
            music_retry_output();
            continue;
        }
        if (now_us >= deadline_us)
            return;
        std::int64_t wake_us = deadline_us;
        if (music_module != nullptr)
            wake_us = std::min(wake_us, music_pump_due_us);
        if (music_output_retry_us != 0)
            wake_us = std::min(wake_us, music_output_retry_us);
        music_clock_sleep_us(wake_us - now_us);
    }
}

// Nothing in vornelle calls it (the intro ends by a signal with the song
// playing); it is the way back to a clean library for the tests.
void music_stop()
{
    if (music_module != nullptr) {
        Player_Stop();
        Player_Free(music_module);
        music_module = nullptr;
    }
    music_output_retry_us = 0;
    MikMod_Exit();
}
