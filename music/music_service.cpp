// SPDX-License-Identifier: MIT
// music_service.cpp - starting the song, pumping the player between frames,
// restarting the song at its end and opening the output again after it was
// lost, through libmikmod's public interface.
#include "music_service.h"

#include "frame_rate.h"
#include "music_clock.h"
#include "music_service_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

namespace {

// The most an output whose connection is watched is given to hold, by the
// count, right after a pump, until a pump finds it full; and the least that
// finding lowers it to. A pump that finds the output full waits until the
// server asks for more, which a PulseAudio server does in chunks of about
// 100 ms: such a wait can take longer than a frame's idle time. Kept under
// this, a stream of libpulse's default buffer (250 ms; it takes 11 pumps of
// 23.2 ms before one waits) is never full, and holds enough that the sink
// never runs dry (from bench/music_windows.py and music_silence.py).
constexpr std::int64_t music_output_cap_us = 150000;
constexpr std::int64_t music_output_cap_least_us = 50000;

MusicOutputCount music_output_count_new()
{
    return MusicOutputCount{0, music_output_none, music_output_none, music_output_none, music_output_none,
                            music_output_cap_us};
}

} // namespace

MusicService music_service_new()
{
    MusicService service{};
    service.state = music_state_off;
    service.pacing = music_pacing_new();
    service.output = music_output_count_new();
    service.opened_us = music_output_none;
    service.watch = music_output_watch_new();
    return service;
}

bool music_service_library_up(const MusicService* service)
{
    return service->state == music_state_opening || service->state == music_state_settling
        || service->state == music_state_playing;
}

bool music_service_consistent(const MusicService* service)
{
    const bool song = service->state == music_state_settling || service->state == music_state_playing;
    const MusicOutputCount& out = service->output;
    const bool none_or_value = out.level_at_us >= music_output_none && out.full_level_us >= music_output_none
        && out.capacity_us >= music_output_none && out.waited_at_us >= music_output_none;
    return (service->module != nullptr) == song && (music_service_library_up(service) || service->watch.sockets.empty())
        && none_or_value && out.level_us >= 0 && out.cap_us >= music_output_cap_least_us
        && out.cap_us <= music_output_cap_us;
}

MusicService music_service = music_service_new();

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
// write into nothing pass it within one frame wait once they come at once
// (see music_output_doubt_us).
constexpr std::int64_t music_output_lost_rise_us = 1000000;
// Before the output has ever been full, the pumps may write as much as its
// buffer holds, whatever that is: the rise that tells a lost output is then
// taken from nothing, and must pass this.
constexpr std::int64_t music_output_lost_unfilled_us = 12000000;
// An output that takes sound (the last pump wrote some) and has made no pump
// wait for this long is put to the test: the next pumps come at once. One that plays is full within a
// few of them and makes one wait (about one pump's sound, 23 ms on
// PulseAudio); one that drops the sound takes them all and soon passes the
// bar above, since mixing runs far faster than the clock. A pacing that feeds
// the output just faster than it plays rises by only a 64th of a pump's sound
// per pump, too slowly to tell a lost output by the count alone.
constexpr std::int64_t music_output_doubt_us = 500000;
// The same for an output that has never been full since it opened: its first
// pumps come on the shortest spacing and fill any buffer that plays within a
// few dozen milliseconds (one of seconds within a burst of pumps at once),
// and an outage during the settle or the dialogue is seen this much after
// the settle.
constexpr std::int64_t music_output_doubt_unfilled_us = 100000;
// How often a lost output is tried again after an attempt that failed:
// often enough that the music is back within a quarter of a second of its
// server (and 2 s of settle), rarely enough that the search costs next to
// nothing (one MikMod_Init of the driver found at the start, which fails at
// once while the server's socket is gone).
constexpr std::int64_t music_output_retry_spacing_us = 250000;
// The first attempt comes as soon as the loss is seen, but no sooner than
// this after the output last opened: a server that takes each stream and
// drops it at once costs one open and one burst of pumps per half second.
constexpr std::int64_t music_output_reopen_spacing_us = 500000;
// The first pump goes to an output that has been open this long, after the
// start and after every return. A PulseAudio null sink with no stream, or
// one just started, renders up to 2 s ahead and plays a new stream only
// after that: pumps that filled the stream's buffer before then would wait
// (and hold the frames) up to 1.7 s; 1 s after a return still held them
// 0.4 to 0.7 s. Where the setup dialogue takes this long anyway, the music
// starts with the first frame.
constexpr std::int64_t music_output_settle_us = 2000000;
// How often the output's connection is looked at while the library is up
// (music_output_watch.h): once it is closed, the server has gone and the
// output is put to the count's test (music_service_look). While the output
// settles nothing is written to it, and while it plays under its cap no pump
// is made to find it full, so only the connection can tell; a look costs two
// system calls per socket.
constexpr std::int64_t music_output_look_spacing_us = 50000;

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
// music_ending_signals); returns its result. Once it succeeds the library is
// up and the sockets the output opened are watched.
int music_init_library(MusicService* service)
{
    const MusicSavedSignals signals = music_save_signals();
    music_end_on_signals(signals);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);   // SDL's hint SDL_HINT_NO_SIGNAL_HANDLERS
    music_output_watch_before(&service->watch);
    const int result = MikMod_Init("");
    music_restore_signals(signals);
    if (result == 0) {
        music_output_watch_after(&service->watch);
        service->opened_us = music_clock_now_us();
    }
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

