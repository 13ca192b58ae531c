// SPDX-License-Identifier: MIT
// test_music_pacing.cpp - the pacing policy of the pumps against modelled
// sound outputs: pumps made whenever the policy says, each writing into an
// output that plays in real time, for 20 s; what counts is measured after the
// first 3 s, once the output's buffer has been filled.
#include "music_pacing.h"
#include "output_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

enum class OutputKind {
    blocking,   // a write waits for room by blocking (the PulseAudio driver)
    spinning,   // a write waits for room on the processor (the ALSA driver, not blocking)
    callback,   // a thread of the output's own mixes; the pump writes nothing (SDL)
};

// A sound output and the machine around the pumps (the output itself is an
// OutputModel).
struct OutputCase {
    const char* name;
    OutputKind kind;
    std::int64_t write_us;      // sound one pump writes
    std::int64_t capacity_us;   // sound the output's buffer holds
    std::int64_t grant_us;      // room is seen only at multiples of this on the clock (0: at once)
    std::int64_t lost_every;    // every lost_every-th pump loses the processor (0: none)
    std::int64_t lost_us;       // for this long, without blocking
};

constexpr std::int64_t sim_mixing_us = 300;     // a pump's own work
constexpr std::int64_t sim_wake_late_us = 60;   // a sleep ends this much after it was due
constexpr std::int64_t sim_tick_us = 20000;     // the song clock moves in ticks of 20 ms (125 BPM)
constexpr std::int64_t sim_run_us = 20000000;
constexpr std::int64_t sim_settle_us = 3000000;

struct SimResult {
    std::int64_t dry_us = 0;      // time the output had nothing to play, after the settling
    std::int64_t waited_us = 0;   // time the writes waited, after the settling
    std::int64_t pumps = 0;       // pumps after the settling
    std::int64_t widest_us = 0;   // widest spacing the policy chose after the settling
};

SimResult simulate(const OutputCase& out)
{
    MusicPacing pacing = music_pacing_new();
    SimResult result;
    OutputModel output{out.capacity_us, out.write_us, out.grant_us};
    output.count_from_us = sim_settle_us;
    std::int64_t now_us = 0;
    std::int64_t due_us = 0;
    std::int64_t written_us = 0;   // sound written since the start
    std::int64_t song_us = 0;      // the song clock: ticks begun by the mixing so far
    for (std::int64_t pump_number = 1; now_us < sim_run_us; ++pump_number) {
        now_us = std::max(now_us, due_us + sim_wake_late_us);
        MusicPump pump{};
        pump.late_us = now_us - due_us;
        const std::int64_t start_us = now_us;
        now_us += sim_mixing_us;
        if (out.lost_every > 0 && pump_number % out.lost_every == 0)
            now_us += out.lost_us;
        std::int64_t wait_us = 0;
        if (out.kind != OutputKind::callback) {
            wait_us = output_model_write(&output, now_us);
            now_us += wait_us;
            written_us += out.write_us;
        }
        const std::int64_t song_before_us = song_us;
        song_us = (written_us + sim_tick_us - 1) / sim_tick_us * sim_tick_us;
        pump.wrote_us = song_us - song_before_us;
        pump.took_us = now_us - start_us;
        pump.cpu_us = sim_mixing_us + (out.kind == OutputKind::spinning ? wait_us : 0);
        pump.blocked = out.kind == OutputKind::blocking && wait_us > 0;
        due_us = now_us + music_pacing_next(&pacing, &pump).next_us;
        if (start_us > sim_settle_us) {
            result.widest_us = std::max(result.widest_us, pacing.gap_us);
            ++result.pumps;
        }
    }
    if (out.kind != OutputKind::callback)
        output_model_play_until(&output, now_us);
    result.dry_us = output.dry_us;
    result.waited_us = output.waited_us;
    return result;
}

// The outputs of libmikmod's drivers, and a busy machine: every third pump
// loses 3 ms to other processes, or every fifth 8 ms. After the first 3 s,
// pumps come about once per write (the mean spacing within 5% of it, never
// wider than it) and the output never runs dry; writes wait at most 5% of the
// time, which a spinning output spends on the processor and a blocking one
// in frames that end late.
constexpr OutputCase output_cases[] = {
    {"blocking writes of 23.2 ms", OutputKind::blocking, 23220, 150000, 0, 0, 0},
    {"blocking writes of 23.2 ms, room in 20 ms chunks", OutputKind::blocking, 23220, 150000, 20000, 0, 0},
    {"spinning writes of 50 ms", OutputKind::spinning, 50000, 250000, 0, 0, 0},
    {"spinning writes of 50 ms, room in 25 ms chunks", OutputKind::spinning, 50000, 250000, 25000, 0, 0},
    {"spinning writes of 125 ms", OutputKind::spinning, 125000, 500000, 0, 0, 0},
    {"busy: blocking writes of 23.2 ms, 3 ms lost every third pump", OutputKind::blocking, 23220, 150000, 0, 3, 3000},
    {"busy: spinning writes of 50 ms, 8 ms lost every fifth pump", OutputKind::spinning, 50000, 250000, 0, 5, 8000},
};

