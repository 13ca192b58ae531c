// SPDX-License-Identifier: MIT
// music_pacing.cpp - the pacing policy of the pumps; see music_pacing.h.
#include "music_pacing.h"

#include <algorithm>

namespace {

// A pump that took this much longer than its own mixing (work_us), blocking
// or spinning, waited for the output; less is a brief lock or scheduling
// noise.
constexpr std::int64_t music_pacing_wait_noise_us = 1000;
// The sound per pump is the mean of what the first 64 pumps wrote, then a
// smoothed value that each pump moves by 1/64 of its difference:
// written_sum_us stays 64 times it. The song clock moves in whole ticks of the
// song (20 ms at 125 BPM) as their mixing begins, so single pumps read 40 or
// 60 ms where the output takes 50, and the first ones too much; over 64 pumps
// the error is a few tenths of a millisecond.
constexpr std::int64_t music_pacing_smoothing = 64;
// The ceiling lies this share (1/64) under the smoothed sound per pump, so
// that the smoothing's error still feeds the output a little faster than it
// plays. The price is a short wait at each pump on an output that is kept
// full: about 1.6% of the time, which a spinning output spends on the
// processor.
constexpr std::int64_t music_pacing_ceiling_margin = 64;

} // namespace

MusicPacing music_pacing_new()
{
    return MusicPacing{music_pacing_gap_min_us, -1, 0, 0};
}

std::int64_t music_pacing_ceiling_us(const MusicPacing* pacing)
{
    if (pacing->written_pumps == 0)
        return music_pacing_gap_min_us;
    const std::int64_t written_us = pacing->written_sum_us / pacing->written_pumps;
    return std::clamp(written_us - written_us / music_pacing_ceiling_margin, music_pacing_gap_min_us,
                      music_pacing_gap_max_us);
}

// How a pump that wrote adapts the spacing:
//
// A pump that waited for the output (it took longer than its mixing, and
// blocked or spun meanwhile) shows that pumps come too often: the spacing
// widens by an eighth, and the next pump counts from its end, when the output
// has just taken sound. An output that takes sound in chunks (a sound server
// that asks for blocks of it) then gets its next pump about when it asks
// again, instead of at a cadence that keeps landing before it asks. Any other
// pump narrows the spacing by a 256th, slowly enough that such an output stays
// full for long stretches without waits. Either way the spacing stays under
// the ceiling, just under what one pump writes: pumps never come slower than
// the output plays, and an output that is overfed takes the surplus up in
// short waits. The spacing settles where pumps write about as fast as the
// output plays.
//
// A pump that mixed a dearer stretch of the song also uses long on the
// processor and is taken for a wait; that only widens the spacing towards the
// ceiling, which still feeds the output. A pump that only took long, because
// other processes had the processor, neither blocked nor used the processor
// for the time it took: it is no wait, and keeps the cadence, so that a busy
// machine does not stretch the spacing past the ceiling. A pump's own mixing
// is told apart from waiting by work_us, the least time a pump has taken. It
// creeps up by 1 us per pump, so that it follows a song that gets dearer to
// mix, but not a wait that grows from pump to pump.
MusicPacingStep music_pacing_next(MusicPacing* pacing, const MusicPump* pump)
{
    if (pump->wrote_us < 0)
        return MusicPacingStep{pacing->gap_us, false};
    if (pacing->written_pumps < music_pacing_smoothing) {
        pacing->written_sum_us += pump->wrote_us;
        ++pacing->written_pumps;
    } else {
        pacing->written_sum_us += pump->wrote_us - pacing->written_sum_us / music_pacing_smoothing;
    }

    if (pacing->work_us < 0)
        pacing->work_us = pump->took_us;
    const bool spun = pump->cpu_us - pacing->work_us > music_pacing_wait_noise_us;
    const bool waited = pump->took_us - pacing->work_us > music_pacing_wait_noise_us && (pump->blocked || spun);
    if (waited)
        pacing->gap_us += pacing->gap_us / 8;
    else
        pacing->gap_us -= pacing->gap_us / 256;
    pacing->gap_us = std::clamp(pacing->gap_us, music_pacing_gap_min_us, music_pacing_ceiling_us(pacing));
    pacing->work_us = std::min(pump->took_us, pacing->work_us + 1);

    if (waited)
        return MusicPacingStep{pacing->gap_us, true};
    return MusicPacingStep{std::max<std::int64_t>(0, pacing->gap_us - pump->late_us - pump->took_us), false};
}