// Stops and frees the song if there is one and shuts the library down if the
// state says it is up: the one way out of the library, for every failure and
// for the end. The caller changes the state right after.
void music_release(MusicService* service)
{
    if (service->module != nullptr) {
        Player_Stop();
        Player_Free(service->module);
        service->module = nullptr;
    }
    if (music_service_library_up(service))
        MikMod_Exit();
    service->watch = music_output_watch_new();
}

// Every change of state, with what entering the state does; now_us is the
// clock time of the change. Opening follows an initialisation that
// succeeded; settling starts service->module, which the caller has just
// loaded on a library just opened.
void music_service_enter(MusicService* service, MusicState state, std::int64_t now_us)
{
    switch (state) {
    case music_state_off:
    case music_state_silent:
        music_release(service);
        break;
    case music_state_lost:
        // MikMod_Reset is no way back: with a song loaded it crashes, and with
        // the server still gone it aborts in libpulse (a flush of a stream
        // that was never opened).
        // At once, but no sooner than music_output_reopen_spacing_us after
        // the last open.
        music_release(service);
        service->due_us = std::max(now_us, service->opened_us + music_output_reopen_spacing_us);
        break;
    case music_state_opening:
        service->due_us = now_us;
        service->look_due_us = now_us;
        break;
    case music_state_settling:
        Player_Start(service->module);
        service->pacing = music_pacing_new();
        service->output = music_output_count_new();
        service->due_us = service->opened_us + music_output_settle_us;
        break;
    case music_state_playing:
        break;
    }
    service->state = state;
}

// How one pump left the output, by the service's count.
enum MusicOutputVerdict : std::int32_t {
    music_output_fine,
    music_output_doubtful,   // no pump has waited for long: the next pump comes at once
    music_output_lost,       // the output drops what it is given
};

// Counts one pump that ended at end_us and wrote wrote_us (-1: nothing) into
// the output's level.
MusicOutputVerdict music_output_count(MusicOutputCount* output, std::int64_t end_us, std::int64_t wrote_us, bool waited)
{
    if (output->level_at_us != music_output_none) {
        output->level_us -= end_us - output->level_at_us;
        if (output->level_us <= 0) {
            output->level_us = 0;
            output->full_level_us = music_output_none;   // it may have run dry: it is not known to be full any more
        }
    } else if (output->waited_at_us == music_output_none) {
        output->waited_at_us = end_us;
    }
    output->level_us += std::max<std::int64_t>(0, wrote_us);
    output->level_at_us = end_us;
    if (waited) {
        output->full_level_us = output->level_us;
        output->capacity_us = std::max(output->capacity_us, output->level_us);
        output->waited_at_us = end_us;
    }
    bool over = false;
    if (output->full_level_us == music_output_none) {
        // Once the output has been full, how much it holds is known: refilled
        // after running dry, it takes that, and what a sink that renders ahead
        // may take at once (as at the start), before a pump must wait.
        const std::int64_t room_us = output->capacity_us != music_output_none
            ? output->capacity_us + music_output_settle_us + music_output_lost_rise_us
            : music_output_lost_unfilled_us;
        over = output->level_us > room_us;
    } else {
        over = output->level_us - output->full_level_us > music_output_lost_rise_us + output->capacity_us;
    }
    if (over)
        return music_output_lost;
    const std::int64_t doubt_us =
        output->capacity_us != music_output_none ? music_output_doubt_us : music_output_doubt_unfilled_us;
    if (wrote_us > 0 && end_us - output->waited_at_us > doubt_us)
        return music_output_doubtful;
    return music_output_fine;
}

