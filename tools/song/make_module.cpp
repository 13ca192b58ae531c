// SPDX-License-Identifier: MIT
// make_module: writes "zaruzeduro", the soundtrack of the Vornelle intro, as a
// FastTracker 2 XM module of four channels.
//
// Usage: make_module OUTPUT_PATH
//
// Everything in the module is made here. The instruments are synthesised:
// additive waveforms for bass, lead, pad, pluck and the last chord, shaped
// noise for the drums. The song is arranged for four channels, so that a
// player limited to four voices plays all of it: one drum channel that kick,
// snare and hats share (accents, drags by sample offset), the bass, the
// chords as arpeggios (effect 0xy, swelling pads), and the lead, which
// carries the melody's expression (accents, tone portamento, vibrato, volume
// slides). The song is composed from the tables below, one row of `sections`
// per pattern. The order list plays each section once and has no jumps, so a
// player that is not told to loop stops after the last pattern (about 114
// seconds), once the final hit has rung out.
//
// Exit status: 0 when the module was written; 1 with a message on stderr when
// it could not be written.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Module layout and timing

constexpr std::int32_t channel_count = 4;
constexpr std::int32_t rows_per_bar = 16;  // one row is a sixteenth note
constexpr std::int32_t song_speed = 6;     // ticks per row
constexpr std::int32_t song_bpm = 125;     // a tick lasts 2.5 / bpm s: 0.12 s per row

// Note C-4 of this module sounds at middle C; with relative note 0 and
// finetune 0 an XM player plays a C-4 at 8363 sample frames per second.
constexpr double middle_c_hz = 261.6255653;
constexpr double xm_c4_rate = 8363.0;

constexpr std::int32_t key_off = 97;   // XM note value that releases a note
constexpr std::int32_t note_c4 = 49;   // XM note value of C-4 (C-0 is 1)

constexpr std::int32_t ch_drums = 0;   // kick, snare and hat take turns
constexpr std::int32_t ch_bass = 1;
constexpr std::int32_t ch_chords = 2;  // one note per chord, arpeggiated by effect 0xy
constexpr std::int32_t ch_lead = 3;

// Instrument numbers as written in the patterns (XM counts from 1).
constexpr std::int32_t ins_kick = 1;
constexpr std::int32_t ins_snare = 2;
constexpr std::int32_t ins_hat = 3;
constexpr std::int32_t ins_bass = 4;
constexpr std::int32_t ins_lead = 5;
constexpr std::int32_t ins_pad = 6;
constexpr std::int32_t ins_pluck = 7;
constexpr std::int32_t ins_open_hat = 8;
constexpr std::int32_t ins_last_chord = 9;

// XM effects and volume-column commands the song uses.
constexpr std::int32_t fx_arpeggio = 0x0;         // 0xy: the note, +x, +y semitones, tick by tick
constexpr std::int32_t fx_tone_portamento = 0x3;  // 3xx: glide to the note, xx/16 semitone a tick
constexpr std::int32_t fx_vibrato = 0x4;          // 4xy: speed x, depth y
constexpr std::int32_t fx_sample_offset = 0x9;     // 9xx: start the sample xx * 256 frames in
constexpr std::int32_t fx_set_volume = 0xC;        // Cxx: the channel's volume is xx (0..64)
constexpr std::int32_t vol_slide_down = 0x60;     // 0x6y in the volume column: y less each tick
constexpr std::int32_t vol_slide_up = 0x70;       // 0x7y in the volume column: y more each tick

// ---------------------------------------------------------------------------
// The song

// Bass note, the note under the arpeggio and the arpeggio's two upper
// intervals in semitones (0x37 minor, 0x47 major) of each chord.
struct chord {
    const char* name;
    const char* bass;
    const char* arp_root;
    std::int32_t arp;
};

// The arpeggios lie an octave and more below the lead (roots D3 to C4), so
// the two never share a register.
constexpr chord chords[] = {
    {"Am", "A2", "A3", 0x37},
    {"F", "F2", "F3", 0x47},
    {"C", "C3", "C4", 0x47},
    {"G", "G2", "G3", 0x47},
    {"Dm", "D3", "D3", 0x37},
    {"E", "E2", "E3", 0x47},
    {"Em", "E2", "E3", 0x37},
};

// Melodies: NOTE:ROWS tokens, "--" is a rest; '|' marks a bar line and is
// checked to fall on one. Marks on a note: a leading '!' accents it, '_' plays
// it softly, '^' glides into it from the note before (tone portamento); a
// trailing '~' adds vibrato from its third row on, '>' lets it fade ('>>'
// twice as fast). A soft
// note of the same pitch right after a long one is its echo.
// The verse's motif (over Am and C; a fourth up over Dm and F) opens its
// first and third bars, the chorus's hook (over F and Dm; a whole tone up
// over Em and G) its first and third, and the second and fourth bars answer
// them. Both are heard in every verse and chorus, the hook in the closing
// choruses too, so that they are what the listener takes away. A melody
// plays a motif with "=NAME" or, transposed by N semitones, "=NAME+N".
struct motif {
    const char* name;
    const char* notes;
};

constexpr motif motifs[] = {
    {"verse", "!E5:3~ D5:1 C5:2 D5:2 E5:2 _A4:2 C5:2 E5:2"},
    {"hook", "!A5:3~ G5:1 A5:2 C6:2 !D6:3 C6:1 A5:2 G5:2"},
};

constexpr const char* melody_verse_a =
    "=verse | !F5:3 E5:1 D5:2 C5:2 ^A5:4~ G5:2 F5:2 | "
    "=verse | !D5:4~> E5:1 D5:1 _D5:2 B4:2 C5:2 D5:2 G5:2";
constexpr const char* melody_verse_b =
    "=verse+5 | !E5:4~ _E5:2 C5:2 A4:2 C5:2 E5:2 A5:2 | "
    "=verse+5 | !B4:4~> C5:1 B4:1 _B4:2 G#4:2 B4:2 D5:2 E5:2";
constexpr const char* melody_verse_a2 =
    "=verse | !C6:4~ A5:2 F5:2 ^A5:3 G5:1 F5:2 E5:2 | "
    "=verse | !D5:4~> E5:1 D5:1 _D5:2 G5:2 F5:2 E5:2 D5:2";
constexpr const char* melody_verse_b2 =
    "=verse+5 | !E5:2 A5:2 C6:2 B5:2 A5:3 G5:1 E5:2 C5:2 | "
    "=verse+5 | !E5:4 D5:2 B4:2 G#4:4~> A4:1 G#4:1 _G#4:2";
constexpr const char* melody_chorus_a =
    "=hook | !B5:3 A5:1 G5:2 D5:2 ^B5:3~ C6:1 A5:2 G5:2 | "
    "=hook+2 | !A5:6~> G5:1 A5:1 _E5:2 C5:2 E5:2 G5:2";
constexpr const char* melody_chorus_b =
    "=hook | !A5:2 G5:2 F5:2 C5:2 ^A5:4~ C6:2 _A5:2 | "
    "=hook+2 | !G#5:4~> B5:2 _G#5:2 E5:2 D5:2 B4:2 _G#4:2";
