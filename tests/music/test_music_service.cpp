// SPDX-License-Identifier: MIT
// test_music_service.cpp - the music service against the recording stand-in
// for libmikmod and the scripted clock (fake_mikmod.h).
#include "fake_mikmod.h"
#include "frame_rate.h"
#include "music_service.h"
#include "music_service_state.h"
#include "output_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The service's record agrees with itself and with the library stand-in: the
// library is up exactly when the state says so, and the song the record holds
// is the one last started. Checked after every call into the service below.
void expect_record_holds()
{
    EXPECT_TRUE(music_service_consistent(&music_service)) << "state " << music_service.state;
    EXPECT_EQ(music_service_library_up(&music_service), fake_library_up) << "state " << music_service.state;
    if (music_service.module != nullptr) {
        EXPECT_EQ(music_service.module, fake_started) << "state " << music_service.state;
    }
}

// The service's three operations, each followed by expect_record_holds.
void service_start()
{
    music_start();
    expect_record_holds();
}

void service_frame_wait()
{
    music_frame_wait();
    expect_record_holds();
}

void service_stop()
{
    music_stop();
    expect_record_holds();
}

// Each test starts with a fresh library stand-in and a service that has not
// been started; SIGINT has its default action.
class MusicService : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        music_service = music_service_new();
        frame_interval_us = 0;
        std::signal(SIGINT, SIG_DFL);
    }

    void TearDown() override { std::signal(SIGINT, SIG_DFL); }

    // music_start with every call succeeding, then a setup dialogue that
    // lasts until the output has settled, so that the first frame wait pumps
    // at once; the log is emptied afterwards.
    void start_playing()
    {
        service_start();
        ASSERT_EQ(fake_module_name(music_service.module), "module 1");
        fake_now_us = music_service.due_us;
        fake_calls.clear();
    }

    // Runs music_start and returns what it wrote on standard error.
    static std::string start_and_capture_stderr()
    {
        testing::internal::CaptureStderr();
        service_start();
        return testing::internal::GetCapturedStderr();
    }

    // One frame wait of interval_us; returns how long it took on the clock.
    static std::int64_t wait_frame(std::int32_t interval_us)
    {
        frame_interval_us = interval_us;
        const std::int64_t before = fake_now_us;
        service_frame_wait();
        return fake_now_us - before;
    }
};

std::int64_t count_calls(const Calls& calls, const std::string& call)
{
    return std::count(calls.begin(), calls.end(), call);
}

// The log without the clock's entries: the calls into the library alone.
Calls library_calls(const Calls& calls)
{
    Calls out;
    for (const std::string& call : calls)
        if (call.rfind("sleep ", 0) != 0)
            out.push_back(call);
    return out;
}

// Whether order holds as a subsequence of calls: each entry after the one
// before it, with anything in between. The order that matters, not the log.
::testing::AssertionResult in_order(const Calls& calls, const Calls& order)
{
    auto at = calls.begin();
    for (const std::string& call : order) {
        at = std::find(at, calls.end(), call);
        if (at == calls.end())
            return ::testing::AssertionFailure() << "\"" << call << "\" missing, or out of order, in the log";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The log from the first call equal to from on (empty when there is none).
Calls calls_from(const Calls& calls, const std::string& from)
{
    return Calls(std::find(calls.begin(), calls.end(), from), calls.end());
}

// The service is silent for good: frames waits of interval_us each keep
// their interval and call nothing in the library.
void expect_silent_frames(int frames, std::int32_t interval_us)
{
    fake_calls.clear();
    for (int frame = 0; frame < frames; ++frame) {
        frame_interval_us = interval_us;
        const std::int64_t before = fake_now_us;
        service_frame_wait();
        EXPECT_EQ(fake_now_us - before, interval_us);
    }
    EXPECT_EQ(library_calls(fake_calls), Calls{});
}

// --- music_start -------------------------------------------------------------

TEST_F(MusicService, StartSetsUpTheLibraryAndStartsTheSongWithFourVoices)
{
    md_mode = DMODE_16BITS | DMODE_STEREO;   // the library's own defaults stay
    EXPECT_EQ(start_and_capture_stderr(), "");
    // Drivers and loaders before the initialisation, which sees software
    // mixing added to the defaults; the song loaded with 4 voices on the
    // library once it is up, and started. Nothing is pumped yet.
    EXPECT_TRUE(in_order(fake_calls, {"MikMod_RegisterAllDrivers", "MikMod_Init \"\" md_mode 0x000b"}));
    EXPECT_TRUE(in_order(fake_calls, {"MikMod_RegisterAllLoaders", "MikMod_Init \"\" md_mode 0x000b",
                                      "Player_Load zaruzeduro.xm 4 0", "Player_Start module 1"}));
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Init \"\" md_mode 0x000b"), 1);
    EXPECT_EQ(count_calls(fake_calls, "Player_Load zaruzeduro.xm 4 0"), 1);
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Update"), 0);
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Exit"), 0);
    EXPECT_EQ(fake_module_name(music_service.module), "module 1");
    EXPECT_EQ(music_service.state, music_state_settling);
}