// Feeds the output once while the song plays and returns how much sound that
// wrote: how far the song clock moved, which the library advances as it
// mixes for the output (0 for an output fed by a thread of its own). Once the
// song has ended it loads it afresh and starts it instead (no MikMod_Update
// then) and returns -1; a failed reload leaves the service silent.
std::int64_t music_feed(MusicService* service, std::int64_t now_us)
{
    if (Player_Active()) {
        const std::int64_t song_before_us = music_song_time_us(service->module);
        MikMod_Update();
        return std::max<std::int64_t>(0, music_song_time_us(service->module) - song_before_us);
    }
    Player_Stop();
    Player_Free(service->module);
    service->module = music_load(music_reload_voices);
    // A null handle starts nothing.
    Player_Start(service->module);
    if (service->module == nullptr)
        music_service_enter(service, music_state_silent, now_us);
    return -1;
}

// One pump that was due at service->due_us, starting at now_us; the pacing
// and the output's count say when the next is due, or that the output is
// lost. An output whose connection is watched is kept under its cap: the
// next pump comes no sooner than the count has run down far enough for one
// more pump's sound, so that the pumps feed it over the frames' idle time and
// do not find it full. One without a connection is put to the test when
// the count doubts it: the next pump comes at once.
void music_service_pump(MusicService* service, std::int64_t now_us)
{
    MusicPump pump{};
    pump.late_us = service->state == music_state_settling ? 0 : now_us - service->due_us;   // the first is never late
    if (service->state == music_state_settling)
        music_service_enter(service, music_state_playing, now_us);
    const std::int64_t blocks_before = music_clock_blocks();
    const std::int64_t cpu_before_us = music_clock_cpu_us();
    pump.wrote_us = music_feed(service, now_us);
    const std::int64_t end_us = music_clock_now_us();
    if (service->state != music_state_playing)
        return;
    pump.took_us = end_us - now_us;
    pump.cpu_us = music_clock_cpu_us() - cpu_before_us;
    pump.blocked = music_clock_blocks() != blocks_before;
    const MusicPacingStep step = music_pacing_next(&service->pacing, &pump);
    service->due_us = end_us + step.next_us;
    MusicOutputCount* output = &service->output;
    const MusicOutputVerdict verdict = music_output_count(output, end_us, pump.wrote_us, step.waited);
    if (verdict == music_output_lost) {
        music_service_enter(service, music_state_lost, end_us);
        return;
    }
    if (!service->watch.sockets.empty()) {
        if (step.waited)
            output->cap_us = std::max(music_output_cap_least_us, output->cap_us - pump.wrote_us);
        if (pump.wrote_us > 0)
            service->due_us = std::max(service->due_us, end_us + output->level_us + pump.wrote_us - output->cap_us);
    } else if (verdict == music_output_doubtful) {
        service->due_us = end_us;
    }
}

// A look at the output's connection, due at service->look_due_us: once it is
// closed the server has gone, the watch is dropped and a pump is due at once
// (a settle ends), so that the count puts the output to its test: pumps into
// a gone PulseAudio server write into nothing and soon show it lost. The
// connection alone does not give the output up, since shutting the library
// down aborts inside libasound when the output is ALSA's pulse plugin, whose
// pumps write nothing once its server has gone (the count then never shows a
// loss). The output was kept under its cap and is counted as full at it, and
// in doubt at once, so that a second's sound more than it holds, written at
// once, shows the loss within one frame wait rather than the 12 s allowed an
// output never seen full. Otherwise
// the next look is due a spacing later.
void music_service_look(MusicService* service, std::int64_t now_us)
{
    if (music_output_watch_closed(&service->watch)) {
        service->watch = music_output_watch_new();
        MusicOutputCount* output = &service->output;
        output->capacity_us = std::max(output->capacity_us, output->cap_us);
        output->full_level_us = output->level_us;
        output->waited_at_us = now_us - music_output_doubt_us - 1;   // in doubt from the next pump on
        if (service->state != music_state_opening)
            service->due_us = now_us;
        return;
    }
    service->look_due_us = now_us + music_output_look_spacing_us;
}

