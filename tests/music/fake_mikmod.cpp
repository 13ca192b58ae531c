// SPDX-License-Identifier: MIT
// fake_mikmod.cpp - the recording stand-in for libmikmod and the scripted
// clock; see fake_mikmod.h.
#include "fake_mikmod.h"

#include "music_clock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

std::vector<std::string> fake_calls;
// The scripted clock that music_clock_now_us returns. Only music_clock_sleep_us and MikMod_Update
// move it forward.
std::int64_t fake_now_us = fake_clock_start_us;
// The result of MikMod_Init whenever fake_init_results is empty.
int fake_init_result = 0;
// One result per MikMod_Init call, taken from the front. For example {1, 0} makes the first call
// fail and the second succeed, and later calls fall back to fake_init_result.
std::deque<int> fake_init_results;
// Copied into MikMod_errno only when MikMod_Init returns nonzero.
int fake_init_errno = MMERR_OPENING_AUDIO;
bool fake_init_catches_sigint = false;
bool fake_init_probes_sdl = false;
int fake_init_raises = 0;
bool fake_init_connects = false;
int fake_server_socket = -1;
// One answer per Player_Load, taken from the front. An empty queue means the load succeeds.
std::deque<bool> fake_loads;
// One answer per Player_Active, taken from the front. Once it is empty, fake_active_default
// answers.
std::deque<bool> fake_active;
bool fake_active_default = true;
// Time spent by each MikMod_Update, added both to the clock and to the CPU time.
std::int64_t fake_update_work_us = 0;
// Extra clock time per update, with no CPU time. It is called only when set.
std::function<std::int64_t()> fake_update_preempted;
// Clock time each update waits. It becomes CPU time when fake_update_spins is set, and otherwise
// counts as one block if positive.
std::function<std::int64_t()> fake_update_waits;
bool fake_update_spins = false;
// Sound each MikMod_Update adds to the playing module, in microseconds.
std::int64_t fake_update_writes_us = 0;
// Waits that blocked: positive sleeps and non-spinning positive update waits.
std::int64_t fake_blocks = 0;
std::int64_t fake_cpu_us = 0;
FakeAlsaErrorHandler fake_alsa_handler = nullptr;
bool fake_library_up = false;
// The module last started. Player_Free clears it when that module is freed.
const MODULE* fake_started = nullptr;

namespace {

// The modules handed out since fake_reset, in order; freed ones stay listed
// so that their names remain known.
std::vector<std::unique_ptr<MODULE>> fake_modules;
// The module last given to Player_Start (null for none), whose song clock
// MikMod_Update moves; and the sound written to it, in microseconds.
MODULE* fake_playing = nullptr;
// Reset to 0 by Player_Start and grown by each MikMod_Update while a module plays.
std::int64_t fake_playing_written_us = 0;

// The output's end of the connection made by MikMod_Init; -1: none.
int fake_output_socket = -1;

// Closes only a descriptor that is 0 or more, then stores -1, so a second call on the same
// variable closes nothing.
void fake_close(int* descriptor)
{
    if (*descriptor >= 0)
        close(*descriptor);
    *descriptor = -1;
}

// More calls than any test makes between two clears of the log: a service
// caught in an endless loop would otherwise fill the memory before it failed.
constexpr std::size_t fake_calls_most = 1000000;

void fake_record(std::string call)
{
    // Aborts at one million entries so that a runaway loop ends before memory runs out.
    if (fake_calls.size() >= fake_calls_most) {
        std::fprintf(stderr, "fake_mikmod: %zu calls since the log was emptied: the service runs away\n", fake_calls.size());
        std::abort();
    }
    fake_calls.push_back(std::move(call));
}

// Installed as a handler so a signal is caught instead of taking its default action.
void fake_catch_signal(int)
{
}

} // namespace

void fake_reset()
{
    fake_calls.clear();
    fake_now_us = fake_clock_start_us;
    fake_init_result = 0;
    fake_init_results.clear();
    fake_init_errno = MMERR_OPENING_AUDIO;
    fake_init_catches_sigint = false;
    fake_init_probes_sdl = false;
    fake_init_raises = 0;
    fake_init_connects = false;
    fake_close(&fake_output_socket);
    fake_close(&fake_server_socket);
    fake_loads.clear();
    fake_active.clear();
    fake_active_default = true;
    fake_update_work_us = 0;
    fake_update_preempted = nullptr;
    fake_update_waits = nullptr;
    fake_update_spins = false;
    fake_update_writes_us = 0;
    fake_playing = nullptr;
    fake_playing_written_us = 0;
    fake_library_up = false;
    fake_started = nullptr;
    fake_blocks = 0;
    fake_cpu_us = 0;
    fake_alsa_handler = nullptr;
    fake_modules.clear();
    md_mode = 0;
    MikMod_errno = 0;
}

std::string fake_module_name(const MODULE* module)
{
    if (module == nullptr)
        return "null";
    for (std::size_t i = 0; i < fake_modules.size(); ++i)
        if (fake_modules[i].get() == module)
            return "module " + std::to_string(i + 1);
    return "unknown";
}

// --- the clock ---------------------------------------------------------------

std::int64_t music_clock_now_us()
{
    return fake_now_us;
}

void music_clock_sleep_us(std::int64_t us)
{
    // Every sleep is recorded, even zero or negative ones, but only a positive one moves the clock
    // and counts a block.
    fake_record("sleep " + std::to_string(us));
    if (us > 0) {
        fake_now_us += us;
        ++fake_blocks;
    }
}

std::int64_t music_clock_blocks()
{
    return fake_blocks;
}

