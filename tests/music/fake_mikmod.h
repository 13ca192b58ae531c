// SPDX-License-Identifier: MIT
// fake_mikmod.h - a recording stand-in for the libmikmod functions and
// variables that the music service uses, and a scripted clock in place of
// music_clock.cpp. The unit tests link this library instead of libmikmod.
//
// Use: fake_reset() before each test, then script the results, run the
// service and compare fake_calls. Every call appends one line to fake_calls,
// e.g. "Player_Load zaruzeduro.xm 8 0", "Player_Start module 2",
// "sleep 5000". The clock moves only when slept or when a MikMod_Update is
// scripted to take time (a write that waits for the output).
#pragma once

#include <mikmod.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

constexpr std::int64_t fake_clock_start_us = 7000000000;   // the clock's reading after fake_reset

extern std::vector<std::string> fake_calls;   // every call, in order
extern std::int64_t fake_now_us;              // the clock's reading

extern int fake_init_result;                  // MikMod_Init's result; non-zero also sets MikMod_errno
extern std::deque<int> fake_init_results;     // per MikMod_Init before fake_init_result: results in turn
extern int fake_init_errno;                   // MikMod_errno after a failed MikMod_Init
extern bool fake_init_catches_sigint;         // MikMod_Init installs a SIGINT handler, as SDL's probe does
extern bool fake_init_probes_sdl;             // MikMod_Init installs handlers for SIGINT and SIGTERM where they
                                              // have their default action, unless SDL_NO_SIGNAL_HANDLERS is 1,
                                              // as SDL's probe does
extern int fake_init_raises;                  // MikMod_Init raises this signal after its probe; 0: none
extern bool fake_init_connects;               // a MikMod_Init that succeeds connects the output to a stand-in
                                              // server: a Unix socket pair whose output end it keeps open
                                              // until MikMod_Exit
extern int fake_server_socket;                // the server's end of that connection; -1: none
extern bool fake_library_up;                  // a MikMod_Init succeeded and no MikMod_Exit came since
extern const MODULE* fake_started;            // the module last given to Player_Start and not freed since; null: none
extern std::deque<bool> fake_loads;           // per Player_Load: true gives a new module, false null
                                              // with MikMod_errno MMERR_OPENING_FILE; when empty, a module
extern std::deque<bool> fake_active;          // per Player_Active; when empty, fake_active_default
extern bool fake_active_default;
// Every MikMod_Update first works (mixes) for fake_update_work_us, then loses
// the processor to other processes for as long as fake_update_preempted says,
// then waits for the output as long as fake_update_waits says (null: none);
// the clock moves on by all three. The work uses processor time; the wait
// blocks the thread (a wait longer than 0 adds one to fake_blocks), or, with
// fake_update_spins, uses processor time instead. A sleep blocks too.
extern std::int64_t fake_update_work_us;
extern std::function<std::int64_t()> fake_update_preempted;
extern std::function<std::int64_t()> fake_update_waits;
extern bool fake_update_spins;
// Sound every MikMod_Update writes, in microseconds: the last module started
// has its song clock (sngtime, in 2^-10 s) moved on by that much; 0 (the
// default): nothing, as an output fed by a thread of its own.
extern std::int64_t fake_update_writes_us;
extern std::int64_t fake_blocks;              // music_clock_blocks's reading
extern std::int64_t fake_cpu_us;              // music_clock_cpu_us's reading

// Empties the log and the scripts, frees the modules, sets the clock to
// fake_clock_start_us and md_mode, MikMod_errno, fake_blocks, fake_cpu_us and
// fake_update_writes_us to 0.
void fake_reset();
// The stand-in server goes away: its end of the output's connection closes.
void fake_server_goes_away();
// "module N" for the N-th module handed out since fake_reset (from 1), "null"
// for a null handle, "unknown" for anything else.
std::string fake_module_name(const MODULE* module);
// The handler last given to snd_lib_error_set_handler, or null.
using FakeAlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
extern FakeAlsaErrorHandler fake_alsa_handler;