// Opens the library with the output found at the start (the library keeps
// its driver's number); opening once it succeeds. Returns MikMod_Init's
// result.
int music_service_open(MusicService* service)
{
    const int result = music_init_library(service);
    if (result == 0)
        music_service_enter(service, music_state_opening, music_clock_now_us());
    return result;
}

// Loads the song on the library just opened and starts it: settling; or,
// when it cannot be loaded, silent (the library is shut down). Returns
// whether it loaded.
bool music_service_load(MusicService* service, std::int32_t voices)
{
    service->module = music_load(voices);
    const MusicState next = service->module == nullptr ? music_state_silent : music_state_settling;
    music_service_enter(service, next, music_clock_now_us());
    return service->module != nullptr;
}

// One attempt to open the lost output. Nothing is reported either way.
void music_service_attempt(MusicService* service)
{
    if (music_service_open(service) != 0)
        service->due_us = music_clock_now_us() + music_output_retry_spacing_us;
}

} // namespace

void music_start()
{
    MusicService* service = &music_service;
    if (service->state != music_state_off)
        return;   // once per process: the drivers and loaders are registered once
    music_quiet_alsa();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    if (music_service_open(service) != 0) {
        std::fputs("Could not initialize sound\n", stderr);
        std::fprintf(stderr, "Reason: %s\n", MikMod_strerror(MikMod_errno));
        // Without a working mixer a load can crash inside the library: the
        // intro runs without music and these two lines are the only report.
        music_service_enter(service, music_state_silent, music_clock_now_us());
        return;
    }
    if (!music_service_load(service, music_first_voices))
        std::fprintf(stderr, "Could not load module, reason: %s\n", MikMod_strerror(MikMod_errno));
}

// Contract: returns at the first moment after frame_interval_us has passed on
// the monotonic clock since the call, or right after a pump that ran past
// that moment. While a song is loaded, a pump is made whenever one is due
// (the first once the output has settled), and the pacing policy and the
// output's cap say when the next is due; an interval of 0 makes the one pump
// that is due, if any, and returns. The time a pump takes counts against the
// interval, so a write that waits for the output shortens the sleep instead
// of stretching the frame. Pumps are spaced on the clock, not per call: a
// short interval can pass without one. An attempt to open a lost output,
// and the load of the song once it opened, are made only at the start of a
// call, so that what they hold the caller comes out of the frame's idle time;
// each is due as a pump is. While the library is up, the output's connection
// is looked at every music_output_look_spacing_us. Otherwise the rest of the
// interval is slept in one piece, or up to the next pump, attempt or look.
void music_frame_wait()
{
    MusicService* service = &music_service;
    const std::int32_t interval_us = std::max<std::int32_t>(0, frame_interval_us);
    std::int64_t now_us = music_clock_now_us();
    const std::int64_t deadline_us = now_us + interval_us;
    for (bool first = true;; first = false, now_us = music_clock_now_us()) {
        // Nothing starts past the deadline, so that pumps which take longer
        // than their spacing (slow mixing) still let the call end on time.
        const bool pumping = service->state == music_state_settling || service->state == music_state_playing;
        const bool opening = service->state == music_state_lost || service->state == music_state_opening;
        const bool in_time = now_us <= deadline_us && (interval_us > 0 || first);
        const bool looking = music_service_library_up(service) && !service->watch.sockets.empty();
        if (opening && first && now_us >= service->due_us) {
            if (service->state == music_state_lost)
                music_service_attempt(service);
            else
                music_service_load(service, music_reload_voices);
            continue;
        }
        if (looking && in_time && now_us >= service->look_due_us) {
            music_service_look(service, now_us);
            continue;
        }
        if (pumping && in_time && now_us >= service->due_us) {
            music_service_pump(service, now_us);
            continue;
        }
        if (now_us >= deadline_us)
            return;
        std::int64_t wake_us = pumping ? std::min(deadline_us, service->due_us) : deadline_us;
        if (looking)
            wake_us = std::min(wake_us, std::max(now_us, service->look_due_us));
        music_clock_sleep_us(wake_us - now_us);
    }
}

// Nothing in vornelle calls it (the intro ends by a signal with the song
// playing); it is the way back to a clean library for the tests. Safe in any
// state and any number of times.
void music_stop()
{
    music_service_enter(&music_service, music_state_off, music_clock_now_us());
}