// music_start runs once: a second call, in any state, is refused without a
// call into the library (the drivers and loaders would be registered again,
// the song leaked) and leaves the record as it was.
TEST_F(MusicService, ASecondStartIsRefusedWithoutTouchingTheLibrary)
{
    struct Case {
        const char* name;
        int init_result;
        std::deque<bool> loads;
        std::int32_t frames;   // 40 ms frame waits between the two starts
    } cases[] = {
        {"settling", 0, {}, 0},
        {"playing", 0, {}, 100},
        {"silent after a failed initialisation", 1, {}, 0},
        {"silent after a failed load", 0, {false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_init_result = c.init_result;
        fake_loads = c.loads;
        start_and_capture_stderr();
        for (std::int32_t frame = 0; frame < c.frames; ++frame)
            wait_frame(40000);
        const MusicState state = music_service.state;
        const MODULE* module = music_service.module;
        fake_calls.clear();
        EXPECT_EQ(start_and_capture_stderr(), "");
        EXPECT_EQ(library_calls(fake_calls), Calls{});
        EXPECT_EQ(music_service.state, state);
        EXPECT_EQ(music_service.module, module);
    }
}

// A new output gets its first pump 2 s after it opened, whatever the frames
// do meanwhile; after a dialogue that took longer, the first wait pumps at once.
TEST_F(MusicService, TheFirstPumpWaitsForTheOutputToSettle)
{
    for (std::int64_t dialogue_us : {std::int64_t{0}, std::int64_t{1500000}, std::int64_t{5000000}}) {
        SCOPED_TRACE("dialogue of " + std::to_string(dialogue_us) + " us");
        SetUp();
        service_start();
        const std::int64_t opened = fake_now_us;
        fake_now_us += dialogue_us;
        fake_calls.clear();
        std::vector<std::int64_t> pump_times;
        fake_update_waits = [&pump_times] {
            pump_times.push_back(fake_now_us);
            return std::int64_t{0};
        };
        for (int frame = 0; frame < 100; ++frame)
            EXPECT_EQ(wait_frame(40000), 40000);
        ASSERT_FALSE(pump_times.empty());
        EXPECT_EQ(pump_times.front(), std::max(opened + 2000000, opened + dialogue_us));
    }
}

TEST_F(MusicService, InterruptStillEndsTheProcessAfterADriverProbeCaughtIt)
{
    for (int init_result : {0, 1}) {
        SCOPED_TRACE("MikMod_Init result " + std::to_string(init_result));
        SetUp();
        fake_init_catches_sigint = true;
        fake_init_result = init_result;
        start_and_capture_stderr();
        struct sigaction action {};
        sigaction(SIGINT, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL);
    }
}

TEST_F(MusicService, InterruptAndTerminateEndTheProcessDuringTheProbe)
{
    // A probe may wait long, or for ever, on a sound server that does not
    // answer; SDL's, unless told otherwise, catches both signals meanwhile.
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        std::signal(SIGTERM, SIG_DFL);
        fake_reset();
        fake_init_probes_sdl = true;
        fake_init_raises = number;
        EXPECT_EXIT(music_start(), testing::KilledBySignal(number), "");
    }
}

TEST_F(MusicService, AlsaErrorLinesAreDroppedFromTheProbeOn)
{
    start_and_capture_stderr();
    ASSERT_NE(fake_alsa_handler, nullptr);
    const auto quieted = std::find(fake_calls.begin(), fake_calls.end(), "snd_lib_error_set_handler");
    const auto probed = std::find(fake_calls.begin(), fake_calls.end(), "MikMod_RegisterAllDrivers");
    EXPECT_LT(quieted, probed);

    testing::internal::CaptureStderr();
    fake_alsa_handler("confmisc.c", 855, "parse_card", -2, "cannot find card '%d'", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- music_frame_wait: time and pumps ----------------------------------------------

// A typed rate above 1000000 frames per second makes the interval 0: no wait
// sleeps, and each makes the one pump that is due, if any, so that the song
// is fed on the pacing's spacing while the frames run as fast as they can
// (here 0.1 ms each, drawn and written).
TEST_F(MusicService, IntervalZeroNeverSleepsAndStillFeedsThePlayer)
{
    start_playing();
    OutputModel output{250000, 23220, 0};
    fake_update_writes_us = output.write_us;
    fake_update_waits = [&output] { return output_model_write(&output, fake_now_us); };
    output.count_from_us = fake_now_us + 1000000;   // once the first writes have filled it
    const std::int64_t begin = fake_now_us;
    std::int64_t frames = 0;
    while (fake_now_us - begin < 10000000) {
        wait_frame(0);
        fake_now_us += 100;
        ++frames;
    }
    output_model_play_until(&output, fake_now_us);
    for (const std::string& call : fake_calls)
        EXPECT_NE(call.rfind("sleep ", 0), 0u) << call;
    EXPECT_EQ(output.dry_us, 0);
    // The frames keep their rate: what the pumps waited is a small share.
    EXPECT_LT(output.waited_us, (fake_now_us - begin) / 10);
    EXPECT_GT(frames, 10000000 / 100 * 9 / 10);
    EXPECT_EQ(fake_module_name(music_service.module), "module 1");
    EXPECT_EQ(music_service.state, music_state_playing);
}

// Frame rates 50, 25, 10, 3 and 1 and an interval just past a multiple of the
// shortest pump spacing: every call takes its interval exactly (pumps take no
// time here), and pumps that write nothing (an output fed by a thread of its
// own) come on the shortest spacing across the calls, never sleeping longer.
TEST_F(MusicService, EachWaitTakesItsIntervalAndPumpsOnASteadySpacing)
{
    for (std::int32_t interval : {20000, 40000, 100000, 333333, 1000000, 5001}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        SetUp();
        start_playing();
        std::vector<std::int64_t> pump_times;
        fake_update_waits = [&pump_times] {
            pump_times.push_back(fake_now_us);
            return std::int64_t{0};
        };
        const std::int64_t begin = fake_now_us;
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_EQ(wait_frame(interval), interval);

        EXPECT_EQ(pump_times.front(), begin);   // the first call pumps at once
        for (std::size_t i = 1; i < pump_times.size(); ++i)
            EXPECT_EQ(pump_times[i] - pump_times[i - 1], music_pacing_gap_min_us);
        EXPECT_EQ(static_cast<std::int64_t>(pump_times.size()), 5 * interval / music_pacing_gap_min_us + 1);
        for (const std::string& call : fake_calls) {
            if (call.rfind("sleep ", 0) == 0) {
                EXPECT_LE(std::stoll(call.substr(6)), music_pacing_gap_min_us) << call;
            }
        }
        EXPECT_EQ(count_calls(fake_calls, "Player_Active"), count_calls(fake_calls, "MikMod_Update"));
    }
}

TEST_F(MusicService, AWriteThatWaitsForTheOutputShortensTheSleep)
{
    start_playing();
    // The first pump waits 30 ms of a 40 ms interval: the call still ends after 40 ms.
    std::vector<std::int64_t> takes = {30000};
    fake_update_waits = [&takes] {
        const std::int64_t took = takes.empty() ? std::int64_t{0} : takes.front();
        if (!takes.empty())
            takes.erase(takes.begin());
        return took;
    };
    EXPECT_EQ(wait_frame(40000), 40000);

    // A pump that runs past the end of the interval ends the call at once
    // (the frames stopped for a second: a pump is due as the call starts).
    takes = {35000};
    fake_now_us += 1000000;
    fake_calls.clear();
    EXPECT_EQ(wait_frame(20000), 35000);
    EXPECT_EQ(fake_calls, (Calls{"Player_Active", "MikMod_Update"}));
}

// Pumps that take longer to mix than the shortest spacing without waiting for
// the output (a slow machine, a dear stretch of song) follow each other back
// to back, and every wait still ends within one pump of its interval.
TEST_F(MusicService, PumpsSlowerThanTheirSpacingStillEndEachWaitOnTime)
{
    start_playing();
    fake_update_work_us = 6000;
    for (int frame = 0; frame < 50; ++frame) {
        SCOPED_TRACE(frame);
        fake_calls.clear();
        const std::int64_t took = wait_frame(40000);
        EXPECT_GE(took, 40000);
        EXPECT_LT(took, 40000 + 6000);
        EXPECT_GE(count_calls(fake_calls, "MikMod_Update"), 40000 / 6000);
    }
}

// Pumps keep a cadence: a pump that takes 3 ms to mix (or loses the
// processor) without waiting does not push the next one back; each starts
// the spacing in effect after the last pump from the moment the last was due.
TEST_F(MusicService, PumpsThatTakeTimeKeepTheCadence)
{
    start_playing();
    fake_update_work_us = 3000;
    std::int64_t pumps = 0;
    fake_update_preempted = [&pumps] { return ++pumps % 4 == 0 ? std::int64_t{2000} : std::int64_t{0}; };
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> spacings;   // music_service.pacing.gap_us as each pump starts: set by the one before
    fake_update_waits = [&] {
        const std::int64_t lost = pumps % 4 == 0 ? 2000 : 0;
        starts.push_back(fake_now_us - fake_update_work_us - lost);
        spacings.push_back(music_service.pacing.gap_us);
        return std::int64_t{0};
    };
    wait_frame(1000000);
    ASSERT_GT(starts.size(), 40u);
    for (std::size_t i = 2; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], spacings[i]) << "pump " << i;
}

// Runs frame loops of 10 s at 1 to 50 frames per second, drawing each frame
// for 2 ms, against an output; work_us is what a pump takes to mix.
struct FrameRun {
    std::vector<std::int64_t> periods;   // from the start of one frame to the next
    std::int64_t total_us = 0;
};

FrameRun run_frames(OutputModel& output, std::int64_t work_us, std::int32_t interval)
{
    constexpr std::int64_t draw_us = 2000;
    constexpr std::int64_t run_us = 10000000;
    fake_update_work_us = work_us;
    fake_update_writes_us = output.write_us;
    fake_update_waits = [&output] { return output_model_write(&output, fake_now_us); };
    FrameRun run;
    const std::int64_t begin = fake_now_us;
    while (fake_now_us - begin < run_us) {
        const std::int64_t frame_start = fake_now_us;
        fake_now_us += draw_us;
        frame_interval_us = interval;
        service_frame_wait();
        run.periods.push_back(fake_now_us - frame_start);
        fake_calls.clear();
    }
    output_model_play_until(&output, fake_now_us);
    run.total_us = fake_now_us - begin;
    // An output that plays is never taken for lost, however it is paced.
    EXPECT_EQ(fake_module_name(music_service.module), "module 1");
    EXPECT_EQ(music_service.state, music_state_playing);
    return run;
}

// Outputs that take 23.2 ms of sound per pump (1024 sample frames at 44.1 kHz,
// the PulseAudio driver) into 150 ms of buffer, with room at once or in 20 ms
// chunks, and pumps that mix for 0.3 or 3 ms: the output never runs dry, the
// writes wait less than 10% of the time (pumps come a little faster than the
// output plays, and the waits take up the difference), at least 9 frames in
// 10 keep their period (give or take one pump's mixing and the short wait of
// a pump that comes a little early), and so does the mean period.
TEST_F(MusicService, PumpsKeepABlockingOutputFedWithoutStretchingTheFrames)
{
    struct Case {
        std::int64_t grant_us;
        std::int64_t work_us;
    };
    for (const Case output_case : {Case{0, 300}, Case{20000, 300}, Case{0, 3000}, Case{20000, 3000}})
        for (std::int32_t rate : {1, 3, 10, 25, 50}) {
            const std::int32_t interval = 1000000 / rate;
            SCOPED_TRACE("room every " + std::to_string(output_case.grant_us) + " us, mixing "
                         + std::to_string(output_case.work_us) + " us, frames per second " + std::to_string(rate));
            SetUp();
            start_playing();
            OutputModel output{150000, 23220, output_case.grant_us};
            const FrameRun run = run_frames(output, output_case.work_us, interval);

            EXPECT_EQ(output.dry_us, 0);
            EXPECT_LT(output.waited_us, run.total_us / 10);
            const std::int64_t frame_us = interval + 2000;
            const std::int64_t early_wait_us = output.write_us / 64;
            const std::int64_t kept = std::count_if(run.periods.begin(), run.periods.end(), [&](std::int64_t period) {
                return period <= frame_us + output_case.work_us + early_wait_us;
            });
            EXPECT_GE(kept * 10, static_cast<std::int64_t>(run.periods.size()) * 9);
            const std::int64_t frames = static_cast<std::int64_t>(run.periods.size());
            EXPECT_LT(run.total_us, frames * (frame_us * 105 / 100 + output_case.work_us));
        }
}

// An output whose connection is watched (a sound server's stream) is filled
// over the frames' idle time and kept under its cap, so that no pump finds it
// full: a pump that does waits until the server asks for more, which a
// PulseAudio server does about every 100 ms, longer than a frame's idle
// time. A buffer of 250 ms (libpulse's default) with room at once, in 20 ms
// or in 100 ms chunks never makes a pump wait and never runs dry, and every
// frame keeps its period to within one pump's mixing. One of 150 ms makes the
// first pumps wait, and the cap comes down below it within the first second;
// no pump waits after that.
TEST_F(MusicService, AWatchedOutputIsFilledInTheIdleTimeAndNeverFoundFull)
{
    struct Case {
        std::int64_t capacity_us;
        std::int64_t grant_us;
        std::int64_t waits_after_us;   // clock time from the first pump after which no pump waits
    };
    for (const Case output_case : {Case{250000, 0, 0}, Case{250000, 20000, 0}, Case{250000, 100000, 0},
                                   Case{150000, 20000, 1000000}})
        for (std::int32_t rate : {25, 50}) {
            const std::int32_t interval = 1000000 / rate;
            SCOPED_TRACE("a buffer of " + std::to_string(output_case.capacity_us) + " us, room every "
                         + std::to_string(output_case.grant_us) + " us, frames per second " + std::to_string(rate));
            SetUp();
            fake_init_connects = true;
            start_playing();
            ASSERT_FALSE(music_service.watch.sockets.empty());
            OutputModel output{output_case.capacity_us, 23220, output_case.grant_us};
            output.count_from_us = fake_now_us + output_case.waits_after_us;
            const FrameRun run = run_frames(output, 300, interval);

            EXPECT_EQ(output.waited_us, 0);
            EXPECT_EQ(output.dry_us, 0);
            const std::int64_t late = std::count_if(run.periods.begin(), run.periods.end(), [&](std::int64_t period) {
                return period > interval + 2000 + 300;
            });
            EXPECT_LE(late * 1000000, output_case.waits_after_us * rate) << "frames held past a pump's mixing";
        }
}

// On a busy machine other processes take the processor in the middle of some
// pumps: every third pump loses 3 ms, or every fifth 8 ms, without blocking.
// Such a pump is slow, not held back by a full output; taken for a wait, it
// would spread the pumps until the output runs dry.
TEST_F(MusicService, PumpsSlowedByOtherProcessesKeepTheOutputFed)
{
    struct Case {
        std::int64_t every;
        std::int64_t lost_us;
        std::int64_t grant_us;
    };
    for (const Case busy : {Case{3, 3000, 0}, Case{3, 3000, 20000}, Case{5, 8000, 0}, Case{5, 8000, 20000}})
        for (std::int32_t rate : {10, 25, 50}) {
            SCOPED_TRACE("every " + std::to_string(busy.every) + " pumps " + std::to_string(busy.lost_us)
                         + " us lost, room every " + std::to_string(busy.grant_us) + " us, frames per second "
                         + std::to_string(rate));
            SetUp();
            start_playing();
            std::int64_t pumps = 0;
            fake_update_preempted = [&pumps, busy] { return ++pumps % busy.every == 0 ? busy.lost_us : 0; };
            OutputModel output{150000, 23220, busy.grant_us};
            run_frames(output, 300, 1000000 / rate);
            EXPECT_EQ(output.dry_us, 0);
        }
}

// An output that takes a 50 ms period per pump into 250 ms of buffer (the ALSA
// driver) is never starved, whatever the frame rate.
TEST_F(MusicService, AnOutputWithLargeWritesNeverRunsDry)
{
    for (std::int32_t rate : {1, 3, 10, 25, 50}) {
        SCOPED_TRACE("frames per second " + std::to_string(rate));
        SetUp();
        start_playing();
        OutputModel output{250000, 50000, 50000};
        run_frames(output, 300, 1000000 / rate);
        EXPECT_EQ(output.dry_us, 0);
    }
}

// An output that waits by spinning on the processor (the ALSA driver, on a
// device opened not to block) never runs dry either, and keeps nearly as many
// frames on time as one that blocks, with as little time spent waiting.
TEST_F(MusicService, AnOutputThatSpinsIsPacedAsOneThatBlocks)
{
    struct Case {
        std::int64_t capacity_us;
        std::int64_t write_us;
        std::int64_t grant_us;
    };
    for (const Case out : {Case{150000, 23220, 0}, Case{150000, 23220, 20000}, Case{250000, 50000, 50000}})
        for (std::int32_t rate : {10, 25, 50}) {
            SCOPED_TRACE("writes of " + std::to_string(out.write_us) + " us, room every "
                         + std::to_string(out.grant_us) + " us, frames per second " + std::to_string(rate));
            FrameRun runs[2];
            OutputModel outputs[2] = {{out.capacity_us, out.write_us, out.grant_us},
                                      {out.capacity_us, out.write_us, out.grant_us}};
            for (int spins = 0; spins < 2; ++spins) {
                SetUp();
                start_playing();
                fake_update_spins = spins == 1;
                runs[spins] = run_frames(outputs[spins], 300, 1000000 / rate);
            }
            EXPECT_EQ(outputs[1].dry_us, 0);
            // Filling a buffer of five such periods at the start takes a long
            // wait per pump; how pumps then keep pace with large periods is
            // told in test_music_pacing.
            if (out.write_us < 50000) {
                const std::int64_t frame_us = 1000000 / rate + 2000;
                std::int64_t kept[2];
                for (int k = 0; k < 2; ++k)
                    kept[k] = std::count_if(runs[k].periods.begin(), runs[k].periods.end(),
                                            [&](std::int64_t period) { return period <= frame_us + 300; });
                EXPECT_GE(kept[1] * 10, kept[0] * 9);
                EXPECT_LT(outputs[1].waited_us, runs[1].total_us / 10);
            }
        }
}

// An output that stops making writes wait (after it had, which widened the
// spacing) gets pumps at the shortest spacing again.
TEST_F(MusicService, AnOutputThatNeverWaitsIsPumpedAtTheShortestSpacing)
{
    start_playing();
    fake_update_writes_us = 23220;
    std::int64_t pumps = 0;
    fake_update_waits = [&pumps] { return ++pumps % 2 == 0 ? std::int64_t{5000} : std::int64_t{0}; };
    for (int frame = 0; frame < 10; ++frame)
        wait_frame(40000);
    ASSERT_GT(music_service.pacing.gap_us, 20000) << "the waits did not widen the spacing";
    fake_update_waits = nullptr;
    for (int frame = 0; frame < 300; ++frame)
        wait_frame(40000);
    EXPECT_EQ(music_service.pacing.gap_us, music_pacing_gap_min_us);
}

// Pumps that did not wait for the output keep the spacing at its shortest: a
// write that blocks for a moment after mixing, a song that grows dearer to
// mix pump by pump. A pump now and then that mixes a dearer stretch looks
// like a spin on a full output: it may widen the spacing, but never past what
// one pump writes (23.2 ms here).
TEST_F(MusicService, PumpsThatOnlyMixAreNotTakenForWaits)
{
    struct Case {
        const char* name;
        std::int64_t (*work_us)(std::int64_t pump);   // mixing of the pump after pump number pump
        std::int64_t blocked_us;                     // how long every write blocks
        std::int64_t widest_us;                      // widest spacing allowed
    } cases[] = {
        {"mixing 3 ms, blocking 1 us", [](std::int64_t) { return std::int64_t{3000}; }, 1, music_pacing_gap_min_us},
        {"every fifth pump 2.7 ms dearer",
         [](std::int64_t pump) { return pump % 5 == 4 ? std::int64_t{3000} : std::int64_t{300}; }, 0, 23219},
        {"dearer by 0.5 us a pump, up to 2.8 ms",
         [](std::int64_t pump) { return std::min<std::int64_t>(300 + pump / 2, 2800); }, 0, music_pacing_gap_min_us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();   // a fresh stand-in and service for each case
        start_playing();
        std::int64_t pumps = 0;
        std::int64_t widest_us = 0;
        fake_update_writes_us = 23220;
        fake_update_work_us = c.work_us(0);
        fake_update_waits = [&] {
            fake_update_work_us = c.work_us(++pumps);
            widest_us = std::max(widest_us, music_service.pacing.gap_us);
            return c.blocked_us;
        };
        for (int frame = 0; frame < 500; ++frame) {
            wait_frame(40000);
            fake_calls.clear();
        }
        EXPECT_GT(pumps, 500 * 40000 / 23220);
        EXPECT_GE(widest_us, music_pacing_gap_min_us);
        EXPECT_LE(widest_us, c.widest_us);
    }
}

// --- music_frame_wait: the song's end ----------------------------------------------

TEST_F(MusicService, AnEndedSongIsLoadedAfreshWithEightVoicesAndNotPumpedInThatPump)
{
    start_playing();
    fake_active = {true, false, true};
    EXPECT_EQ(wait_frame(15000), 15000);
    // The old song stopped and freed before the new one is loaded; the pump
    // that found the end feeds nothing, the next ones feed the new song.
    EXPECT_TRUE(in_order(fake_calls, {"Player_Active", "MikMod_Update", "Player_Active", "Player_Stop",
                                      "Player_Free module 1", "Player_Load zaruzeduro.xm 8 0", "Player_Start module 2",
                                      "sleep 5000", "Player_Active", "MikMod_Update"}));
    const Calls reload = calls_from(fake_calls, "Player_Stop");
    const Calls reload_pump(reload.begin(), std::find(reload.begin(), reload.end(), "sleep 5000"));
    EXPECT_EQ(count_calls(reload_pump, "MikMod_Update"), 0);
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Update"), 3);
    EXPECT_EQ(fake_module_name(music_service.module), "module 2");
}

TEST_F(MusicService, ASongInactiveAtOnceIsReloadedAtEveryPump)
{
    start_playing();
    fake_active_default = false;
    EXPECT_EQ(wait_frame(10000), 10000);
    // Pumps at 0, 5 and 10 ms: each frees the module the one before started.
    EXPECT_TRUE(in_order(fake_calls, {"Player_Free module 1", "Player_Start module 2", "Player_Free module 2",
                                      "Player_Start module 3", "Player_Free module 3", "Player_Start module 4"}));
    EXPECT_EQ(count_calls(fake_calls, "Player_Load zaruzeduro.xm 8 0"), 3);
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Update"), 0);
}

// --- music_frame_wait: a lost output ------------------------------------------

// Frame waits of 40 ms until the log holds call or limit_us has passed on the
// clock; returns the clock time at which the wait that logged it ended (0:
// never). The log is kept.
std::int64_t frames_until(const std::string& call, std::int64_t limit_us)
{
    const std::int64_t end_us = fake_now_us + limit_us;
    while (fake_now_us < end_us) {
        frame_interval_us = 40000;
        service_frame_wait();
        if (std::find(fake_calls.begin(), fake_calls.end(), call) != fake_calls.end())
            return fake_now_us;
    }
    return 0;
}

// An output that plays for 5 s (a buffer of 250 ms, writes of 23.2 ms) and
// then takes every write at once and plays nothing (libmikmod's PulseAudio
// driver once its server has gone) is given up within a second: the song is
// released and the library shut down, and no pump mixes any more. The
// output is tried again at the start of the next frame wait and then every
// quarter of a second until it opens; the song is loaded at the start of the wait
// after the open, so that the open and the load hold different frames, and
// plays afresh from its start with 8 voices once the output has settled for
// 2 s from its open, as at the start. The frames keep their interval
// throughout and nothing is written on standard error.
TEST_F(MusicService, AnOutputThatDropsTheSoundIsGivenUpAndTriedAgainUntilItOpens)
{
    start_playing();
    OutputModel output{250000, 23220, 0};
    fake_update_writes_us = output.write_us;
    fake_update_waits = [&output] { return output_model_write(&output, fake_now_us); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(frames_until("MikMod_Exit", 5000000), 0) << "an output that plays was given up";
    fake_update_waits = nullptr;
    fake_init_results = {1, 1, 0};   // two attempts fail, the third opens the output
    const std::int64_t dropped_at = fake_now_us;
    fake_calls.clear();
    const std::int64_t lost_at = frames_until("MikMod_Exit", 10000000);
    ASSERT_NE(lost_at, 0) << "the output was never given up";
    EXPECT_LT(lost_at - dropped_at, 1000000);
    // The song released before the library goes down.
    EXPECT_TRUE(in_order(fake_calls, {"MikMod_Update", "Player_Stop", "Player_Free module 1", "MikMod_Exit"}));
    const Calls after_loss = calls_from(fake_calls, "MikMod_Exit");
    EXPECT_EQ(count_calls(after_loss, "MikMod_Update"), 0);
    EXPECT_EQ(music_service.module, nullptr);
    EXPECT_EQ(music_service.state, music_state_lost);

    // The first attempt in the next frame wait.
    std::vector<std::int64_t> attempts;
    if (count_calls(after_loss, "MikMod_Init \"\" md_mode 0x0008") == 0) {
        fake_calls.clear();
        attempts.push_back(frames_until("MikMod_Init \"\" md_mode 0x0008", 40000));
        ASSERT_NE(attempts.back(), 0) << "no attempt in the frame after the loss";
        EXPECT_EQ(fake_calls.front(), "MikMod_Init \"\" md_mode 0x0008") << "not at the start of the wait";
    } else {
        attempts.push_back(lost_at);
    }
    for (int attempt = 1; attempt < 3; ++attempt) {
        fake_calls.clear();
        attempts.push_back(frames_until("MikMod_Init \"\" md_mode 0x0008", 3000000));
        ASSERT_NE(attempts.back(), 0) << "attempt " << attempt;
    }
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], 250000 - 40000);
        EXPECT_LE(attempts[i] - attempts[i - 1], 250000 + 40000);
    }
    EXPECT_EQ(count_calls(fake_calls, "Player_Load zaruzeduro.xm 8 0"), 0) << "loaded in the wait of the open";
    EXPECT_EQ(music_service.state, music_state_opening);
    fake_calls.clear();
    EXPECT_EQ(wait_frame(40000), 40000);
    EXPECT_EQ(fake_calls.front(), "Player_Load zaruzeduro.xm 8 0") << "not at the start of the wait";
    EXPECT_TRUE(in_order(fake_calls, {"Player_Load zaruzeduro.xm 8 0", "Player_Start module 2"}));
    EXPECT_EQ(fake_module_name(music_service.module), "module 2");
    EXPECT_EQ(music_service.state, music_state_settling);
    // The output opened again settles for 2 s before the song is pumped.
    fake_calls.clear();
    const std::int64_t pumped_at = frames_until("MikMod_Update", 3000000);
    EXPECT_GE(pumped_at - attempts.back(), 2000000 - 40000);
    EXPECT_LE(pumped_at - attempts.back(), 2000000 + 40000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Every frame wait kept its interval, lost or not.
    fake_calls.clear();
    fake_update_writes_us = 0;
    for (int frame = 0; frame < 30; ++frame)
        EXPECT_EQ(wait_frame(40000), 40000);
}

// An output that ran dry (the frames stopped for a second) and is lost before
// it was full again is given up within a second as well: how much it holds
// was seen before, so the search does not wait for a buffer of many seconds.
TEST_F(MusicService, AnOutputLostRightAfterRunningDryIsGivenUpSoon)
{
    start_playing();
    OutputModel output{250000, 23220, 0};
    fake_update_writes_us = output.write_us;
    fake_update_waits = [&output] { return output_model_write(&output, fake_now_us); };
    ASSERT_EQ(frames_until("MikMod_Exit", 5000000), 0) << "an output that plays was given up";
    fake_now_us += 1000000;
    fake_update_waits = nullptr;
    const std::int64_t dropped_at = fake_now_us;
    const std::int64_t lost_at = frames_until("MikMod_Exit", 10000000);
    ASSERT_NE(lost_at, 0) << "the output was never given up";
    EXPECT_LT(lost_at - dropped_at, 1000000);
}

// An output that holds what it is given is never given up, even when the
// frames stop for a while (Ctrl-Z, a terminal that does not read) and the
// pumps then come back to back to fill it again, and even when it holds
// seconds and makes room for them at once (a modelled 8 s buffer that a sink
// empties 4 s at a time; a real server asked for PULSE_LATENCY_MSEC=8000 can
// take more at once, and may be taken for lost: see the README's limits).
TEST_F(MusicService, AnOutputThatPlaysIsNeverGivenUp)
{
    struct Case {
        std::int64_t capacity_us;
        std::int64_t grant_us;
    };
    for (const Case out : {Case{250000, 0}, Case{250000, 20000}, Case{4000000, 0}, Case{8000000, 4000000}}) {
        SCOPED_TRACE("a buffer of " + std::to_string(out.capacity_us) + " us, room every " + std::to_string(out.grant_us)
                     + " us");
        SetUp();
        start_playing();
        OutputModel output{out.capacity_us, 23220, out.grant_us};
        fake_update_writes_us = output.write_us;
        fake_update_waits = [&output] { return output_model_write(&output, fake_now_us); };
        for (int frame = 0; frame < 2000; ++frame) {
            if (frame % 500 == 499)
                fake_now_us += 10000000;
            wait_frame(40000);
            fake_calls.clear();
        }
        EXPECT_EQ(fake_module_name(music_service.module), "module 1");
        EXPECT_EQ(music_service.state, music_state_playing);
    }
}

// An output that drops the sound from its first write on (its server went
// away during the settle, the dialogue or the first frames) is given up
// within a second as well, although before it has ever been full its buffer
// could hold many seconds: pumps that never wait soon come at once.
TEST_F(MusicService, AnOutputThatNeverPlayedIsGivenUpToo)
{
    start_playing();
    fake_update_writes_us = 23220;
    const std::int64_t begin = fake_now_us;
    const std::int64_t lost_at = frames_until("MikMod_Exit", 10000000);
    ASSERT_NE(lost_at, 0);
    EXPECT_LT(lost_at - begin, 1000000);
}

// The server of the output goes away (during the setup dialogue, in the
// first frames while the output settles, or while the song plays, at any
// frame rate): its connection closes, and within one look's spacing (50 ms)
// of that a pump comes (a settle ends) and the pumps put the output to the
// count's test. Writes into the gone server are taken at once and play
// nothing, and the output, counted as full at the cap it was kept under, is
// given up within a tenth of a second; it is opened again at the start of a frame wait, no sooner than half a second
// after it last opened, and settles afresh. A connection that stays leaves
// the settle whole. Every frame wait keeps its interval.
TEST_F(MusicService, AServerGoneIsSeenByTheOutputsConnection)
{
    struct Case {
        const char* name;
        std::int64_t dialogue_us;     // how long the setup dialogue lasts
        std::int64_t gone_after_us;   // when the server goes away, from the start; -1: never
        std::int32_t interval_us;     // the frame interval
    };
    const Case cases[] = {
        {"a connection that stays", 0, -1, 40000},
        {"gone during the dialogue", 500000, 200000, 40000},
        {"gone in the first frames at 25 fps", 0, 300000, 40000},
        {"gone after the first frame at 1 fps", 0, 1000000, 1000000},
        {"gone in the first frames at 1000 fps", 0, 300000, 1000},
        {"gone while the song plays at 25 fps", 0, 3000000, 40000},
        {"gone while the song plays at 50 fps", 0, 3000000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_init_connects = true;
        OutputModel output{250000, 23220, 100000};
        fake_update_writes_us = output.write_us;
        std::int64_t first_pump_us = 0;
        bool gone = false;
        std::int64_t pumped_after_gone_us = 0;
        fake_update_waits = [&] {
            if (first_pump_us == 0)
                first_pump_us = fake_now_us;
            if (!gone)
                return output_model_write(&output, fake_now_us);
            if (pumped_after_gone_us == 0)
                pumped_after_gone_us = fake_now_us;
            return std::int64_t{0};
        };
        service_start();
        ASSERT_EQ(music_service.state, music_state_settling);
        fake_calls.clear();
        const std::int64_t opened_us = fake_now_us;
        std::int64_t gone_us = 0;
        if (c.dialogue_us > 0) {
            fake_now_us += c.gone_after_us;
            fake_server_goes_away();
            gone = true;
            gone_us = opened_us + c.dialogue_us;   // seen at the first frame
            fake_now_us = gone_us;
        }
        // Frames of the case's interval until call is logged or limit_us has
        // passed; the log of the last frame begins at frame_start.
        std::size_t frame_start = 0;
        auto frames_until_call = [&c, &frame_start](const std::string& call, std::int64_t limit_us) {
            const std::int64_t end_us = fake_now_us + limit_us;
            while (fake_now_us < end_us) {
                frame_start = fake_calls.size();
                EXPECT_EQ(wait_frame(c.interval_us), c.interval_us);
                if (std::find(fake_calls.begin(), fake_calls.end(), call) != fake_calls.end())
                    return true;
            }
            return false;
        };
        if (c.dialogue_us == 0 && c.gone_after_us >= 0) {
            ASSERT_FALSE(frames_until_call("MikMod_Exit", c.gone_after_us));
            fake_server_goes_away();
            gone = true;
            gone_us = fake_now_us;
            fake_calls.clear();
        }
        if (c.gone_after_us < 0) {
            ASSERT_TRUE(frames_until_call("MikMod_Update", 3000000));
            EXPECT_EQ(first_pump_us, opened_us + 2000000);
            continue;
        }
        ASSERT_TRUE(frames_until_call("MikMod_Exit", 1000000 + c.interval_us));
        EXPECT_GE(pumped_after_gone_us, gone_us);
        EXPECT_LE(pumped_after_gone_us, gone_us + 50000);
        EXPECT_LE(fake_now_us, gone_us + 100000 + c.interval_us) << "given up later than the frame after its look";
        EXPECT_TRUE(in_order(fake_calls, {"MikMod_Update", "Player_Free module 1", "MikMod_Exit"}));
        EXPECT_EQ(music_service.state, music_state_lost);
        // Opened again at a wait's start, half a second after the last open at the soonest.
        const std::int64_t soonest_us = std::max(fake_now_us - c.interval_us, opened_us + 500000);
        fake_calls.clear();
        ASSERT_TRUE(frames_until_call("MikMod_Init \"\" md_mode 0x0008", soonest_us + c.interval_us + 50000 - fake_now_us));
        EXPECT_EQ(fake_calls[frame_start], "MikMod_Init \"\" md_mode 0x0008") << "not at the start of the wait";
        EXPECT_GE(fake_now_us - c.interval_us, soonest_us);
        const std::int64_t reopened_us = fake_now_us - c.interval_us;
        EXPECT_FALSE(music_service.watch.sockets.empty()) << "its new connection is watched";
        // The song loaded at the start of the next wait, and first pumped 2 s after the open.
        ASSERT_TRUE(frames_until_call("Player_Load zaruzeduro.xm 8 0", c.interval_us));
        EXPECT_EQ(fake_calls[frame_start], "Player_Load zaruzeduro.xm 8 0") << "not at the start of the wait";
        first_pump_us = 0;
        fake_calls.clear();
        ASSERT_TRUE(frames_until_call("MikMod_Update", 3000000));
        EXPECT_GE(first_pump_us, reopened_us + 2000000) << "the output opened again settles afresh";
        EXPECT_LE(first_pump_us, reopened_us + 2000000 + c.interval_us);
    }
}

// A server that takes every stream and drops it at once: each output is seen
// closed at its first look and given up, and it is opened again at most
// once every half second, however often the frames come.
TEST_F(MusicService, AServerThatDropsEveryStreamIsTriedEveryHalfSecondAtMost)
{
    fake_init_connects = true;
    fake_update_writes_us = 23220;
    service_start();
    fake_calls.clear();
    for (int frame = 0; frame < 100; ++frame) {
        fake_server_goes_away();
        EXPECT_EQ(wait_frame(40000), 40000);
    }
    const std::int64_t opens = count_calls(fake_calls, "MikMod_Init \"\" md_mode 0x0008");
    EXPECT_GE(opens, 4) << "it stopped trying";
    EXPECT_LE(opens, 4000000 / 500000 + 1);
    EXPECT_NE(music_service.state, music_state_silent) << "it gave the music up for good";
}

// The search for a lost output ends at music_stop.
TEST_F(MusicService, StopEndsTheSearchForALostOutput)
{
    start_playing();
    fake_update_writes_us = 23220;
    ASSERT_NE(frames_until("MikMod_Exit", 10000000), 0);
    fake_init_result = 1;
    service_stop();
    expect_silent_frames(100, 40000);
}

// --- music_stop ---------------------------------------------------------------

TEST_F(MusicService, StopReleasesTheSongAndShutsTheLibraryDown)
{
    start_playing();
    service_stop();
    EXPECT_TRUE(in_order(fake_calls, {"Player_Stop", "Player_Free module 1", "MikMod_Exit"}));
    EXPECT_EQ(count_calls(fake_calls, "MikMod_Exit"), 1);
    EXPECT_EQ(music_service.module, nullptr);
    EXPECT_EQ(music_service.state, music_state_off);
}

// The library is shut down only while it is up: never before music_start,
// never after an initialisation that failed, never twice, whatever the order
// of the calls (the real library crashes on an exit without an
// initialisation). Each case counts the MikMod_Exit calls that its steps
// make in all.
TEST_F(MusicService, StopShutsTheLibraryDownOnlyWhileItIsUp)
{
    enum Step : std::int32_t { start, stop, frames, lose_output };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int init_result;
        std::deque<bool> loads;
        std::int64_t exits;
    } cases[] = {
        {"stop before start", {stop, stop}, 0, {}, 0},
        {"stop after a failed initialisation", {start, stop, stop}, 1, {}, 0},
        {"stop after a failed load", {start, stop}, 0, {false}, 1},
        {"stop while settling, twice", {start, stop, stop}, 0, {}, 1},
        {"stop while playing", {start, frames, stop}, 0, {}, 1},
        {"stop after a failed reload", {start, frames, stop}, 0, {true, false}, 1},
        {"stop while the output is lost", {start, lose_output, stop}, 0, {}, 1},
        {"stop, then frames, then stop", {start, frames, stop, frames, stop}, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_loads = c.loads;
        for (Step step : c.steps) {
            switch (step) {
            case start:
                fake_init_result = c.init_result;
                start_and_capture_stderr();
                fake_init_result = 0;
                break;
            case stop:
                service_stop();
                break;
            case frames:
                fake_active = {true, false};   // the song ends at once: a reload
                for (int frame = 0; frame < 100; ++frame)
                    wait_frame(40000);
                break;
            case lose_output:
                fake_init_result = 1;   // the output stays away
                fake_update_writes_us = 23220;
                fake_now_us = music_service.due_us;
                frames_until("MikMod_Exit", 10000000);
                ASSERT_EQ(music_service.state, music_state_lost);
                break;
            }
        }
        EXPECT_EQ(count_calls(fake_calls, "MikMod_Exit"), c.exits);
        EXPECT_EQ(music_service.state, music_state_off);
        EXPECT_EQ(music_service.module, nullptr);
        EXPECT_FALSE(music_service_library_up(&music_service));
        EXPECT_FALSE(fake_library_up);
    }
}

// Every way into silence ends the same: no song, the library shut down if it
// was up, and frame waits that only sleep, whatever their interval; the file
// is never looked for again. At the start a failure is told on standard
// error (a failed initialisation in two lines and then nothing is loaded, a
// failed load in one); later ones are silent. Each case lists the calls that
// must come in that order and those that must not come at all.
TEST_F(MusicService, EveryFailureGoesSilentTheSameWay)
{
    struct Case {
        const char* name;
        int init_result;
        std::deque<bool> loads;
        bool ends_song;        // the song ends at once: a reload
        bool loses_output;     // the output drops the sound and opens again
        std::int64_t exits;    // MikMod_Exit calls in all
        const char* told;      // standard error, start and frames
        Calls order;           // calls in this order, anything in between
        Calls never;           // calls that must not come
    } cases[] = {
        {"failed initialisation", 1, {}, false, false, 0,
         "Could not initialize sound\nReason: Could not open sound device\n",
         {"MikMod_Init \"\" md_mode 0x0008"},
         {"Player_Load zaruzeduro.xm 4 0", "Player_Load zaruzeduro.xm 8 0", "MikMod_Update"}},
        {"failed load at the start", 0, {false}, false, false, 1,
         "Could not load module, reason: Could not open requested file\n",
         {"MikMod_Init \"\" md_mode 0x0008", "Player_Load zaruzeduro.xm 4 0", "MikMod_Exit"},
         {"Player_Load zaruzeduro.xm 8 0", "MikMod_Update"}},
        // The pump that finds the song ended reloads it and mixes nothing.
        {"failed reload at the song's end", 0, {true, false}, true, false, 1, "",
         {"Player_Start module 1", "Player_Active", "Player_Stop", "Player_Free module 1",
          "Player_Load zaruzeduro.xm 8 0", "MikMod_Exit"},
         {"MikMod_Update"}},
        {"failed load once the output opened again", 0, {true, false}, false, true, 2, "",
         {"Player_Start module 1", "MikMod_Update", "Player_Free module 1", "MikMod_Exit",
          "MikMod_Init \"\" md_mode 0x0008", "Player_Load zaruzeduro.xm 8 0", "MikMod_Exit"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_init_result = c.init_result;
        fake_init_errno = MMERR_OPENING_AUDIO;
        fake_loads = c.loads;
        testing::internal::CaptureStderr();
        service_start();
        fake_init_result = 0;
        if (c.ends_song)
            fake_active = {false};
        if (c.loses_output)
            fake_update_writes_us = 23220;
        fake_now_us += 2000000;
        for (int frame = 0; frame < 100; ++frame)
            wait_frame(40000);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
        EXPECT_TRUE(in_order(fake_calls, c.order)) << testing::PrintToString(fake_calls);
        for (const std::string& call : c.never)
            EXPECT_EQ(count_calls(fake_calls, call), 0) << call;
        EXPECT_LE(count_calls(fake_calls, "Player_Free module 1"), 1);
        EXPECT_EQ(music_service.state, music_state_silent);
        EXPECT_EQ(music_service.module, nullptr);
        EXPECT_FALSE(music_service_library_up(&music_service));
        EXPECT_FALSE(fake_library_up);
        EXPECT_EQ(count_calls(fake_calls, "MikMod_Exit"), c.exits);
        for (std::int32_t interval : {20000, 40000, 100000, 1000000})
            expect_silent_frames(25, interval);
    }
}

} // namespace