// The closing choruses carry the hook a whole tone up (the section's key)
// and answer it with their own lines, pushed up to the high notes.
constexpr const char* melody_closing_a =
    "=hook | !D6:3 C6:1 B5:2 G5:2 ^D6:4~ B5:1 C6:1 D6:2 | "
    "=hook+2 | !A5:6~> E6:1 D6:1 _C6:2 B5:2 A5:2 E5:2";
constexpr const char* melody_closing_b =
    "=hook | !F6:3 E6:1 C6:2 A5:2 !C6:2 D6:2 ^F6:4~ | "
    "=hook+2 | !B5:2 D6:2 E6:2 G#6:2 !E6:6~> _B5:2";
constexpr const char* melody_break_a = "A4:12~> --:4 | --:16 | D5:12~> --:4 | _B4:8~> --:8";
constexpr const char* melody_break_b =
    "--:16 | --:8 _E5:2 G5:2 B5:2 A5:2 | !E5:6~ ^G5:6~ _G5:2 A5:2 | !B5:4~ A5:2 G#5:2 E5:2 B4:2 E5:2 G#5:2";
// The outro: a last phrase over the rising chords, then the final hit: the
// lead's top note rings out above the last chord.
constexpr const char* melody_outro =
    "=verse+5 | !G5:3 F5:1 E5:2 D5:2 B4:4~ D5:2 E5:2 | !A5:22~>>";

// Step strings have one character per row, either 16 (repeated every bar) or
// one per row of the section; spaces and '|' are for the eye only.
// Drums: 'K' kick, 'k' soft kick, 'S' snare, 's' ghost snare, 'f' snare
//        started past its crack (a drag), 'H' accented hat, 'h' hat, 'i'
//        soft hat, 'o' open hat, 'r' snare of a roll that grows over the
//        section, '.' none. Every level but the kick's is scaled by the
//        section's drum level, so that the grooves climb from verse to
//        chorus to the close while the kick keeps its weight throughout.
//        The kick is followed by a free row wherever the groove allows: the
//        next drum on the channel cuts it.
// Bass: 'R' chord root, 'O' root an octave up, 'F' fifth above the root,
//       '.' keep sounding, '-' release, 'L' the last chord.
// Chords: 'P' pluck, 'A' pad, both arpeggiated; 'W' pad held without
//         arpeggio; 'a' the arpeggio goes on; 'v' it goes on a little quieter;
//         'u' it goes on swelling; '.' nothing; '-' release; 'L' the last
//         chord an octave up.
constexpr const char* no_steps = "";
// The verses: a ghost snare after each backbeat's first, a kick on the last
// sixteenth that pushes into the next bar; each bar of the four answers the
// one before, and the fourth fills.
constexpr const char* drums_verse_a =
    "K.hi ShsH K.hi Sihk | K.hi ShfH K.Ki S.hK | K.hi ShsH K.hi Sifo | K.hi ShsH K.Kh SsSf";
constexpr const char* drums_verse_b =
    "K.ih ShsH K.hi Sihk | K.ih ShfH K.Ki S.hK | K.ih ShsH K.hi Shfo | K.ih ShsH KsSs fSSS";
constexpr const char* drums_verse_c =
    "K.hi ShsH K.Hi Sihk | K.hi SfsH K.KH S.hK | K.hi ShfH K.Hi Sifo | K.hi ShsH K.SK SfSS";
constexpr const char* drums_verse_d =
    "K.ih ShsH K.Hi Sihk | K.ih ShfH K.KH S.hK | K.ih ShsH K.Hi Sfho | KsSs fSKs SSKS SSSS";
constexpr const char* drums_chorus_a =
    "K.hK ShiH K.hK SifH | K.hK ShiH K.ho ShfH | K.hK ShiH K.hK SifH | K.hK ShiH KsSs fSSS";
constexpr const char* drums_chorus_b =
    "K.hK ShiH K.hK SifH | K.ho ShiH K.hK ShSH | K.hK ShiH K.ho SifH | K.hK SsSf KsSs SSSS";
constexpr const char* drums_chorus_c =
    "K.hK ShiH K.iK SifH | K.hK ShiH K.ho ShSH | K.hK ShiH K.iK SifH | K.hK ShiH KsSf SfSS";
constexpr const char* drums_chorus_d =
    "K.hK ShiH K.iK SifH | K.ho ShiH K.hK ShSH | K.hK ShiH K.ho SifH | KsSs fSKs SfKS SSSS";
// The closing choruses: a kick pushed ahead of the third beat, ghost snares,
// drags and open hats between the backbeats.
constexpr const char* drums_drive_a =
    "K.Hs ShHK K.Hf ShHi | K.Hs ShoK K.Hf ShHK | K.Hs ShHK K.Hf ShHi | K.Hs ShoK KsSs fSSS";
constexpr const char* drums_drive_b =
    "K.Hf ShiK K.Hs ShHo | K.Hf ShHK K.Hi ShoK | K.Hf ShiK K.Hs ShHo | KsSf SfKs SSKS fSSS";
constexpr const char* bass_verse = "R.-R .-RO R.-R .-OR";
constexpr const char* bass_chorus = "R.OR .OR. R.OR F.O.";
// The closing choruses: a galloping line of roots, octaves and fifths.
constexpr const char* bass_lift = "R.RO .ROR F.RO .ROF";
constexpr const char* chords_verse = "P.aP .aP. P.a. PaP.";
constexpr const char* chords_chorus = "A.uu uuaa A.uu uuaa";
constexpr const char* chords_lift = "P.a. P.aP .aP. P.a.";

// One section is one pattern: `chords` names one chord per bar.
struct section {
    const char* chords;
    const char* lead;
    const char* drums;
    const char* bass;
    const char* chord_steps;
    std::int32_t bass_level;   // 0..64 for every bass note
    std::int32_t chord_level;  // 0..64 for every struck chord
    std::int32_t lead_level;   // 0..64 for plain lead notes; accents and soft notes lie either side
    std::int32_t release_row;  // row where every tonal channel is released; -1 = none
    std::int32_t key;          // semitones added to every bass, chord and lead note
    std::int32_t drum_level;   // percent of each drum step's level
    std::int32_t rows;         // rows of the pattern; 0 = 16 for each chord
};

