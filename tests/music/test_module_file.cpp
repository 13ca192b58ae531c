// SPDX-License-Identifier: MIT
// The shipped module, data/zaruzeduro.xm, read by two independent players:
// libxmp measures it and lists its events, libmikmod (with its silent driver)
// loads it as vornelle does. The arrangement is checked from the events: four
// channels, expression in the lead, backbeats that change, a break, a final
// hit on every channel, kick and bass in the middle, the bass ducked under
// every kick. How it sounds is measured from a render by
// tools/song/module_report.py (a test of its own). And the module is exactly
// what tools/song/make_module.cpp writes, so the file and its generator
// cannot drift apart.
#include <gtest/gtest.h>

#include <mikmod.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string module_path = std::string(VORNELLE_SOURCE_DIR) + "/data/zaruzeduro.xm";

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module as libxmp reads it; released with the fixture.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = xmp_create_context();
        ASSERT_EQ(xmp_load_module(context, module_path.c_str()), 0);
        xmp_get_module_info(context, &info);
    }
    void TearDown() override
    {
        xmp_release_module(context);
        xmp_free_context(context);
    }
    // The event of channel at row of the pattern at order position.
    const xmp_event& event(std::int32_t position, std::int32_t channel, std::int32_t row) const
    {
        const xmp_pattern* pattern = info.mod->xxp[info.mod->xxo[position]];
        return info.mod->xxt[pattern->index[channel]]->event[row];
    }
    std::int32_t rows(std::int32_t position) const { return info.mod->xxp[info.mod->xxo[position]]->rows; }
    // Instrument number (as in events, from 1) whose name contains word; 0 if none.
    std::int32_t instrument_named(const std::string& word) const
    {
        for (std::int32_t i = 0; i < info.mod->ins; ++i)
            if (std::string(info.mod->xxi[i].name).find(word) != std::string::npos)
                return i + 1;
        return 0;
    }
    xmp_context context = nullptr;
    xmp_module_info info{};
};

constexpr std::int32_t rows_per_bar = 16;
constexpr unsigned char fx_arpeggio = 0x00;
constexpr unsigned char fx_tone_portamento = 0x03;
constexpr unsigned char fx_vibrato = 0x04;
constexpr unsigned char fx_volume_slide = 0x0A;
constexpr unsigned char fx_volume_column_slide = 0xA4;   // libxmp's code for a volume-column slide

} // namespace

// Four channels, so that the four voices of vornelle's first pass play all of
// it; long enough not to wear thin under an endless intro.
TEST_F(LoadedModule, IsOneSongOfFourChannelsLastingOneAndAHalfToFourMinutes)
{
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_GE(info.mod->ins, 4);   // bass, lead, chords and drums at least
    ASSERT_GE(info.num_sequences, 1);
    EXPECT_GE(info.seq_data[0].duration, 90000);   // milliseconds
    EXPECT_LE(info.seq_data[0].duration, 240000);
}

TEST_F(LoadedModule, PlaysChordsAsArpeggiosAndTheLeadWithAccentsGlidesVibratoAndFades)
{
    std::int32_t arpeggios = 0, glides = 0, vibratos = 0, slides = 0;
    std::int32_t lead_channel = -1;
    for (std::int32_t position = 0; position < info.mod->len; ++position)
        for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
            for (std::int32_t row = 0; row < rows(position); ++row) {
                const xmp_event& e = event(position, channel, row);
                arpeggios += e.fxt == fx_arpeggio && e.fxp != 0;
                glides += e.fxt == fx_tone_portamento;
                vibratos += e.fxt == fx_vibrato;
                slides += e.fxt == fx_volume_slide || e.f2t == fx_volume_column_slide;
                if (e.fxt == fx_vibrato)
                    lead_channel = channel;
            }
    EXPECT_GE(arpeggios, 100);
    EXPECT_GE(glides, 4);
    EXPECT_GE(vibratos, 20);
    EXPECT_GE(slides, 20);
    // The lead (the channel with vibrato) strikes its notes at several levels.
    ASSERT_GE(lead_channel, 0);
    std::set<std::int32_t> levels;
    for (std::int32_t position = 0; position < info.mod->len; ++position)
        for (std::int32_t row = 0; row < rows(position); ++row) {
            const xmp_event& e = event(position, lead_channel, row);
            if (e.note > 0 && e.note <= 96)   // a struck note, not a release
                levels.insert(e.vol);
        }
    EXPECT_GE(levels.size(), 3u);
}