std::int64_t music_clock_cpu_us()
{
    return fake_cpu_us;
}

// --- libasound's error printer --------------------------------------------------

extern "C" __attribute__((visibility("default"))) int snd_lib_error_set_handler(FakeAlsaErrorHandler handler)
{
    fake_record("snd_lib_error_set_handler");
    fake_alsa_handler = handler;
    return 0;
}

// --- libmikmod ---------------------------------------------------------------

UWORD md_mode = 0;
int MikMod_errno = 0;

void MikMod_RegisterAllDrivers()
{
    fake_record("MikMod_RegisterAllDrivers");
}

void MikMod_RegisterAllLoaders()
{
    fake_record("MikMod_RegisterAllLoaders");
}

int MikMod_Init(const CHAR* parameters)
{
    char mode[16];
    // md_mode is written as four hex digits: for example, 5 gives "0x0005".
    std::snprintf(mode, sizeof mode, "0x%04x", static_cast<unsigned>(md_mode));
    fake_record(std::string("MikMod_Init \"") + parameters + "\" md_mode " + mode);
    if (fake_init_catches_sigint)
        std::signal(SIGINT, fake_catch_signal);
    const char* no_handlers = std::getenv("SDL_NO_SIGNAL_HANDLERS");
    // The probe takes SIGINT and SIGTERM only where the handler is still the default, and does
    // nothing when SDL_NO_SIGNAL_HANDLERS is exactly "1".
    if (fake_init_probes_sdl && !(no_handlers && std::string(no_handlers) == "1")) {
        for (int number : {SIGINT, SIGTERM}) {
            struct sigaction action {};
            sigaction(number, nullptr, &action);
            if (action.sa_handler == SIG_DFL)
                std::signal(number, fake_catch_signal);
        }
    }
    // The signal is raised after any handlers are installed, so those handlers receive it.
    if (fake_init_raises != 0)
        std::raise(fake_init_raises);
    int result = fake_init_result;
    if (!fake_init_results.empty()) {
        result = fake_init_results.front();
        fake_init_results.pop_front();
    }
    if (result != 0)
        MikMod_errno = fake_init_errno;
    else
        fake_library_up = true;
    // A connection is made only on success. Any earlier pair is closed first.
    // fake_server_goes_away later closes the server end alone.
    if (result == 0 && fake_init_connects) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            std::abort();
        fake_close(&fake_output_socket);
        fake_close(&fake_server_socket);
        fake_output_socket = ends[0];
        fake_server_socket = ends[1];
    }
    return result;
}

void fake_server_goes_away()
{
    fake_close(&fake_server_socket);
}

void MikMod_Exit()
{
    fake_record("MikMod_Exit");
    fake_library_up = false;
    // Both ends are closed, so the output loses its connection when the library shuts down.
    fake_close(&fake_output_socket);
    fake_close(&fake_server_socket);
}

// The stand-in has no thread of its own: its lock guards nothing, and taking
// it is not part of the calls that the tests follow.
void MikMod_Lock()
{
}

void MikMod_Unlock()
{
}

void MikMod_Update()
{
    fake_record("MikMod_Update");
    if (fake_playing != nullptr) {
        fake_playing_written_us += fake_update_writes_us;
        // sngtime counts 1/1024 seconds: 500000 us written gives 500000 * 1024 / 1000000 = 512.
        fake_playing->sngtime = static_cast<ULONG>(fake_playing_written_us * 1024 / 1000000);
    }
    fake_now_us += fake_update_work_us;
    fake_cpu_us += fake_update_work_us;
    if (fake_update_preempted)
        fake_now_us += fake_update_preempted();
    const std::int64_t waited_us = fake_update_waits ? fake_update_waits() : 0;
    fake_now_us += waited_us;
    if (fake_update_spins)
        fake_cpu_us += waited_us;
    else if (waited_us > 0)
        ++fake_blocks;
}

const char* MikMod_strerror(int code)
{
    switch (code) {
    case MMERR_OPENING_FILE:
        return "Could not open requested file";
    case MMERR_OPENING_AUDIO:
        return "Could not open sound device";
    default:
        return "Some other fault";
    }
}

MODULE* Player_Load(const CHAR* file_name, int voices, BOOL curious)
{
    fake_record("Player_Load " + std::string(file_name) + " " + std::to_string(voices) + " " + std::to_string(curious));
    const bool succeeds = fake_loads.empty() || fake_loads.front();
    if (!fake_loads.empty())
        fake_loads.pop_front();
    if (!succeeds) {
        // A failed load adds no module, so the names of later modules do not skip a number.
        MikMod_errno = MMERR_OPENING_FILE;
        return nullptr;
    }
    fake_modules.push_back(std::make_unique<MODULE>());
    return fake_modules.back().get();
}

void Player_Start(MODULE* module)
{
    fake_record("Player_Start " + fake_module_name(module));
    fake_playing = module;
    // Starting a module restarts its written sound, so its song clock counts from 0 again.
    fake_playing_written_us = 0;
    fake_started = module;
}

BOOL Player_Active()
{
    fake_record("Player_Active");
    const bool active = fake_active.empty() ? fake_active_default : fake_active.front();
    if (!fake_active.empty())
        fake_active.pop_front();
    return active ? 1 : 0;
}

void Player_Stop()
{
    fake_record("Player_Stop");
}

void Player_Free(MODULE* module)
{
    fake_record("Player_Free " + fake_module_name(module));
    // Only fake_started is cleared. The module stays in fake_modules, so its name is still known.
    if (module == fake_started)
        fake_started = nullptr;
}