constexpr section sections[] = {
    // intro: plucked arpeggios over a soft hat
    {"Am F C G", "", ".... .... h... ....", no_steps, "P.aa P.aa P.aa PaPa", 0, 64, 0, -1, 0, 90, 0},
    // intro, second half: the bass enters, a kick on the one, a snare run at the end
    {"Dm Am F E", "",
     "K... .... h... .... | K... .... h..i .... | K... .... h... ..i. | K... s.s. S.S. SSSS",
     "R... .... R... ..O.", "P.aa P.aa P.aa PaPa", 56, 64, 0, -1, 0, 90, 0},
    // verse: thinner than what follows, the plucks under the lead
    {"Am F C G", melody_verse_a, drums_verse_a, bass_verse, chords_verse, 52, 28, 42, -1, 0, 76, 0},
    {"Dm Am F E", melody_verse_b, drums_verse_b, bass_verse, chords_verse, 52, 28, 42, -1, 0, 76, 0},
    // chorus: the arpeggio swells on a pad, the backbeat pushes ahead
    {"F G Em Am", melody_chorus_a, drums_chorus_a, bass_chorus, chords_chorus, 62, 42, 54, -1, 0, 90, 0},
    {"Dm F G E", melody_chorus_b, drums_chorus_b, bass_chorus, chords_chorus, 62, 42, 54, -1, 0, 90, 0},
    // break: the drums stop, the bass holds, a quiet pad fades bar by bar
    {"Am F Dm E", melody_break_a, "........ h.......", "R... .... .... ....", "W... v... v... v...",
     44, 40, 46, -1, 0, 90, 0},
    // the way back: a snare roll grows under a rising lead
    {"F G Em E", melody_break_b, "r... r... r... r... | r.r. r.r. r.r. r.r. | rrrr rrrr rrrr rrrr | rrrr rrrr rrrr rrrr",
     "R... R... R... R...", "Aaaa aaaa aaaa aaaa", 54, 50, 52, -1, 0, 90, 0},
    // verse again, the melody reaches higher, the drums a little fuller
    {"Am F C G", melody_verse_a2, drums_verse_c, bass_verse, chords_verse, 54, 30, 44, -1, 0, 80, 0},
    {"Dm Am F E", melody_verse_b2, drums_verse_d, bass_verse, chords_verse, 54, 30, 44, -1, 0, 80, 0},
    // chorus again
    {"F G Em Am", melody_chorus_a, drums_chorus_c, bass_chorus, chords_chorus, 62, 44, 56, -1, 0, 92, 0},
    {"Dm F G E", melody_chorus_b, drums_chorus_d, bass_chorus, chords_chorus, 62, 44, 56, -1, 0, 92, 0},
    // the closing choruses lift: a whole tone up, a new lead, drums, bass line and chord rhythm
    {"F G Em Am", melody_closing_a, drums_drive_a, bass_lift, chords_lift, 64, 56, 62, -1, 2, 100, 0},
    {"Dm F G E", melody_closing_b, drums_drive_b, bass_lift, chords_lift, 64, 56, 62, -1, 2, 100, 0},
    // outro, in the new key: a last phrase over F and G, then the final hit
    // on the full chord, every channel at once, ringing out to silence
    // before the song ends
    {"F G Am Am", melody_outro,
     "K.hi ShsH K.hi Shfo | K.hi ShsH KsSf SfSS | K... .... .... .... | .... ..",
     "R.-R .-RO R.-R .-OR | R.-R .-RO R.-R .-OR | L... .... .... .... | .... ..",
     "P.aP .aP. P.a. PaP. | P.aP .aP. P.a. PaP. | L... .... .... .... | .... ..",
     60, 44, 56, -1, 2, 100, 54},
};

constexpr std::int32_t lead_accent = 14;          // added to lead_level for '!' notes
constexpr std::int32_t lead_soft = 14;            // taken from lead_level for '_' notes
constexpr std::int32_t lead_glide_speed = 0x0A;   // tone portamento: 10/16 semitone a tick
constexpr std::int32_t lead_vibrato = 0x54;       // speed 5, depth 4
constexpr std::int32_t lead_vibrato_delay = 2;    // rows of a note before its vibrato starts
constexpr std::int32_t lead_fade_per_tick = 1;    // volume taken each tick of a fading note
constexpr std::int32_t chord_fade_per_tick = 1;   // volume taken each tick of a 'v' row
constexpr std::int32_t chord_swell_per_tick = 1;  // volume added each tick of a 'u' row
constexpr std::int32_t pad_swell_from = 12;       // a pad starts this much under the chord level
// On every kick row the bass drops this much a tick under its level and
// slides back up over the row's other ticks, so the kick's body has the low
// end to itself for its first 100 ms: 8 a tick is 40 under at the hit.
constexpr std::int32_t bass_duck_per_tick = 8;
constexpr std::int32_t ticks_after_the_first = song_speed - 1;

// Drum levels at a section's full drum level (100%).
constexpr std::int32_t drum_kick = 64;
constexpr std::int32_t drum_kick_soft = 52;
constexpr std::int32_t drum_snare = 64;
constexpr std::int32_t drum_snare_ghost = 24;
constexpr std::int32_t drum_snare_drag = 34;
constexpr std::int32_t drum_drag_offset = 0x04;   // 9xx: past the crack, into the body
constexpr std::int32_t drum_hat_accent = 46;
constexpr std::int32_t drum_hat = 32;
constexpr std::int32_t drum_hat_soft = 22;
constexpr std::int32_t drum_open_hat = 38;
constexpr std::int32_t drum_roll_from = 12;       // a roll grows from this level
constexpr std::int32_t drum_roll_to = 48;         // to this one: sixteenths of the full snare would be a wall

// ---------------------------------------------------------------------------
// Instruments

struct sample {
    std::vector<std::int16_t> pcm;
    std::int32_t loop_start = 0;   // frames
    std::int32_t loop_length = 0;  // frames; 0 = plays once
    std::int32_t relative_note = 0;
    std::int32_t finetune = 0;     // 1/128 semitone
    std::int32_t volume = 64;
    std::int32_t panning = 128;
};

struct envelope_point {
    std::int32_t tick;   // ticks since the note started (50 ticks per second)
    std::int32_t level;  // 0..64
};

struct instrument {
    std::string name;
    sample smp;
    std::vector<envelope_point> volume_envelope;  // empty = no envelope
    std::int32_t sustain_point = -1;              // index into volume_envelope; -1 = none
    std::int32_t fadeout = 0;                     // volume taken per tick after release, of 65536
    std::int32_t vibrato_sweep = 0;               // automatic sine vibrato
    std::int32_t vibrato_depth = 0;
    std::int32_t vibrato_rate = 0;
};

constexpr double two_pi = 2.0 * std::numbers::pi;

// The mix: the peak of each instrument's sample as a fraction of full scale.
// The kick carries the low end (the bass ducks under it and holds at under a
// third of its level), the snare the backbeat, the lead stands in front of
// the chords and the hat is a tick on top (the pattern volumes keep it
// quiet).
constexpr double mix_kick = 0.97;
constexpr double mix_snare = 0.97;
constexpr double mix_hat = 0.76;
constexpr double mix_bass = 0.6;
constexpr double mix_lead = 0.77;
constexpr double mix_pad = 0.16;
constexpr double mix_pluck = 0.6;
constexpr double mix_last_chord = 0.9;

// Sets relative note and finetune so that a C-4 plays the sample at
// `rate_at_c4` frames per second.
void tune(sample& smp, double rate_at_c4)
{
    const double semitones = 12.0 * std::log2(rate_at_c4 / xm_c4_rate);
    smp.relative_note = static_cast<std::int32_t>(std::lround(semitones));
    smp.finetune = static_cast<std::int32_t>(std::lround((semitones - smp.relative_note) * 128.0));
}

// Scales to 16-bit with the largest magnitude at `peak` of full scale.
std::vector<std::int16_t> to_pcm(const std::vector<double>& wave, double peak)
{
    double largest = 1e-9;
    for (double v : wave) {
        largest = std::max(largest, std::abs(v));
    }
    std::vector<std::int16_t> pcm(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(wave[i] / largest * peak * 32767.0));
    }
    return pcm;
}

// Linear fade over the last `frames` frames, so a one-shot sample ends without a click.
void fade_tail(std::vector<double>& wave, std::int32_t frames)
{
    const std::int32_t size = static_cast<std::int32_t>(wave.size());
    for (std::int32_t i = std::max(0, size - frames); i < size; ++i) {
        wave[i] *= static_cast<double>(size - 1 - i) / frames;
    }
}