// Kick and snare share a channel with the hat; the bar of kick and snare
// strokes is not the same all song long, and the snare marks the backbeat
// (the second and fourth beats) in most bars that have drums.
TEST_F(LoadedModule, TheBackbeatChangesBetweenSections)
{
    const std::int32_t kick = instrument_named("kick");
    const std::int32_t snare = instrument_named("snare");
    ASSERT_NE(kick, 0);
    ASSERT_NE(snare, 0);
    std::set<std::string> bars;
    std::int32_t drum_bars = 0, backbeat_bars = 0;
    for (std::int32_t position = 0; position < info.mod->len; ++position)
        for (std::int32_t bar = 0; bar < rows(position) / rows_per_bar; ++bar) {
            std::string strokes(rows_per_bar, '.');
            for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
                for (std::int32_t step = 0; step < rows_per_bar; ++step) {
                    const xmp_event& e = event(position, channel, bar * rows_per_bar + step);
                    if (e.ins == kick)
                        strokes[step] = 'K';
                    else if (e.ins == snare)
                        strokes[step] = 'S';
                }
            if (strokes.find('K') == std::string::npos || strokes.find('S') == std::string::npos)
                continue;
            bars.insert(strokes);
            ++drum_bars;
            backbeat_bars += strokes[4] == 'S' && strokes[12] == 'S';
        }
    EXPECT_GE(bars.size(), 4u);
    EXPECT_GE(drum_bars, 32);
    EXPECT_GE(backbeat_bars * 4, drum_bars * 3);
}

// A break: a section in the middle of the song without kick and snare, after
// which the drums come back (how far the sound drops is measured on a render).
TEST_F(LoadedModule, HasABreakWithoutDrumsAndAReturn)
{
    const std::int32_t kick = instrument_named("kick");
    const std::int32_t snare = instrument_named("snare");
    std::int32_t break_position = -1, return_position = -1;
    for (std::int32_t position = 1; position + 1 < info.mod->len; ++position) {
        std::int32_t strokes = 0;
        for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
            for (std::int32_t row = 0; row < rows(position); ++row) {
                const std::int32_t ins = event(position, channel, row).ins;
                strokes += ins == kick || ins == snare;
            }
        if (break_position < 0 && strokes == 0 && position > 2)
            break_position = position;
        else if (break_position >= 0 && return_position < 0 && strokes >= 16)
            return_position = position;
    }
    EXPECT_GT(break_position, 2);
    EXPECT_GT(return_position, break_position);
    EXPECT_LT(break_position, info.mod->len - 2);
}

// The ending lifts: the two choruses before the outro strike other notes on
// the tonal channels (bass, chords, lead: every channel without kick or
// snare) than any earlier section does, rather than replaying one.
TEST_F(LoadedModule, TheClosingChorusesAreNotCopiesOfEarlierSections)
{
    const std::int32_t kick = instrument_named("kick");
    const std::int32_t snare = instrument_named("snare");
    std::set<std::int32_t> drum_channels;
    for (std::int32_t position = 0; position < info.mod->len; ++position)
        for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
            for (std::int32_t row = 0; row < rows(position); ++row) {
                const std::int32_t ins = event(position, channel, row).ins;
                if (ins == kick || ins == snare)
                    drum_channels.insert(channel);
            }
    // The struck notes of the tonal channels, row by row, at a position.
    const auto tonal_notes = [&](std::int32_t position) {
        std::vector<std::int32_t> notes;
        for (std::int32_t row = 0; row < rows(position); ++row)
            for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
                if (drum_channels.count(channel) == 0)
                    notes.push_back(event(position, channel, row).note);
        return notes;
    };
    ASSERT_GE(info.mod->len, 6);
    for (std::int32_t closing = info.mod->len - 3; closing < info.mod->len - 1; ++closing) {
        const std::vector<std::int32_t> notes = tonal_notes(closing);
        EXPECT_GE(std::count_if(notes.begin(), notes.end(), [](std::int32_t n) { return n > 0 && n <= 96; }), 32)
            << "position " << closing << " is not a chorus";
        for (std::int32_t earlier = 0; earlier < info.mod->len - 3; ++earlier)
            EXPECT_NE(notes, tonal_notes(earlier)) << "position " << closing << " replays position " << earlier;
    }
}

// The song ends on one hit: the last row that strikes a note strikes it on
// every channel, and at least 1.5 s of rows follow it for the hit to ring
// out in, with no release to cut it short.
TEST_F(LoadedModule, EndsOnAHitOnEveryChannelWithRoomToRingOut)
{
    const std::int32_t last = info.mod->len - 1;
    std::int32_t hit_row = -1;
    for (std::int32_t row = 0; row < rows(last); ++row)
        for (std::int32_t channel = 0; channel < info.mod->chn; ++channel) {
            const std::int32_t note = event(last, channel, row).note;
            if (note > 0 && note <= 96)
                hit_row = row;
        }
    ASSERT_GE(hit_row, 0);
    for (std::int32_t channel = 0; channel < info.mod->chn; ++channel) {
        const std::int32_t note = event(last, channel, hit_row).note;
        EXPECT_TRUE(note > 0 && note <= 96) << "channel " << channel << " is silent at the final hit";
        for (std::int32_t row = hit_row + 1; row < rows(last); ++row)
            EXPECT_EQ(event(last, channel, row).note, 0) << "channel " << channel << " row " << row;
    }
    // Speed 6 at 125 BPM: a row lasts 0.12 s.
    EXPECT_EQ(info.mod->spd, 6);
    EXPECT_EQ(info.mod->bpm, 125);
    EXPECT_GE((rows(last) - hit_row) * 120, 1500);
}