TEST(MusicPacing, PumpsFollowWhatTheOutputTakes)
{
    for (const OutputCase& out : output_cases) {
        SCOPED_TRACE(out.name);
        const SimResult result = simulate(out);
        EXPECT_EQ(result.dry_us, 0);
        const std::int64_t measured_us = sim_run_us - sim_settle_us;
        EXPECT_LE(result.waited_us * 20, measured_us) << "waited " << result.waited_us << " us of " << measured_us;
        ASSERT_GT(result.pumps, 0);
        EXPECT_GE(measured_us / result.pumps * 100, out.write_us * 95);
        EXPECT_LT(result.widest_us, out.write_us);
    }
}

// A callback output's pumps write nothing and never wait: they come on the
// shortest spacing, which costs little and restarts an ended song promptly.
TEST(MusicPacing, PumpsThatWriteNothingComeOnTheShortestSpacing)
{
    const OutputCase callback = {"callback", OutputKind::callback, 0, 0, 0, 0, 0};
    const SimResult result = simulate(callback);
    EXPECT_EQ(result.widest_us, music_pacing_gap_min_us);
    EXPECT_EQ(result.waited_us, 0);
    EXPECT_GE(result.pumps, (sim_run_us - sim_settle_us) / (music_pacing_gap_min_us + sim_mixing_us + sim_wake_late_us));
}

// Single pumps, state in and spacing out.
TEST(MusicPacing, OnePumpAtATime)
{
    struct Case {
        const char* name;
        MusicPacing before;
        MusicPump pump;
        std::int64_t next_us;   // expected: how long after the pump's end the next is due
        std::int64_t gap_us;    // expected spacing afterwards
    } cases[] = {
        // 23.2 ms written per pump, smoothed: a ceiling of 23220 - 23220/64 = 22858.
        {"no wait: the cadence goes on, less the lateness and the pump's time",
         {20000, 300, 23220 * 64, 64}, {300, 300, false, 100, 23220}, 20000 - 20000 / 256 - 100 - 300, 20000 - 20000 / 256},
        {"a pump behind its cadence: the next at once", {20000, 300, 23220 * 64, 64}, {300, 300, false, 30000, 23220}, 0,
         20000 - 20000 / 256},
        {"a blocking wait: an eighth wider, counted from the pump's end",
         {16000, 300, 23220 * 64, 64}, {5000, 300, true, 0, 23220}, 18000, 18000},
        {"a spinning wait: the same", {16000, 300, 23220 * 64, 64}, {5000, 5000, false, 0, 23220}, 18000, 18000},
        {"a wait near the ceiling stops at it", {22000, 300, 23220 * 64, 64}, {5000, 300, true, 0, 23220}, 22858, 22858},
        {"a pump preempted without blocking or spinning is no wait",
         {16000, 300, 23220 * 64, 64}, {5000, 300, false, 0, 23220}, 16000 - 16000 / 256 - 5000, 16000 - 16000 / 256},
        {"a blocked moment within the noise is no wait", {16000, 300, 23220 * 64, 64}, {1200, 300, true, 0, 23220},
         16000 - 16000 / 256 - 1200, 16000 - 16000 / 256},
        {"a restart feeds nothing: the spacing from its end, unchanged", {16000, 300, 23220 * 64, 64},
         {900, 900, false, 0, -1}, 16000, 16000},
        {"the first pump seeds what a pump writes", music_pacing_new(), {300, 300, false, 0, 50000},
         music_pacing_gap_min_us - 300, music_pacing_gap_min_us},
        {"the first pump's time is taken for its mixing, no wait", music_pacing_new(), {9000, 300, true, 0, 50000},
         0, music_pacing_gap_min_us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPacing pacing = c.before;
        const MusicPacingStep step = music_pacing_next(&pacing, &c.pump);
        EXPECT_EQ(step.next_us, c.next_us);
        EXPECT_EQ(pacing.gap_us, c.gap_us);
        // A pump that waited is one that widened the spacing.
        EXPECT_EQ(step.waited, c.gap_us > c.before.gap_us);
    }
}

// The ceiling: just under what one pump writes, smoothed over the pumps, and
// within the shortest and the longest spacing.
TEST(MusicPacing, TheCeilingFollowsTheSmoothedSoundPerPump)
{
    MusicPacing pacing = music_pacing_new();
    EXPECT_EQ(music_pacing_ceiling_us(&pacing), music_pacing_gap_min_us);
    // Song ticks of 20 ms read as 40 and 60 ms in turn where the output takes 50.
    for (std::int64_t pump = 0; pump < 400; ++pump) {
        const MusicPump written = {300, 300, false, 0, pump % 2 == 0 ? 40000 : 60000};
        music_pacing_next(&pacing, &written);
    }
    EXPECT_NEAR(music_pacing_ceiling_us(&pacing), 50000 - 50000 / 64, 400);

    const MusicPacing huge = {5000, 300, 10000000 * 3, 3};
    EXPECT_EQ(music_pacing_ceiling_us(&huge), music_pacing_gap_max_us);
    const MusicPacing nothing = {5000, 300, 0, 64};
    EXPECT_EQ(music_pacing_ceiling_us(&nothing), music_pacing_gap_min_us);
}

} // namespace