// A tone of `cycles` periods of `period` frames whose harmonic amplitudes move
// from `start` to `end` (index 0 is the fundamental) along (1 - t)^curve. The
// last period is exactly `end`, so looping it is seamless.
std::vector<double> swept_additive(std::int32_t period, std::int32_t cycles,
                                   const std::vector<double>& start, const std::vector<double>& end,
                                   double curve)
{
    const std::int32_t frames = period * cycles;
    const std::int32_t morph_frames = period * (cycles - 1);
    std::vector<double> wave(static_cast<std::size_t>(frames), 0.0);
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = std::min(1.0, static_cast<double>(i) / morph_frames);
        const double weight = std::pow(1.0 - t, curve);
        for (std::size_t h = 0; h < end.size(); ++h) {
            const double amplitude = end[h] + (start[h] - end[h]) * weight;
            wave[i] += amplitude * std::sin(two_pi * static_cast<double>(h + 1) * i / period);
        }
    }
    return wave;
}

struct oscillator {
    std::int32_t cycles;  // whole periods in the loop, so the loop is seamless
    double gain;
    double phase;         // radians
};

// A loop of `frames` frames summing detuned oscillators with the harmonic
// amplitudes `harmonics`. Callers keep cycles * harmonics below frames / 2.
std::vector<double> detuned_loop(std::int32_t frames, const std::vector<oscillator>& oscillators,
                                 const std::vector<double>& harmonics)
{
    std::vector<double> wave(static_cast<std::size_t>(frames), 0.0);
    for (const oscillator& osc : oscillators) {
        for (std::size_t h = 0; h < harmonics.size(); ++h) {
            const double n = static_cast<double>(h + 1);
            for (std::int32_t i = 0; i < frames; ++i) {
                wave[i] += osc.gain * harmonics[h] *
                           std::sin(n * (two_pi * osc.cycles * i / frames + osc.phase));
            }
        }
    }
    return wave;
}

// Deterministic white noise in [-1, 1] (xorshift32), so every run writes the same file.
struct noise_source {
    std::uint32_t state = 0x6d2b79f5u;
};

double next_noise(noise_source& noise)
{
    noise.state ^= noise.state << 13;
    noise.state ^= noise.state >> 17;
    noise.state ^= noise.state << 5;
    return static_cast<double>(noise.state) / 2147483647.5 - 1.0;
}

constexpr double drum_rate = 22050.0;   // frames per second of kick and snare
constexpr double kick_hold_s = 0.02;    // the kick's body holds its level this long
constexpr double kick_decay_s = 0.06;   // then dies by 1/e in this time
constexpr double metal_rate = 32000.0;  // frames per second of the hat

instrument make_kick()
{
    noise_source noise;
    // A short click, then a sine body that falls from about 300 Hz to 60 Hz
    // within 30 ms and settles near 48 Hz as it dies: the weight lies at
    // 45-63 Hz, under the bass's notes, and the fast fall is heard as a hit
    // rather than a held note. A little drive at the hit only, so that the
    // body keeps its energy in its fundamental instead of the bass's octave.
    const std::int32_t frames = static_cast<std::int32_t>(0.45 * drum_rate);
    std::vector<double> wave(static_cast<std::size_t>(frames));
    double phase = 0.0;
    double click_low = 0.0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = i / drum_rate;
        const double hz = 48.0 + 110.0 * std::exp(-t / 0.015) + 180.0 * std::exp(-t / 0.004);
        phase += two_pi * hz / drum_rate;
        const double drive = 1.0 + 4.0 * std::exp(-t / 0.02);
        const double hold = t < kick_hold_s ? 1.0 : std::exp(-(t - kick_hold_s) / kick_decay_s);
        const double body = std::tanh(drive * std::sin(phase)) / std::tanh(drive) * hold;
        click_low += 0.3 * (next_noise(noise) - click_low);  // the click rounded off above about 1.5 kHz
        const double click = 0.3 * click_low * std::exp(-t / 0.003);
        wave[i] = body + click;
    }
    fade_tail(wave, 400);
    instrument ins{"kick drum", {}, {}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(wave, mix_kick);
    tune(ins.smp, drum_rate);
    return ins;
}

// Snare: a full-band crack, a short skin tone near 180 Hz (gone in 20 ms, so
// that it sounds as part of the hit, not as a pitch), a full thud of noise
// from about 160 to 320 Hz (little under it, where the snare's place off
// the middle would tip the low end), and the wires: noise with its lows
// taken out and its top rounded off (about 1.5 to 2.5 kHz), so that little
// of it lands where the lead sings or in the octaves of hat fizz; thud and
// wires are held for 25 ms and then ring out, all driven into tanh so that
// the burst stays near full level.
instrument make_snare()
{
    noise_source noise;
    noise.state = 0x1234abcdu;
    const std::int32_t frames = static_cast<std::int32_t>(0.40 * drum_rate);
    std::vector<double> wave(static_cast<std::size_t>(frames));
    double low = 0.0;
    double lower = 0.0;
    double wires = 0.0;
    double dark = 0.0;
    double darker = 0.0;
    double darkest = 0.0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = i / drum_rate;
        const double tone = (0.8 * std::sin(two_pi * 180.0 * t) + 0.35 * std::sin(two_pi * 331.0 * t)) *
                            std::exp(-t / 0.02);
        const double n = next_noise(noise);
        low += 0.35 * (n - low);  // two one-pole low-passes near 1.5 kHz; what is left is the wires,
        lower += 0.35 * (low - lower);
        wires += 0.45 * (n - lower - wires);  // rounded off above about 2.5 kHz
        dark += 0.09 * (n - dark);  // the shell's thud: two one-pole low-passes near 320 Hz,
        darker += 0.09 * (dark - darker);
        darkest += 0.045 * (darker - darkest);  // less what lies under about 160 Hz
        const double thud = darker - darkest;
        const double crack = n * std::exp(-t / 0.004);
        const double body = t < 0.025 ? 1.0 : std::exp(-(t - 0.025) / 0.09);
        wave[i] = std::tanh(1.5 * (1.2 * tone + 1.5 * wires * body + 14.0 * thud * body + 0.6 * crack));
    }
    fade_tail(wave, 300);
    instrument ins{"snare drum", {}, {}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(wave, mix_snare);
    tune(ins.smp, drum_rate);
    return ins;
}

// Noise with its lows taken out under about 1 kHz and its top rounded off
// above about 8 kHz, so that a hat is heard by its body between them rather
// than by fizz, with an exponential decay of `decay_s` seconds.
std::vector<double> metal_noise(std::uint32_t seed, double length_s, double decay_s)
{
    noise_source noise;
    noise.state = seed;
    const std::int32_t frames = static_cast<std::int32_t>(length_s * metal_rate);
    std::vector<double> wave(static_cast<std::size_t>(frames));
    double low = 0.0;
    double lower = 0.0;
    double top = 0.0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = i / metal_rate;
        const double n = next_noise(noise);
        low += 0.2 * (n - low);  // two one-pole low-passes near 1.1 kHz, taken away
        lower += 0.2 * (low - lower);
        top += 0.8 * (n - lower - top);  // one near 8 kHz
        const double attack = std::min(1.0, t / 0.002);
        wave[i] = top * attack * std::exp(-t / decay_s);
    }
    fade_tail(wave, 200);
    return wave;
}