// What carries the low end, kick and bass, sits in the middle: a new note's
// instrument sets the channel's panning, and 128 is the centre.
TEST_F(LoadedModule, KickAndBassAreCentred)
{
    for (const char* word : {"kick", "bass"}) {
        const std::int32_t instrument = instrument_named(word);
        ASSERT_NE(instrument, 0) << word;
        ASSERT_GE(info.mod->xxi[instrument - 1].nsm, 1) << word;
        EXPECT_EQ(info.mod->xxi[instrument - 1].sub[0].pan, 128) << word;
    }
}

// The kick has the low end to itself as it hits: on every kick row where
// the bass is sounding, the bass's volume is set well under the level its
// note was struck at (Cxx), to slide back up over the row.
TEST_F(LoadedModule, TheBassDucksUnderEveryKick)
{
    constexpr unsigned char fx_set_volume = 0x0C;
    const std::int32_t kick = instrument_named("kick");
    const std::int32_t bass = instrument_named("bass");
    ASSERT_NE(kick, 0);
    ASSERT_NE(bass, 0);
    std::int32_t ducked = 0;
    for (std::int32_t position = 0; position < info.mod->len; ++position) {
        std::int32_t bass_channel = -1, kick_channel = -1;
        for (std::int32_t channel = 0; channel < info.mod->chn; ++channel)
            for (std::int32_t row = 0; row < rows(position); ++row) {
                bass_channel = event(position, channel, row).ins == bass ? channel : bass_channel;
                kick_channel = event(position, channel, row).ins == kick ? channel : kick_channel;
            }
        if (bass_channel < 0 || kick_channel < 0)
            continue;
        std::int32_t struck_level = -1;   // the sounding bass note's level, -1 when none sounds
        for (std::int32_t row = 0; row < rows(position); ++row) {
            const xmp_event& low = event(position, bass_channel, row);
            if (low.note > 96 || (low.note > 0 && low.ins != bass))
                struck_level = -1;   // released, or another instrument
            else if (low.note > 0)
                struck_level = 64;   // the sample's own volume, unless the row sets one
            if (low.note > 0 && low.note <= 96 && low.ins == bass && low.vol > 0)
                struck_level = low.vol - 1;   // libxmp keeps the volume column plus one
            if (event(position, kick_channel, row).ins != kick || struck_level < 0)
                continue;
            EXPECT_EQ(low.fxt, fx_set_volume) << "position " << position << " row " << row;
            EXPECT_LE(low.fxp + 24, struck_level) << "position " << position << " row " << row;
            ++ducked;
        }
    }
    EXPECT_GE(ducked, 100);   // a kick over the bass in nearly every bar
}

TEST_F(LoadedModule, NoEventJumpsSoTheSongEndsByItself)
{
    // A position jump (effect B) is how a song keeps itself playing; without
    // one the player reaches the end and vornelle's restart takes over.
    constexpr unsigned char position_jump = 0x0B;
    std::int32_t events = 0;
    for (std::int32_t t = 0; t < info.mod->trk; ++t) {
        const xmp_track* track = info.mod->xxt[t];
        for (std::int32_t r = 0; r < track->rows; ++r) {
            const xmp_event& e = track->event[r];
            EXPECT_NE(e.fxt, position_jump) << "track " << t << " row " << r;
            EXPECT_NE(e.f2t, position_jump) << "track " << t << " row " << r;
            events += e.note != 0;
        }
    }
    EXPECT_GT(events, 100);   // a song, not a stub
}

TEST(ModuleFile, LibmikmodLoadsItWithFourVoicesAsVornelleDoes)
{
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    MODULE* module = Player_Load(module_path.c_str(), 4, 0);
    ASSERT_NE(module, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_EQ(module->numchn, 4);
    EXPECT_EQ(std::string(module->songname).rfind("zaruzeduro", 0), 0u);
    Player_Free(module);
    MikMod_Exit();
}

TEST(ModuleFile, IsExactlyWhatTheGeneratorWrites)
{
    char dir[] = "/tmp/vornelle-module-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/zaruzeduro.xm";
    const std::string command = std::string(VORNELLE_MAKE_MODULE) + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string made = file_bytes(out);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == file_bytes(module_path)) << "run tools/make_module data/zaruzeduro.xm";
    std::remove(out.c_str());
    rmdir(dir);
}