instrument make_hat()
{
    instrument ins{"hat", {}, {}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(metal_noise(0x9e3779b9u, 0.2, 0.06), mix_hat);
    tune(ins.smp, metal_rate);
    return ins;
}

instrument make_open_hat()
{
    instrument ins{"open hat", {}, {}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(metal_noise(0x85ebca6bu, 0.45, 0.16), mix_hat);
    tune(ins.smp, metal_rate);
    return ins;
}

// The last chord: A minor from A1 to A4 as soft saws, every partial dying
// away exponentially (the higher, the sooner), over a short noise wash, so
// that the song ends on one hit that decays to silence by itself. It plays
// at C-4 of the tune; played higher it sounds in another key and dies sooner.
instrument make_last_chord()
{
    constexpr double rate = 16000.0;
    constexpr double seconds = 3.6;
    constexpr double notes_hz[] = {55.0, 110.0, 164.81, 220.0, 261.63, 329.63, 440.0};
    constexpr double notes_gain[] = {1.0, 0.9, 0.55, 0.5, 0.4, 0.35, 0.25};
    static_assert(std::size(notes_hz) == std::size(notes_gain));
    noise_source noise;
    noise.state = 0x27d4eb2fu;
    const std::int32_t frames = static_cast<std::int32_t>(seconds * rate);
    std::vector<double> wave(static_cast<std::size_t>(frames), 0.0);
    double wash = 0.0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0.0;
        for (std::size_t n = 0; n < std::size(notes_hz); ++n) {
            for (std::int32_t h = 1; h <= 6 && notes_hz[n] * h < 0.45 * rate; ++h) {
                const double decay_s = 0.55 / (1.0 + 0.35 * (h - 1));
                v += notes_gain[n] / (h * h) * std::sin(two_pi * notes_hz[n] * h * t) * std::exp(-t / decay_s);
            }
        }
        const double white = next_noise(noise);
        wash += 0.5 * (white - wash);
        v += 0.35 * (white - wash) * std::exp(-t / 0.18);
        wave[i] = attack * v;
    }
    fade_tail(wave, 800);
    instrument ins{"last chord", {}, {}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(wave, mix_last_chord);
    tune(ins.smp, rate);
    return ins;
}

// Sawtooth-like harmonic amplitudes 1/n^slope for the first `count` harmonics.
std::vector<double> saw_harmonics(std::int32_t count, double slope)
{
    std::vector<double> amplitudes(static_cast<std::size_t>(count));
    for (std::int32_t h = 0; h < count; ++h) {
        amplitudes[h] = 1.0 / std::pow(h + 1.0, slope);
    }
    return amplitudes;
}

// Bass: a saw that mellows over the first third of a second at A-2, then
// holds a full, round period. Up to 40 harmonics keeps an A-3 below 9 kHz.
// The envelope plucks it and holds it at under a third of the level, so
// that between the kicks the low end is the bass's and on them the kick's.
instrument make_bass()
{
    constexpr std::int32_t period = 128;  // frames per cycle
    constexpr std::int32_t harmonic_count = 40;
    std::vector<double> start = saw_harmonics(harmonic_count, 1.0);
    std::vector<double> end(static_cast<std::size_t>(harmonic_count));
    for (std::int32_t h = 0; h < harmonic_count; ++h) {
        end[h] = start[h] * std::exp(-0.5 * h);  // a soft low-pass
    }
    end[0] = 1.9;  // weight on the fundamental for body
    start[0] = 1.9;
    instrument ins{"round bass", {}, {{0, 64}, {3, 46}, {12, 20}, {20, 0}}, 2, 2048, 0, 0, 0};
    ins.smp.pcm = to_pcm(swept_additive(period, 40, start, end, 2.5), mix_bass);
    ins.smp.loop_start = static_cast<std::int32_t>(ins.smp.pcm.size()) - period;
    ins.smp.loop_length = period;
    tune(ins.smp, middle_c_hz * period);
    return ins;
}

// Lead: three slightly detuned voices (127, 128 and 129 cycles in the loop)
// with a reedy voice: a strong second and third harmonic over the
// fundamental, the partials above them falling as 1/n^2, so that the tone
// is a voice and not a sine, while little of it reaches past 3 kHz. 20
// harmonics keep an A-5 below 18 kHz.
instrument make_lead()
{
    constexpr std::int32_t frames = 8192;
    constexpr std::int32_t centre_cycles = 128;
    constexpr double lowest_harmonics[] = {1.0, 0.6, 0.4, 0.15, 0.08};
    std::vector<double> harmonics(20);
    for (std::int32_t h = 0; h < 20; ++h) {
        const double n = h + 1.0;
        harmonics[h] = h < std::ssize(lowest_harmonics) ? lowest_harmonics[h] : 0.4 / (n * n);
    }
    const std::vector<oscillator> voices = {
        {centre_cycles, 1.0, 0.0}, {centre_cycles - 1, 0.45, 1.1}, {centre_cycles + 1, 0.45, 2.3}};
    instrument ins{"reed lead", {}, {{0, 0}, {1, 64}, {10, 46}, {34, 0}}, 2, 1024, 48, 3, 10};
    ins.smp.pcm = to_pcm(detuned_loop(frames, voices, harmonics), mix_lead);
    ins.smp.loop_length = frames;
    tune(ins.smp, middle_c_hz * frames / centre_cycles);
    return ins;
}

// Pad: five voices, a detuned unison around 256 cycles plus a quiet octave,
// soft harmonics. The slowest beat repeats once per loop.
instrument make_pad()
{
    constexpr std::int32_t frames = 16384;
    constexpr std::int32_t centre_cycles = 256;
    const std::vector<double> harmonics = saw_harmonics(24, 2.0);
    const std::vector<oscillator> unison = {
        {centre_cycles, 1.0, 0.0},
        {centre_cycles - 1, 0.7, 0.9},
        {centre_cycles + 1, 0.7, 2.0},
        {centre_cycles + 2, 0.35, 4.1}};
    const std::vector<oscillator> octave_up = {{centre_cycles * 2 - 1, 0.25, 3.0}};
    // Fewer harmonics for the octave voice keep it below frames / 2 as well: 511 * 15 < 8192.
    std::vector<double> wave = detuned_loop(frames, unison, harmonics);
    const std::vector<double> octave = detuned_loop(frames, octave_up, saw_harmonics(15, 1.5));
    for (std::size_t i = 0; i < wave.size(); ++i) {
        wave[i] += octave[i];
    }
    instrument ins{"velvet pad", {}, {{0, 0}, {12, 52}, {30, 64}, {90, 56}, {125, 0}}, 3, 256, 0, 0, 0};
    ins.smp.pcm = to_pcm(wave, mix_pad);
    ins.smp.loop_length = frames;
    tune(ins.smp, middle_c_hz * frames / centre_cycles);
    return ins;
}

// Pluck: a bright, bell-like attack that settles to a near sine; the volume
// envelope lets it die away.
instrument make_pluck()
{
    constexpr std::int32_t period = 64;
    constexpr std::int32_t harmonic_count = 14;
    std::vector<double> start(static_cast<std::size_t>(harmonic_count));
    std::vector<double> end(static_cast<std::size_t>(harmonic_count), 0.0);
    for (std::int32_t h = 0; h < harmonic_count; ++h) {
        start[h] = (h == 0 ? 1.0 : 0.8 / (h + 1.0)) * (h == 2 ? 1.6 : 1.0);
    }
    end[0] = 1.0;
    end[1] = 0.12;
    instrument ins{"crystal pluck", {}, {{0, 64}, {5, 40}, {24, 14}, {60, 0}}, -1, 0, 0, 0, 0};
    ins.smp.pcm = to_pcm(swept_additive(period, 48, start, end, 3.0), mix_pluck);
    ins.smp.loop_start = static_cast<std::int32_t>(ins.smp.pcm.size()) - period;
    ins.smp.loop_length = period;
    tune(ins.smp, middle_c_hz * period);
    return ins;
}

// In instrument-number order (ins_kick is 1).
std::vector<instrument> make_instruments()
{
    std::vector<instrument> instruments = {make_kick(), make_snare(), make_hat(), make_bass(),
                                           make_lead(), make_pad(), make_pluck(), make_open_hat(),
                                           make_last_chord()};
    // Stereo place, 0 (left) to 255 (right): a new instrument sets its
    // sample's panning. What carries the low end (kick, bass, the last
    // chord) sits in the middle, so both speakers get the same weight; the
    // snare leans left and the hats right, the chords left and the lead right of
    // them.
    constexpr std::int32_t panning[] = {128, 72, 208, 128, 148, 100, 100, 208, 128};
    static_assert(std::size(panning) == ins_last_chord);
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        instruments[i].smp.panning = panning[i];
    }
    return instruments;
}

// ---------------------------------------------------------------------------
// Composition: turning the tables into pattern cells

struct cell {
    std::int32_t note = 0;        // 1..96, key_off, or 0 = none
    std::int32_t instrument = 0;  // 0 = none
    std::int32_t volume = 0;      // volume column byte; 0 = none
    std::int32_t effect = 0;
    std::int32_t parameter = 0;
};

struct pattern {
    std::int32_t rows = 0;
    std::vector<cell> cells;  // row-major, channel_count per row
};

cell& at(pattern& p, std::int32_t row, std::int32_t channel)
{
    return p.cells[static_cast<std::size_t>(row * channel_count + channel)];
}

// Note `note` on instrument `ins` at volume `level` (0..64).
void put_note(pattern& p, std::int32_t row, std::int32_t channel, std::int32_t note, std::int32_t ins,
              std::int32_t level)
{
    at(p, row, channel) = {note, ins, 0x10 + std::clamp(level, 0, 64), 0, 0};
}

void put_release(pattern& p, std::int32_t row, std::int32_t channel)
{
    at(p, row, channel) = {key_off, 0, 0, 0, 0};
}

[[noreturn]] void composition_error(const std::string& what)
{
    throw std::runtime_error("composition: " + what);
}

std::vector<std::string> split_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// "C4", "G#3", "Bb2" -> XM note number (C-0 is 1, C-4 is note_c4).
std::int32_t parse_note(std::string_view name)
{
    constexpr std::int32_t letter_semitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        composition_error("bad note '" + std::string(name) + "'");
    }
    std::int32_t semitone = letter_semitone[name[0] - 'A'];
    std::size_t next = 1;
    if (name[next] == '#') {
        ++semitone;
        ++next;
    } else if (name[next] == 'b') {
        --semitone;
        ++next;
    }
    if (next + 1 != name.size() || name[next] < '0' || name[next] > '7') {
        composition_error("bad note '" + std::string(name) + "'");
    }
    return (name[next] - '0') * 12 + semitone + 1;
}

const chord& find_chord(std::string_view name)
{
    for (const chord& c : chords) {
        if (name == c.name) {
            return c;
        }
    }
    composition_error("unknown chord '" + std::string(name) + "'");
}

// Step string without decoration, one character per row of a `rows`-row section.
std::string expand_steps(std::string_view steps, std::int32_t rows)
{
    std::string compact;
    for (char c : steps) {
        if (c != ' ' && c != '|') {
            compact += c;
        }
    }
    if (compact.empty()) {
        return std::string(static_cast<std::size_t>(rows), '.');
    }
    if (static_cast<std::int32_t>(compact.size()) == rows_per_bar) {
        std::string repeated;
        for (std::int32_t bar = 0; bar < rows / rows_per_bar; ++bar) {
            repeated += compact;
        }
        return repeated;
    }
    if (static_cast<std::int32_t>(compact.size()) != rows) {
        composition_error("step string '" + std::string(steps) + "' is neither one bar nor one section");
    }
    return compact;
}

// Drum cells: instrument and level of each drum step; the roll's level is
// worked out by the row.
void compose_drums(pattern& p, const section& s)
{
    const std::string steps = expand_steps(s.drums, p.rows);
    const auto level = [&s](std::int32_t full) { return full * s.drum_level / 100; };
    for (std::int32_t row = 0; row < p.rows; ++row) {
        switch (steps[static_cast<std::size_t>(row)]) {
        case '.': break;
        case 'K': put_note(p, row, ch_drums, note_c4, ins_kick, drum_kick); break;
        case 'k': put_note(p, row, ch_drums, note_c4, ins_kick, drum_kick_soft); break;
        case 'S': put_note(p, row, ch_drums, note_c4, ins_snare, level(drum_snare)); break;
        case 's': put_note(p, row, ch_drums, note_c4, ins_snare, level(drum_snare_ghost)); break;
        case 'f':
            put_note(p, row, ch_drums, note_c4, ins_snare, level(drum_snare_drag));
            at(p, row, ch_drums).effect = fx_sample_offset;
            at(p, row, ch_drums).parameter = drum_drag_offset;
            break;
        case 'H': put_note(p, row, ch_drums, note_c4, ins_hat, level(drum_hat_accent)); break;
        case 'h': put_note(p, row, ch_drums, note_c4, ins_hat, level(drum_hat)); break;
        case 'i': put_note(p, row, ch_drums, note_c4, ins_hat, level(drum_hat_soft)); break;
        case 'o': put_note(p, row, ch_drums, note_c4, ins_open_hat, level(drum_open_hat)); break;
        case 'r':
            put_note(p, row, ch_drums, note_c4, ins_snare,
                     level(drum_roll_from + (drum_roll_to - drum_roll_from) * row / (p.rows - 1)));
            break;
        default: composition_error(std::string("bad drum step '") + steps[static_cast<std::size_t>(row)] + "'");
        }
    }
}

void compose_bass(pattern& p, const section& s, const std::vector<std::string>& bar_chords)
{
    if (s.bass_level == 0) {
        return;
    }
    const std::string steps = expand_steps(s.bass, p.rows);
    for (std::int32_t row = 0; row < p.rows; ++row) {
        const std::int32_t root =
            parse_note(find_chord(bar_chords[static_cast<std::size_t>(row / rows_per_bar)]).bass) + s.key;
        switch (steps[static_cast<std::size_t>(row)]) {
        case '.': break;
        case 'R': put_note(p, row, ch_bass, root, ins_bass, s.bass_level); break;
        case 'O': put_note(p, row, ch_bass, root + 12, ins_bass, s.bass_level); break;
        case 'F': put_note(p, row, ch_bass, root + 7, ins_bass, s.bass_level); break;
        case '-': put_release(p, row, ch_bass); break;
        case 'L': put_note(p, row, ch_bass, note_c4 + s.key, ins_last_chord, s.bass_level); break;
        default: composition_error(std::string("bad bass step '") + steps[static_cast<std::size_t>(row)] + "'");
        }
    }
}

void compose_chords(pattern& p, const section& s, const std::vector<std::string>& bar_chords)
{
    const std::string steps = expand_steps(s.chord_steps, p.rows);
    for (std::int32_t row = 0; row < p.rows; ++row) {
        const chord& c = find_chord(bar_chords[static_cast<std::size_t>(row / rows_per_bar)]);
        const std::int32_t root = parse_note(c.arp_root) + s.key;
        cell& here = at(p, row, ch_chords);
        switch (steps[static_cast<std::size_t>(row)]) {
        case '.': break;
        case 'P': here = {root, ins_pluck, 0x10 + s.chord_level, fx_arpeggio, c.arp}; break;
        case 'A': here = {root, ins_pad, 0x10 + s.chord_level - pad_swell_from, fx_arpeggio, c.arp}; break;
        case 'W': here = {root, ins_pad, 0x10 + s.chord_level, 0, 0}; break;
        case 'a': here = {0, 0, 0, fx_arpeggio, c.arp}; break;
        case 'v': here = {0, 0, vol_slide_down + chord_fade_per_tick, fx_arpeggio, c.arp}; break;
        case 'u': here = {0, 0, vol_slide_up + chord_swell_per_tick, fx_arpeggio, c.arp}; break;
        case 'L': here = {note_c4 + 12 + s.key, ins_last_chord, 0x10 + s.chord_level, 0, 0}; break;
        case '-': put_release(p, row, ch_chords); break;
        default: composition_error(std::string("bad chord step '") + steps[static_cast<std::size_t>(row)] + "'");
        }
    }
}

// A melody token and the semitones it is moved by (those of the motif it came from).
struct lead_word {
    std::string text;
    std::int32_t transpose;
};

// The words of a melody with every "=NAME" or "=NAME+N" replaced by the
// motif's tokens, moved by N semitones.
std::vector<lead_word> lead_words(std::string_view melody)
{
    std::vector<lead_word> words;
    for (const std::string& word : split_words(melody)) {
        if (word[0] != '=') {
            words.push_back({word, 0});
            continue;
        }
        const std::size_t plus = word.find('+');
        const std::string name = word.substr(1, plus == std::string::npos ? std::string::npos : plus - 1);
        const std::int32_t transpose = plus == std::string::npos ? 0 : std::stoi(word.substr(plus + 1));
        const motif* found = nullptr;
        for (const motif& m : motifs) {
            found = name == m.name ? &m : found;
        }
        if (found == nullptr) {
            composition_error("unknown motif '" + word + "'");
        }
        for (const std::string& note : split_words(found->notes)) {
            words.push_back({note, transpose});
        }
    }
    return words;
}

// The lead: notes with their accents, glides, vibrato and fades (see the
// melody tables for the marks).
void compose_lead(pattern& p, const section& s)
{
    if (std::string_view(s.lead).empty()) {
        return;
    }
    std::int32_t row = 0;
    for (const lead_word& item : lead_words(s.lead)) {
        const std::string& word = item.text;
        if (word == "|") {
            if (row % rows_per_bar != 0) {
                composition_error("bar line at row " + std::to_string(row) + " in '" + s.lead + "'");
            }
            continue;
        }
        std::string token = word;
        std::int32_t level = s.lead_level;
        bool glide = false;
        while (!token.empty() && (token[0] == '!' || token[0] == '_' || token[0] == '^')) {
            level += token[0] == '!' ? lead_accent : token[0] == '_' ? -lead_soft : 0;
            glide = glide || token[0] == '^';
            token.erase(0, 1);
        }
        bool vibrato = false;
        std::int32_t fade = 0;
        while (!token.empty() && (token.back() == '~' || token.back() == '>')) {
            vibrato = vibrato || token.back() == '~';
            fade += token.back() == '>' ? lead_fade_per_tick : 0;
            token.pop_back();
        }
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos) {
            composition_error("melody token '" + word + "' has no length");
        }
        const std::string pitch = token.substr(0, colon);
        const std::int32_t length = std::stoi(token.substr(colon + 1));
        if (length <= 0 || row + length > p.rows) {
            composition_error("melody '" + std::string(s.lead) + "' does not fit its section");
        }
        if (pitch == "--") {
            put_release(p, row, ch_lead);
        } else {
            put_note(p, row, ch_lead, parse_note(pitch) + s.key + item.transpose, ins_lead, level);
            if (glide) {
                at(p, row, ch_lead).effect = fx_tone_portamento;
                at(p, row, ch_lead).parameter = lead_glide_speed;
            }
            for (std::int32_t held = 1; held < length; ++held) {
                cell& c = at(p, row + held, ch_lead);
                if (vibrato && held >= lead_vibrato_delay) {
                    c.effect = fx_vibrato;
                    c.parameter = lead_vibrato;
                }
                if (fade > 0) {
                    c.volume = vol_slide_down + fade;
                }
            }
        }
        row += length;
    }
    if (row != p.rows) {
        composition_error("melody '" + std::string(s.lead) + "' is " + std::to_string(row) + " rows, not " +
                          std::to_string(p.rows));
    }
}

// Ducks the bass under every kick of the pattern: where the bass is
// sounding (a note of the bass instrument struck on the row or before, not
// released), the row sets its volume bass_duck_per_tick * 5 under the
// section's bass level and slides it back up over the row.
void duck_bass_under_kicks(pattern& p, const section& s)
{
    bool sounding = false;
    for (std::int32_t row = 0; row < p.rows; ++row) {
        cell& bass = at(p, row, ch_bass);
        if (bass.note == key_off || (bass.note != 0 && bass.instrument != ins_bass)) {
            sounding = false;
        } else if (bass.note != 0) {
            sounding = true;
        }
        const cell& drum = at(p, row, ch_drums);
        if (!sounding || drum.note == 0 || drum.instrument != ins_kick) {
            continue;
        }
        bass.volume = vol_slide_up + bass_duck_per_tick;
        bass.effect = fx_set_volume;
        bass.parameter = std::max(0, s.bass_level - bass_duck_per_tick * ticks_after_the_first);
    }
}

// Releases every tonal channel at `row` and removes their later cells.
void release_from(pattern& p, std::int32_t row)
{
    for (std::int32_t channel = ch_bass; channel < channel_count; ++channel) {
        for (std::int32_t r = row; r < p.rows; ++r) {
            at(p, r, channel) = {};
        }
        put_release(p, row, channel);
    }
}

std::vector<pattern> compose_song()
{
    std::vector<pattern> patterns;
    for (const section& s : sections) {
        const std::vector<std::string> bar_chords = split_words(s.chords);
        pattern p;
        p.rows = s.rows > 0 ? s.rows : static_cast<std::int32_t>(bar_chords.size()) * rows_per_bar;
        if (p.rows > static_cast<std::int32_t>(bar_chords.size()) * rows_per_bar) {
            composition_error("section of " + std::to_string(p.rows) + " rows names too few chords");
        }
        p.cells.assign(static_cast<std::size_t>(p.rows * channel_count), cell{});
        compose_drums(p, s);
        compose_bass(p, s, bar_chords);
        compose_chords(p, s, bar_chords);
        compose_lead(p, s);
        duck_bass_under_kicks(p, s);
        if (s.release_row >= 0) {
            release_from(p, s.release_row);
        }
        patterns.push_back(std::move(p));
    }
    return patterns;
}

// ---------------------------------------------------------------------------
// XM writing (all numbers little-endian)

using bytes = std::vector<std::uint8_t>;

void put_u8(bytes& out, std::int32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void put_u16(bytes& out, std::int32_t value)
{
    put_u8(out, value);
    put_u8(out, value >> 8);
}

void put_u32(bytes& out, std::int32_t value)
{
    put_u16(out, value);
    put_u16(out, value >> 16);
}

// `text` cut or zero-padded to exactly `size` bytes.
void put_text(bytes& out, std::string_view text, std::int32_t size)
{
    for (std::int32_t i = 0; i < size; ++i) {
        put_u8(out, i < static_cast<std::int32_t>(text.size()) ? text[static_cast<std::size_t>(i)] : 0);
    }
}

constexpr std::int32_t header_size = 276;             // counted from the header-size field
constexpr std::int32_t pattern_header_size = 9;
constexpr std::int32_t instrument_header_size = 263;  // the fields written by put_instrument
constexpr std::int32_t sample_header_size = 40;

void put_module_header(bytes& out, std::int32_t song_length, std::int32_t pattern_count,
                       std::int32_t instrument_count, const std::vector<std::int32_t>& orders)
{
    put_text(out, "Extended Module: ", 17);
    put_text(out, "zaruzeduro", 20);
    put_u8(out, 0x1a);
    put_text(out, "Vornelle make_module", 20);
    put_u16(out, 0x0104);
    put_u32(out, header_size);
    put_u16(out, song_length);
    put_u16(out, 0);  // restart position; the song ends instead of restarting
    put_u16(out, channel_count);
    put_u16(out, pattern_count);
    put_u16(out, instrument_count);
    put_u16(out, 1);  // linear frequency table
    put_u16(out, song_speed);
    put_u16(out, song_bpm);
    for (std::int32_t i = 0; i < 256; ++i) {
        put_u8(out, i < song_length ? orders[static_cast<std::size_t>(i)] : 0);
    }
}

// Packed rows: every cell starts with 0x80 | a bit per field present
// (note, instrument, volume, effect, parameter), then those fields.
void put_pattern(bytes& out, const pattern& p)
{
    bytes packed;
    for (const cell& c : p.cells) {
        const std::int32_t fields[] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
        std::int32_t mask = 0;
        for (std::int32_t i = 0; i < 5; ++i) {
            if (fields[i] != 0) {
                mask |= 1 << i;
            }
        }
        put_u8(packed, 0x80 | mask);
        for (std::int32_t i = 0; i < 5; ++i) {
            if (fields[i] != 0) {
                put_u8(packed, fields[i]);
            }
        }
    }
    put_u32(out, pattern_header_size);
    put_u8(out, 0);  // packing type
    put_u16(out, p.rows);
    put_u16(out, static_cast<std::int32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

// One instrument with one 16-bit sample: instrument header, sample header,
// then the sample as deltas between successive frames.
void put_instrument(bytes& out, const instrument& ins)
{
    const std::size_t start = out.size();
    put_u32(out, instrument_header_size);
    put_text(out, ins.name, 22);
    put_u8(out, 0);  // type
    put_u16(out, 1); // samples
    put_u32(out, sample_header_size);
    put_text(out, "", 96);  // every note plays sample 0
    const std::int32_t point_count = static_cast<std::int32_t>(ins.volume_envelope.size());
    for (std::int32_t i = 0; i < 12; ++i) {
        const envelope_point point = i < point_count ? ins.volume_envelope[static_cast<std::size_t>(i)]
                                                     : envelope_point{0, 0};
        put_u16(out, point.tick);
        put_u16(out, point.level);
    }
    put_text(out, "", 48);  // panning envelope, unused
    put_u8(out, point_count);
    put_u8(out, 0);  // panning envelope points
    put_u8(out, std::max(ins.sustain_point, 0));
    put_u8(out, 0);  // volume loop start and end
    put_u8(out, 0);
    put_u8(out, 0);  // panning sustain, loop start and end
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, (point_count > 0 ? 1 : 0) | (ins.sustain_point >= 0 ? 2 : 0));
    put_u8(out, 0);  // panning envelope off
    put_u8(out, 0);  // vibrato type: sine
    put_u8(out, ins.vibrato_sweep);
    put_u8(out, ins.vibrato_depth);
    put_u8(out, ins.vibrato_rate);
    put_u16(out, ins.fadeout);
    put_text(out, "", 22);  // reserved
    if (out.size() - start != static_cast<std::size_t>(instrument_header_size)) {
        throw std::logic_error("instrument header size does not match what is written");
    }

    const sample& smp = ins.smp;
    const std::int32_t frame_bytes = 2;  // 16-bit: lengths and loop points are in bytes
    put_u32(out, static_cast<std::int32_t>(smp.pcm.size()) * frame_bytes);
    put_u32(out, smp.loop_start * frame_bytes);
    put_u32(out, smp.loop_length * frame_bytes);
    put_u8(out, smp.volume);
    put_u8(out, smp.finetune);
    put_u8(out, (smp.loop_length > 0 ? 1 : 0) | 0x10);  // forward loop, 16-bit
    put_u8(out, smp.panning);
    put_u8(out, smp.relative_note);
    put_u8(out, 0);  // reserved
    put_text(out, ins.name, 22);

    std::int32_t previous = 0;
    for (std::int16_t frame : smp.pcm) {
        put_u16(out, frame - previous);
        previous = frame;
    }
}

bytes build_module()
{
    const std::vector<pattern> song = compose_song();
    const std::vector<instrument> instruments = make_instruments();

    // Identical sections share a pattern.
    std::vector<const pattern*> unique;
    std::vector<std::int32_t> orders;
    for (const pattern& p : song) {
        std::size_t index = 0;
        while (index < unique.size() &&
               !(unique[index]->rows == p.rows &&
                 std::equal(p.cells.begin(), p.cells.end(), unique[index]->cells.begin(),
                            [](const cell& a, const cell& b) {
                                return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
                                       a.effect == b.effect && a.parameter == b.parameter;
                            }))) {
            ++index;
        }
        if (index == unique.size()) {
            unique.push_back(&p);
        }
        orders.push_back(static_cast<std::int32_t>(index));
    }

    bytes out;
    put_module_header(out, static_cast<std::int32_t>(orders.size()), static_cast<std::int32_t>(unique.size()),
                      static_cast<std::int32_t>(instruments.size()), orders);
    for (const pattern* p : unique) {
        put_pattern(out, *p);
    }
    for (const instrument& ins : instruments) {
        put_instrument(out, ins);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_module OUTPUT_PATH\n";
        return 1;
    }
    bytes module;
    try {
        module = build_module();
    } catch (const std::exception& error) {
        std::cerr << "make_module: " << error.what() << "\n";
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    file.close();
    if (!file) {
        std::cerr << "make_module: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
