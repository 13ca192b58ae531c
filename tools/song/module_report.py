#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures how the module sounds: renders it through libmikmod's disk writer
at 4 voices (what vornelle's first pass gets), at 64, and once more at 4 for
each channel alone (every other channel muted by the player), and prints

  - the length of the song and the 4-voice render against the 64-voice one
    (integrated loudness and RMS in dB, and whether the samples are the same);
  - integrated loudness after ITU-R BS.1770: K-weighting (high shelf, then
    high-pass), mean square over 400 ms blocks every 100 ms, blocks below
    -70 LUFS dropped, then blocks 10 LU below the mean of the rest dropped;
  - the sample peak, the crest factor (sample peak over RMS of both
    channels, in dB) and the number of clipped samples (at full scale);
  - every spectral figure from the power of the two channels summed, as two
    speakers play the song (a mono fold would take up to 6 dB off anything
    panned to one side);
  - the balance: the shares of the energy below 160 Hz, from 320 to 640 Hz,
    from 354 to 1414 Hz (the octaves around 500 Hz and 1 kHz), above 5 kHz
    and from 2828 Hz up (the octaves around 4, 8 and 16 kHz, where hats
    fizz), and the spectral centroid (Welch power spectrum, 8192-sample Hann
    segments); and the energy below 160 Hz of the left channel over the
    right one, in dB;
  - the percussive share of the energy, of all of it and of what lies below
    160 Hz, by a median-filter harmonic/percussive split: 2048-sample Hann
    frames every 512 samples, the harmonic part a 17-frame median across
    time of the magnitudes, the percussive part a 17-bin median across
    frequency, soft masks P^2 / (H^2 + P^2) and H^2 / (H^2 + P^2); the share
    is the energy that the percussive mask takes, over all the energy;
  - the low punch: the 95th minus the 50th percentile of the level below
    160 Hz over 20 ms windows, in dB;
  - each channel's share of the energy, over the sum of the channels'
    energies, with its centroid and spectral flatness (geometric over
    arithmetic mean of its power spectrum from 100 Hz to 10 kHz: noise is
    near 1, notes near 0); the lead is the pitched channel (flatness under
    PITCHED_FLATNESS) with the highest centroid; the share of the lead's
    energy in its strongest partial, frame by frame; and how its bars come
    back (a bar of at least three notes as its rhythm and intervals: the
    most repeated one, the share of bars heard at least three times);
  - note-ons (notes struck, releases not counted) per second over the whole
    song, and the lead's over the order positions where it strikes a note,
    read from the module's patterns (XM or MOD) in the order the player
    plays them (played_rows);
  - the tracker's expression: cells that set a volume, start a sample
    part-way, or slide a volume;
  - short-term loudness (3 s windows) along the song, to show the break;
  - the ending: from the last note struck to where the sound stays under
    -60 dBFS, and the steepest fall on the way there (a cut);
  - with the names of the sections (SECTIONS): the gated loudness of the
    verses, the choruses and the closing choruses, the last third of the
    main sections against the first, the drum channel's distinct bars, the
    fewest hat volumes in a groove, the kick's level over the bass's below
    160 Hz in the 120 ms after each kick (the two channels alone), and how
    much of the closing choruses' lead differs from the first choruses'.

Usage:
  module_report.py RENDER_MODULE MODULE [--check]
  module_report.py --table-rows

RENDER_MODULE is the built tools/render_module. With --check, exits 1 when a
figure is outside the range the module is held to (LIMITS), or when the
table of the module's figures in docs/music.md (FIGURES_PAGE) does not hold
it to those ranges. --table-rows prints the measure and held-to columns of
that table from LIMITS. anchor_modules.py measures six other modules by the
same functions.
Needs numpy and scipy (Debian: python3-numpy python3-scipy).
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage, signal
from scipy.io import wavfile

# Drum channels of hits and noise measure 0.3-0.6, tonal ones below 0.2; a
# drum channel whose kick is a low sine and whose snare has a thud lies
# between (zaruzeduro's 0.22) and counts as pitched, and the lead is told
# from it by its higher centroid.
PITCHED_FLATNESS = 0.25

FIGURES_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs", "music.md")

# The name of each order position of zaruzeduro, as tools/song/make_module.cpp
# arranges it; the loudness by section and the closing choruses' lead are
# measured from these names.
SECTIONS = ["intro", "intro", "verse", "verse", "chorus", "chorus", "break", "way back",
            "verse", "verse", "chorus", "chorus", "closing", "closing", "outro"]
# The sections between the intro and the outro, whose thirds show the climb.
MAIN_SECTIONS = ["verse", "chorus", "break", "way back", "closing"]

# What --check holds the module to: (figure, what the page's table calls it,
# lowest, highest, scale, unit, format); None leaves a side open. A figure is
# shown as value * scale in the format, followed by unit.
LIMITS = [
    ("seconds", "length", 90.0, 240.0, 1, " s", ".1f"),
    ("voices_4_vs_64_db", "4 voices against 64, loudness", -0.5, 0.5, 1, " dB", "+.2f"),
    ("voices_4_vs_64_largest_difference", "4 voices against 64, largest sample difference", None, 0.0, 1, "",
     ".4f"),
    ("integrated_lufs", "integrated loudness (BS.1770, K-weighted, gated)", -17.5, -15.5, 1, " LUFS", ".1f"),
    ("peak_dbfs", "sample peak", -3.5, -0.3, 1, " dBFS", ".1f"),
    ("crest_db", "crest factor (sample peak over RMS)", 15.0, None, 1, " dB", ".1f"),
    ("clipped_samples", "clipped samples", None, 0, 1, "", "d"),
    ("low_share", "energy below 160 Hz", 0.35, None, 100, "%", ".1f"),
    ("low_balance_db", "below 160 Hz, left over right", -1.0, 1.0, 1, " dB", "+.1f"),
    ("mid_share", "energy at 320-640 Hz", None, 0.20, 100, "%", ".1f"),
    ("octaves_500_1k_share", "energy at 354-1414 Hz (the 500 Hz and 1 kHz octaves)", None, 0.26, 100, "%",
     ".1f"),
    ("high_share", "energy above 5 kHz", None, 0.08, 100, "%", ".1f"),
    ("high_octaves_share", "energy at 2.8-22.6 kHz (the 4, 8 and 16 kHz octaves)", None, 0.08, 100, "%", ".1f"),
    ("centroid_hz", "spectral centroid", None, 1000.0, 1, " Hz", ".0f"),
    ("percussive_share", "percussive share (median-filter split, soft masks)", 0.30, None, 100, "%", ".1f"),
    ("low_percussive_share", "percussive share below 160 Hz", 0.25, None, 100, "%", ".1f"),
    ("low_punch_db", "low punch (95th over 50th percentile of the 20 ms level below 160 Hz)", 7.5, None, 1,
     " dB", ".1f"),
    ("kick_over_bass_db", "the kick over the bass in the 120 ms after each kick (each channel alone)", 3.0,
     None, 1, " dB", "+.1f"),
    ("channels_sum_largest_difference", "each channel alone, summed, against the song (largest difference)",
     0, 4, 1, " of 32768", "d"),
    ("lead_share", "the lead's share of the energy (each channel alone)", 0.18, None, 100, "%", ".1f"),
    ("lead_strongest_partial", "the lead's strongest partial, share of its energy", None, 0.80, 100, "%",
     ".0f"),
    ("lead_most_repeated_bar", "the lead's most repeated bar (rhythm and intervals), times heard", 4, None, 1,
     "", "d"),
    ("lead_bars_heard_thrice", "the lead's bars heard at least three times", 0.40, None, 100, "%", ".0f"),
    ("lead_notes_per_s", "the lead's note-ons per second, over the positions where it plays", 3.0, None, 1, "",
     ".1f"),
    ("notes_per_s", "note-ons per second, whole song", 13.0, None, 1, "", ".1f"),
    ("volume_cells", "cells that set a volume", 600, None, 1, "", "d"),
    ("sample_offset_cells", "cells that start a sample part-way (9xx)", 40, None, 1, "", "d"),
    ("volume_slide_cells", "cells that slide a volume", 200, None, 1, "", "d"),
    ("break_drop_lu", "the break (3 s loudness below the song's median)", 6.0, None, 1, " LU", ".1f"),
    ("return_after_break_lu", "after the break, loudest 3 s below the median", None, 2.0, 1, " LU", "+.1f"),
    ("chorus_over_verse_lu", "the choruses over the verses (gated loudness)", 1.5, None, 1, " LU", "+.1f"),
    ("closing_over_chorus_lu", "the closing choruses over the first ones", 1.0, None, 1, " LU", "+.1f"),
    ("last_over_first_third_lu", "the last third of the main sections over the first", 1.5, None, 1, " LU",
     "+.1f"),
    ("distinct_drum_bars", "distinct bars of the drum channel", 30, None, 1, "", "d"),
    ("fewest_hat_levels", "hat volumes in each groove (the fewest)", 4, None, 1, "", "d"),
    ("closing_lead_differs", "the closing choruses' lead, notes unlike the first choruses'", 0.25, None, 100,
     "%", ".0f"),
    ("ending_decay_s", "from the last note struck to -60 dBFS", 1.5, None, 1, " s", ".2f"),
    ("ending_steepest_fall_db", "the ending's steepest fall under -24 dBFS (over 0.1 s)", None, 10.0, 1, " dB",
     ".1f"),
]


def shown(name, value):
    """A figure as the page's table shows it."""
    for figure, _, _, _, scale, unit, form in LIMITS:
        if figure == name:
            return format(int(value) if form == "d" else value * scale, form) + unit
    raise KeyError(name)


def held_to(lowest, highest, scale, unit):
    """The range as the page's table words it."""
    def bound(value):
        return f"{value * scale:g}{unit}"
    if lowest is not None and highest is not None:
        return f"{lowest * scale:g} to {bound(highest)}" if lowest != 0 else f"at most {bound(highest)}"
    if lowest is not None:
        return f"at least {bound(lowest)}"
    if highest == 0 and lowest is None:
        return "none"
    return f"at most {bound(highest)}"


def table_rows():
    """(measure, held to) for each entry of LIMITS, in order."""
    return [(label, held_to(lowest, highest, scale, unit)) for _, label, lowest, highest, scale, unit, _ in LIMITS]


def page_table_mismatches(path=FIGURES_PAGE):
    """Lines saying where the page's table of figures does not hold the
    module to LIMITS: each measure must have a row whose last column is its
    range."""
    rows = {}
    with open(path, encoding="utf-8") as page:
        for line in page:
            if line.startswith("|") and line.rstrip().endswith("|"):
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                rows[cells[0]] = cells[-1]
    problems = []
    name = os.path.basename(path)
    for label, wanted in table_rows():
        if label not in rows:
            problems.append(f"{name} has no row '{label}' (held to {wanted})")
        elif rows[label] != wanted:
            problems.append(f"{name} holds '{label}' to '{rows[label]}', the report to '{wanted}'")
    return problems


def render(render_module, module, voices, directory, channel=None):
    """The song at `voices` voices, or only `channel` (from 0) with the others muted."""
    name = f"render-{voices}" + ("" if channel is None else f"-channel-{channel}")
    out = os.path.join(directory, name + ".wav")
    subprocess.run([render_module, module, str(voices), out] + ([] if channel is None else [str(channel)]),
                   check=True)
    rate, data = wavfile.read(out)
    if data.dtype != np.int16:
        raise SystemExit(f"module_report: expected 16-bit samples, got {data.dtype}")
    return rate, data


def read_xm(module):
    """The XM's channel count, order list and patterns, each pattern a row
    count and its cells (note, instrument, volume, effect, parameter) row by
    row, channel by channel; an order naming no stored pattern plays 64
    empty rows."""
    with open(module, "rb") as f:
        data = f.read()
    if data[:17] != b"Extended Module: ":
        raise SystemExit(f"module_report: {module} is not an XM module")
    header_size, = struct.unpack_from("<I", data, 60)
    length, _, channels, pattern_count = struct.unpack_from("<4H", data, 64)
    orders = list(data[80:80 + length])
    patterns = []
    at = 60 + header_size
    for _ in range(pattern_count):
        size, = struct.unpack_from("<I", data, at)
        rows, packed_size = struct.unpack_from("<HH", data, at + 5)
        at += size
        cells, end = [], at + packed_size
        while at < end:
            # A byte with the top bit set says which of the five fields follow;
            # any other byte is a note with all four other fields after it.
            mask = data[at] if data[at] & 0x80 else 0x1f
            at += 1 if data[at] & 0x80 else 0
            fields = [0] * 5
            for i in range(5):
                if mask & (1 << i):
                    fields[i] = data[at]
                    at += 1
            cells.append(fields)
        if not cells:
            cells = [[0] * 5 for _ in range(rows * channels)]
        patterns.append((rows, cells))
    patterns += [(64, [[0] * 5 for _ in range(64 * channels)])] * (max(orders, default=0) + 1 - len(patterns))
    return channels, orders, patterns


def read_xm_instrument_names(module):
    """The XM's instrument names, in instrument-number order (the first is 1)."""
    with open(module, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 60)
    pattern_count, instrument_count = struct.unpack_from("<2H", data, 70)
    at = 60 + header_size
    for _ in range(pattern_count):
        size, = struct.unpack_from("<I", data, at)
        _, packed_size = struct.unpack_from("<HH", data, at + 5)
        at += size + packed_size
    names = []
    for _ in range(instrument_count):
        size, = struct.unpack_from("<I", data, at)
        names.append(data[at + 4:at + 26].split(b"\0")[0].decode("latin-1"))
        sample_count, = struct.unpack_from("<H", data, at + 27)
        sample_header_size = struct.unpack_from("<I", data, at + 29)[0] if sample_count else 0
        at += size
        sample_bytes = 0
        for _ in range(sample_count):
            sample_bytes += struct.unpack_from("<I", data, at)[0]
            at += sample_header_size
        at += sample_bytes
    return names


# ProTracker's period of C-2, the note that plays a sample at 8363 frames a
# second: a MOD's periods become XM note numbers around it (C-4 is 49).
MOD_C2_PERIOD = 428


def read_mod(module):
    """A 31-sample MOD (ProTracker and its many-channel kin) in read_xm's form:
    notes as XM note numbers from the period, no volume column."""
    with open(module, "rb") as f:
        data = f.read()
    signature = data[1080:1084]
    channels = {b"M.K.": 4, b"M!K!": 4, b"FLT4": 4, b"4CHN": 4, b"6CHN": 6, b"8CHN": 8, b"FLT8": 8}.get(signature)
    if channels is None and signature[2:] == b"CH" and signature[:2].isdigit():
        channels = int(signature[:2])
    if channels is None and signature[1:] == b"CHN" and signature[:1].isdigit():
        channels = int(signature[:1])
    if channels is None:
        raise SystemExit(f"module_report: {module} is neither an XM nor a 31-sample MOD")
    length = data[950]
    orders = list(data[952:952 + length])
    patterns = []
    at = 1084
    for _ in range(max(data[952:952 + 128]) + 1):
        cells = []
        for _ in range(64 * channels):
            b0, b1, b2, b3 = data[at:at + 4]
            at += 4
            period = ((b0 & 0x0F) << 8) | b1
            note = int(round(12.0 * math.log2(MOD_C2_PERIOD / period))) + 49 if period else 0
            cells.append([note, (b0 & 0xF0) | (b2 >> 4), 0, b2 & 0x0F, b3])
        patterns.append((64, cells))
    return channels, orders, patterns


def read_module(module):
    """(channels, orders, patterns, initial speed, initial BPM) of an XM or a MOD."""
    with open(module, "rb") as f:
        head = f.read(17)
    if head == b"Extended Module: ":
        channels, orders, patterns = read_xm(module)
        with open(module, "rb") as f:
            speed, bpm = struct.unpack_from("<2H", f.read(80), 76)
        return channels, orders, patterns, speed, bpm
    return read_mod(module) + (6, 125)


def played_rows(module):
    """The rows in the order the player plays them once through: a list of
    (order position, row, cells of the row, start in seconds, length in
    seconds). Speed and BPM changes (Fxx), pattern breaks (Dxx) and forward
    jumps (Bxx) are followed; a jump back is where a song would loop, and
    the player, told not to loop, stops there. Pattern loops and delays
    (E6x, EEx) are refused rather than misread."""
    channels, orders, patterns, speed, bpm = read_module(module)
    played, seen = [], set()
    position, row, start = 0, 0, 0.0
    while position < len(orders) and (position, row) not in seen:
        seen.add((position, row))
        rows, cells = patterns[orders[position]]
        line = cells[row * channels:(row + 1) * channels]
        jump, break_row = None, None
        for _, _, _, effect, parameter in line:
            if effect == 0x0F and 0 < parameter < 32:
                speed = parameter
            elif effect == 0x0F and parameter >= 32:
                bpm = parameter
            elif effect == 0x0B:
                jump = parameter
            elif effect == 0x0D:
                break_row = (parameter >> 4) * 10 + (parameter & 0x0F)
            elif effect == 0x0E and parameter >> 4 in (0x6, 0xE):
                raise SystemExit(f"module_report: {module} loops or delays a pattern (E{parameter:02X})")
        length = speed * 2.5 / bpm   # a tick lasts 2.5 / BPM seconds
        played.append((position, row, line, start, length))
        start += length
        if jump is not None and jump <= position:
            break
        if jump is not None or break_row is not None:
            position = jump if jump is not None else position + 1
            row = break_row if break_row is not None else 0
            if position < len(orders) and row >= patterns[orders[position]][0]:
                row = 0
        else:
            row += 1
            if row >= rows:
                position, row = position + 1, 0
    return channels, played


def is_note_on(cell):
    return 1 <= cell[0] <= 96


def note_rates(played, seconds, channel):
    """Note-ons (every note struck, releases not counted) per second over the
    song, and `channel`'s over the order positions where it strikes a note."""
    notes = sum(is_note_on(cell) for _, _, line, _, _ in played for cell in line)
    positions = {position for position, _, line, _, _ in played if is_note_on(line[channel])}
    lead_notes = sum(is_note_on(line[channel]) for _, _, line, _, _ in played)
    lead_time = sum(length for position, _, _, _, length in played if position in positions)
    return notes / seconds, lead_notes / lead_time if lead_time > 0 else 0.0


def expression_counts(played):
    """Cells that set a volume (the volume column's 0x10-0x50 or Cxx), start
    a sample part-way (9xx), or slide a volume (Axx, EAx, EBx, the volume
    column's 0x60-0x9F), over the song as played."""
    volumes = offsets = slides = 0
    for _, _, line, _, _ in played:
        for _, _, volume, effect, parameter in line:
            volumes += 0x10 <= volume <= 0x50 or effect == 0x0C
            offsets += effect == 0x09
            slides += (0x60 <= volume <= 0x9F or effect == 0x0A or
                       (effect == 0x0E and parameter >> 4 in (0xA, 0xB)))
    return volumes, offsets, slides


def sides(x):
    """The channels of x as rows: a 1-D signal is one channel."""
    return x[np.newaxis, :] if x.ndim == 1 else x.T


def power_spectrum(x, rate):
    """(frequencies, power): the Welch power spectrum (8192-sample Hann
    segments) of each channel of x, summed, as two speakers play it: a sound
    panned to one side keeps its whole power, where a mono fold would take up
    to 6 dB off it."""
    spectra = [signal.welch(side, fs=rate, window="hann", nperseg=8192) for side in sides(x)]
    return spectra[0][0], sum(power for _, power in spectra)


def flatness(x, rate):
    """Spectral flatness of the power spectrum from 100 Hz to 10 kHz."""
    frequencies, power = power_spectrum(x, rate)
    power = power[(frequencies >= 100.0) & (frequencies <= 10000.0)]
    if not np.any(power > 0):
        return 1.0
    power = power + 1e-20
    return float(np.exp(np.mean(np.log(power))) / np.mean(power))


# The octaves around 4, 8 and 16 kHz: 2828 Hz to 22.6 kHz, where hats fizz.
HIGH_OCTAVES_FROM_HZ = 4000.0 / math.sqrt(2.0)


def band_shares(x, rate):
    """Shares of the energy below 160 Hz, at 320-640 Hz, above 5 kHz, at
    354-1414 Hz (the 500 Hz and 1 kHz octaves), in the 4, 8 and 16 kHz
    octaves, and the centroid in Hz."""
    frequencies, power = power_spectrum(x, rate)
    total = np.sum(power)
    if total == 0:
        return 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    def share(selected):
        return float(np.sum(power[selected]) / total)
    return (share(frequencies < 160.0), share((frequencies >= 320.0) & (frequencies < 640.0)),
            share(frequencies >= 5000.0), share((frequencies >= 353.6) & (frequencies < 1414.2)),
            share(frequencies >= HIGH_OCTAVES_FROM_HZ), float(np.sum(frequencies * power) / total))


def k_weighting(rate):
    """The two biquads of BS.1770 (shelf, high-pass) for any sampling rate."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    high_b = [1.0, -2.0, 1.0]
    high_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return (shelf_b, shelf_a), (high_b, high_a)


def block_powers(x, rate, block_s, step_s):
    """Channel-summed mean square of K-weighted x over blocks of block_s every step_s."""
    (sb, sa), (hb, ha) = k_weighting(rate)
    weighted = signal.lfilter(hb, ha, signal.lfilter(sb, sa, x, axis=0), axis=0)
    squares = np.sum(weighted ** 2, axis=1)
    block = int(round(block_s * rate))
    step = int(round(step_s * rate))
    cumulative = np.concatenate(([0.0], np.cumsum(squares)))
    starts = np.arange(0, len(squares) - block + 1, step)
    return (cumulative[starts + block] - cumulative[starts]) / block


def loudness(power):
    return -0.691 + 10.0 * math.log10(power) if power > 0 else float("-inf")


def integrated_loudness(x, rate):
    return gated_loudness(x, rate, [(0.0, len(x) / rate)])


def stft_power(x, rate, nperseg, hop):
    """(frequencies, power of each bin and frame summed over the channels)."""
    power = None
    for side in sides(x):
        frequencies, _, spectrum = signal.stft(side, fs=rate, window="hann", nperseg=nperseg,
                                               noverlap=nperseg - hop, boundary=None, padded=False)
        power = np.abs(spectrum) ** 2 if power is None else power + np.abs(spectrum) ** 2
    return frequencies, power


def percussive_shares(x, rate):
    """(the percussive share of all the energy, of the energy below 160 Hz)
    by a median-filter split of the channels' summed power: 2048-sample Hann
    frames every 512 samples, the harmonic part a 17-frame median across time
    of the magnitudes, the percussive part a 17-bin median across frequency,
    soft masks P^2 / (H^2 + P^2)."""
    frequencies, energy = stft_power(x, rate, 2048, 512)
    magnitude = np.sqrt(energy)                        # bins x frames
    harmonic = ndimage.median_filter(magnitude, size=(1, 17), mode="reflect")
    percussive = ndimage.median_filter(magnitude, size=(17, 1), mode="reflect")
    h2, p2 = harmonic ** 2, percussive ** 2
    total = h2 + p2
    total[total == 0] = 1.0
    taken = energy * (p2 / total)
    low = frequencies < 160.0
    def share(part, whole):
        return float(np.sum(part) / np.sum(whole)) if np.sum(whole) > 0 else 0.0
    return share(taken, energy), share(taken[low], energy[low])


def below_160(x, rate):
    """x through a 4th-order Butterworth low-pass at 160 Hz, channel by channel."""
    return signal.sosfilt(signal.butter(4, 160.0, btype="low", fs=rate, output="sos"), x, axis=0)


LOW_PUNCH_WINDOW_S = 0.02
LOW_PUNCH_FLOOR_DBFS = -70.0


def low_punch_db(x, rate):
    """How far the low end jumps on its hits: the 95th minus the 50th
    percentile of the level below 160 Hz (below_160, the mean square of both
    channels over 20 ms windows), over the windows
    above LOW_PUNCH_FLOOR_DBFS. A held bass alone measures near 0 dB, a kick
    that stands out of it high."""
    low = below_160(x, rate)
    window = int(round(LOW_PUNCH_WINDOW_S * rate))
    count = len(low) // window
    squares = low[:count * window] ** 2
    level = 10.0 * np.log10(np.sum(squares.reshape(count, window, -1), axis=(1, 2)) / window + 1e-30)
    level = level[level > LOW_PUNCH_FLOOR_DBFS]
    if len(level) == 0:
        return 0.0
    return float(np.percentile(level, 95) - np.percentile(level, 50))


def strongest_partial_share(x, rate, nperseg=4096, hop=1024, half_width=3):
    """The share of x's energy in its strongest partial, frame by frame:
    4096-sample Hann frames every 1024 samples, the channels' power summed,
    in each frame the bins within `half_width` of its highest one (a Hann
    window's main lobe and a vibrato's wobble), summed over the frames and
    divided by all the energy. A sine measures near 1, a saw's 1/n partials
    6/pi^2 (0.61)."""
    _, power = stft_power(x, rate, nperseg, hop)
    total = float(np.sum(power))
    if total == 0:
        return 0.0
    peak = np.argmax(power, axis=0)
    bins = np.arange(power.shape[0])[:, np.newaxis]
    near = np.abs(bins - peak[np.newaxis, :]) <= half_width
    return float(np.sum(power[near]) / total)


KICK_WINDOW_S = 0.12


def kick_over_bass_db(drums, bass, rate, kick_times):
    """The kick's level over the bass's below 160 Hz, where the two meet, in
    dB, in the KICK_WINDOW_S after each kick (seconds in kick_times): the
    energy of the drum channel alone over that of the bass channel alone,
    each through below_160, summed over every kick's window and over the two
    speakers."""
    window = int(round(KICK_WINDOW_S * rate))
    drums, bass = below_160(drums, rate), below_160(bass, rate)
    kick = low = 0.0
    for t in kick_times:
        start = int(round(t * rate))
        kick += float(np.sum(drums[start:start + window] ** 2))
        low += float(np.sum(bass[start:start + window] ** 2))
    if kick <= 0 or low <= 0:
        return math.inf if kick > 0 else -math.inf
    return 10.0 * math.log10(kick / low)


def short_term_curve(x, rate, window_s=3.0, step_s=1.0):
    return [loudness(p) for p in block_powers(x, rate, window_s, step_s)]


def low_balance_db(x, rate):
    """Left over right of the energy below 160 Hz, in dB (0 when centred)."""
    energies = []
    for side in (x[:, 0], x[:, 1]):
        frequencies, power = power_spectrum(side, rate)
        energies.append(float(np.sum(power[frequencies < 160.0])))
    if min(energies) <= 0:
        return 0.0 if max(energies) <= 0 else math.inf
    return 10.0 * math.log10(energies[0] / energies[1])


def gated_loudness(x, rate, spans):
    """Integrated loudness (BS.1770 gating) of the 400 ms blocks that lie in
    the (start s, end s) spans of x."""
    powers = np.concatenate([block_powers(x[int(a * rate):int(b * rate)], rate, 0.4, 0.1) for a, b in spans
                             if (b - a) * rate >= 0.4 * rate])
    above_absolute = powers[powers > 10.0 ** ((-70.0 + 0.691) / 10.0)]
    if len(above_absolute) == 0:
        return float("-inf")
    relative_gate = loudness(np.mean(above_absolute)) - 10.0
    return loudness(np.mean(above_absolute[above_absolute > 10.0 ** ((relative_gate + 0.691) / 10.0)]))


ENDING_WINDOW_S = 0.02    # the level along the ending: mean square of both channels over 20 ms
ENDING_FLOOR_DBFS = -60.0
ENDING_TAIL_DBFS = -24.0  # below this the ending is a decay, where a steep fall is a cut


def last_note_s(played):
    """When the song strikes its last note: the start of the last row with a note-on."""
    return max((start for _, _, line, start, _ in played if any(is_note_on(cell) for cell in line)), default=0.0)


def ending(x, rate, hit_s):
    """The ending: (seconds from the final hit, at hit_s, to the point after
    which the sound stays under ENDING_FLOOR_DBFS, 0 when the song stops
    above the floor; the steepest fall over 0.1 s, in dB, from the hit on,
    while the level is under ENDING_TAIL_DBFS and above the floor; seconds
    under the floor before the song ends)."""
    window = int(round(ENDING_WINDOW_S * rate))
    count = len(x) // window
    mean_square = np.mean(x[:count * window].reshape(count, window, -1) ** 2, axis=(1, 2))
    level = 10.0 * np.log10(mean_square + 1e-30)
    above = np.nonzero(level > ENDING_FLOOR_DBFS)[0]
    if len(above) == 0:
        return 0.0, 0.0, len(x) / rate
    last = int(above[-1])
    hit = min(int(hit_s / ENDING_WINDOW_S), last)
    step = int(round(0.1 / ENDING_WINDOW_S))
    falls = [level[i] - max(level[i + step], ENDING_FLOOR_DBFS) for i in range(hit, last + 1)
             if level[i] < ENDING_TAIL_DBFS and i + step < count]
    if last + step >= count:   # the floor is not reached before the song ends: cut there
        falls.append(level[last] - ENDING_FLOOR_DBFS)
    reached = last + 1 < count
    return ((last + 1 - hit) * ENDING_WINDOW_S if reached else 0.0, max(falls, default=0.0),
            len(x) / rate - (last + 1) * ENDING_WINDOW_S)


def section_spans(played, sections, names):
    """(start s, end s) of every order position whose section is one of `names`."""
    spans = {}
    for position, _, _, start, length in played:
        if sections[position] in names:
            a, b = spans.get(position, (start, start))
            spans[position] = (min(a, start), max(b, start + length))
    return [spans[p] for p in sorted(spans)]


def drum_channel(played, instrument_names):
    """The channel that strikes the kick and snare most often."""
    return busiest_channel(played, instruments_named(instrument_names, "kick") |
                           instruments_named(instrument_names, "snare"))


def drum_bars(played, channel, rows_per_bar=16):
    """(distinct bars, bars) of the drum channel's cells, over the bars that strike a note."""
    bars, current, key = [], [], None
    for position, row, line, _, _ in played:
        if key is not None and key != (position, row // rows_per_bar):
            bars.append(tuple(current))
            current = []
        key = (position, row // rows_per_bar)
        current.append(tuple(line[channel]))
    bars.append(tuple(current))
    struck = [bar for bar in bars if any(is_note_on(cell) for cell in bar)]
    return len(set(struck)), len(struck)


def fewest_hat_levels(played, channel, instrument_names, least_hats=8):
    """The fewest distinct volumes the hats are struck at within one order
    position, over the positions that strike at least `least_hats` hats."""
    hats = {i + 1 for i, name in enumerate(instrument_names) if "hat" in name}
    levels = {}
    for position, _, line, _, _ in played:
        cell = line[channel]
        if is_note_on(cell) and cell[1] in hats:
            levels.setdefault(position, []).append(cell[2])
    counts = [len(set(v)) for v in levels.values() if len(v) >= least_hats]
    return min(counts, default=0)


def lead_difference(played, sections, channel, first="chorus", later="closing"):
    """The share of the lead's note-on rows in the `later` positions that differ
    from the first `first` positions, row by row, once the most common
    interval between the two (a change of key) is taken out."""
    def notes(name):
        positions = sorted({p for p, _, _, _, _ in played if sections[p] == name})
        return [{row: line[channel][0] for p, row, line, _, _ in played if p == position and is_note_on(line[channel])}
                for position in positions]
    pairs = list(zip(notes(first), notes(later)))
    intervals = [b[r] - a[r] for a, b in pairs for r in a if r in b]
    if not pairs or not intervals:
        return 1.0
    shift = max(set(intervals), key=intervals.count)
    rows = differing = 0
    for a, b in pairs:
        for r in set(a) | set(b):
            rows += 1
            differing += r not in a or r not in b or b[r] - a[r] != shift
    return differing / rows


def lead_bar_recurrence(played, channel, rows_per_bar=16, least_notes=3):
    """How the lead's bars come back: (the times the most repeated bar is
    heard, the share of the bars heard at least three times, the bars). A bar
    is `rows_per_bar` rows of the channel that strike at least `least_notes`
    notes, taken as its rhythm (the rows of its note-ons) and its intervals
    (each note against the one before), so a bar played again in another key
    is the same bar."""
    bars, key, current = [], None, []
    for position, row, line, _, _ in played + [(None, 0, None, 0.0, 0.0)]:
        here = None if position is None else (position, row // rows_per_bar)
        if key is not None and here != key:
            if len(current) >= least_notes:
                rhythm = tuple(r for r, _ in current)
                notes = [n for _, n in current]
                bars.append((rhythm, tuple(b - a for a, b in zip(notes, notes[1:]))))
            current = []
        key = here
        if line is not None and is_note_on(line[channel]):
            current.append((row % rows_per_bar, line[channel][0]))
    if not bars:
        return 0, 0.0, 0
    counts = {bar: bars.count(bar) for bar in set(bars)}
    return max(counts.values()), sum(counts[bar] >= 3 for bar in bars) / len(bars), len(bars)


def measure(render_module, module, voices=4, sections=None):
    """Every figure of the module rendered at `voices`; with `sections` (the
    name of each order position, as SECTIONS), the figures of its form too."""
    channel_count, played = played_rows(module)
    with tempfile.TemporaryDirectory(prefix="vornelle-module-report-") as directory:
        rate, few = render(render_module, module, voices, directory)
        rate_all, full = render(render_module, module, 64, directory)
        alone = [render(render_module, module, voices, directory, c)[1] for c in range(channel_count)]
    if rate != rate_all:
        raise SystemExit("module_report: the two renders differ in rate")
    x = few.astype(np.float64) / 32768.0
    x_full = full.astype(np.float64) / 32768.0
    figures = {"rate": rate, "voices": voices, "seconds": len(x) / rate, "played_seconds": sum(r[4] for r in played)}
    lufs = integrated_loudness(x, rate)
    lufs_full = integrated_loudness(x_full, rate)
    rms = math.sqrt(np.mean(x ** 2))
    rms_full = math.sqrt(np.mean(x_full ** 2))
    figures["integrated_lufs"] = lufs
    figures["integrated_lufs_64"] = lufs_full
    figures["voices_4_vs_64_db"] = lufs - lufs_full
    figures["rms_4_vs_64_db"] = 20.0 * math.log10(rms / rms_full)
    same_length = min(len(x), len(x_full))
    figures["renders_identical"] = bool(len(x) == len(x_full) and np.array_equal(few, full))
    figures["voices_4_vs_64_largest_difference"] = (
        float(np.max(np.abs(x[:same_length] - x_full[:same_length]))) if len(x) == len(x_full) else math.inf)
    peak = float(np.max(np.abs(x)))
    figures["peak_dbfs"] = 20.0 * math.log10(peak)
    figures["rms_dbfs"] = 20.0 * math.log10(rms)
    figures["crest_db"] = figures["peak_dbfs"] - figures["rms_dbfs"]
    figures["clipped_samples"] = int(np.sum((few >= 32767) | (few <= -32768)))
    (figures["low_share"], figures["mid_share"], figures["high_share"], figures["octaves_500_1k_share"],
     figures["high_octaves_share"], figures["centroid_hz"]) = band_shares(x, rate)
    figures["low_balance_db"] = low_balance_db(x, rate)
    figures["percussive_share"], figures["low_percussive_share"] = percussive_shares(x, rate)
    figures["low_punch_db"] = low_punch_db(x, rate)
    # Each channel alone: the channels' sum is the song, to the rounding of
    # each render (one unit a channel).
    channels = []
    for samples in alone:
        y = samples.astype(np.float64) / 32768.0
        energy = float(np.sum(y ** 2))
        channels.append({"energy": energy, "centroid_hz": band_shares(y, rate)[5], "flatness": flatness(y, rate)})
    total = sum(c["energy"] for c in channels)
    for c in channels:
        c["share"] = c["energy"] / total if total > 0 else 0.0
    figures["channels"] = channels
    figures["channels_sum_largest_difference"] = int(np.max(np.abs(
        sum(a.astype(np.int64) for a in alone) - few.astype(np.int64)))) if all(
        len(a) == len(few) for a in alone) else -1
    pitched = [i for i, c in enumerate(channels) if c["flatness"] < PITCHED_FLATNESS and c["energy"] > 0]
    lead = max(pitched, key=lambda i: channels[i]["centroid_hz"]) if pitched else 0
    figures["lead_channel"] = lead
    figures["lead_share"] = channels[lead]["share"]
    figures["lead_strongest_partial"] = strongest_partial_share(alone[lead].astype(np.float64) / 32768.0, rate)
    (figures["lead_most_repeated_bar"], figures["lead_bars_heard_thrice"],
     figures["lead_bars"]) = lead_bar_recurrence(played, lead)
    figures["notes_per_s"], figures["lead_notes_per_s"] = note_rates(played, figures["seconds"], lead)
    (figures["volume_cells"], figures["sample_offset_cells"],
     figures["volume_slide_cells"]) = expression_counts(played)
    figures["ending_decay_s"], figures["ending_steepest_fall_db"], figures["ending_silence_s"] = ending(x, rate, last_note_s(played))
    # The break: the quietest short-term window of the middle third against
    # the median of the song, and how close the song comes back afterwards.
    curve = short_term_curve(x, rate)
    audible = [v for v in curve if v > -70.0]
    median = float(np.median(audible))
    third = len(curve) // 3
    middle = curve[third:2 * third]
    quietest = int(np.argmin(middle)) + third
    figures["short_term_median_lufs"] = median
    figures["break_at_s"] = float(quietest)
    figures["break_drop_lu"] = median - curve[quietest]
    figures["return_after_break_lu"] = median - max(curve[quietest:])
    figures["short_term_curve"] = curve
    if sections is not None:
        measure_form(figures, module, played, sections, x, rate, alone)
    return figures


def busiest_channel(played, instruments):
    """The channel that strikes the instruments (numbers from 1) most often."""
    counts = [0] * len(played[0][2])
    for _, _, line, _, _ in played:
        for channel, cell in enumerate(line):
            counts[channel] += is_note_on(cell) and cell[1] in instruments
    return int(np.argmax(counts))


def instruments_named(names, word):
    """The numbers (from 1) of the instruments whose name holds `word`."""
    return {i + 1 for i, name in enumerate(names) if word in name}


def kick_times(played, channel, kicks):
    """When `channel` strikes one of the `kicks` instruments, in seconds."""
    return [start for _, _, line, start, _ in played if is_note_on(line[channel]) and line[channel][1] in kicks]


def measure_form(figures, module, played, sections, x, rate, alone):
    """The figures that need the names of the sections or the instruments:
    loudness by section, the climb, the drums' variety, the kick over the
    bass and the closing choruses' lead."""
    if len(sections) != 1 + max(p for p, _, _, _, _ in played):
        raise SystemExit(f"module_report: the song has {1 + max(p for p, _, _, _, _ in played)} positions, "
                         f"SECTIONS names {len(sections)}")
    for name in ("verse", "chorus", "closing"):
        figures[f"{name}_lufs"] = gated_loudness(x, rate, section_spans(played, sections, {name}))
    figures["chorus_over_verse_lu"] = figures["chorus_lufs"] - figures["verse_lufs"]
    figures["closing_over_chorus_lu"] = figures["closing_lufs"] - figures["chorus_lufs"]
    main = section_spans(played, sections, set(MAIN_SECTIONS))
    begin, end = main[0][0], main[-1][1]
    third = (end - begin) / 3.0
    figures["last_over_first_third_lu"] = (gated_loudness(x, rate, [(end - third, end)]) -
                                           gated_loudness(x, rate, [(begin, begin + third)]))
    names = read_xm_instrument_names(module)
    drums = drum_channel(played, names)
    bass = busiest_channel(played, instruments_named(names, "bass"))
    figures["kick_over_bass_db"] = kick_over_bass_db(
        alone[drums].astype(np.float64) / 32768.0, alone[bass].astype(np.float64) / 32768.0, rate,
        kick_times(played, drums, instruments_named(names, "kick")))
    figures["distinct_drum_bars"], figures["drum_bars"] = drum_bars(played, drums)
    figures["fewest_hat_levels"] = fewest_hat_levels(played, drums, names)
    figures["closing_lead_differs"] = lead_difference(played, sections, figures["lead_channel"])


def report(figures, module):
    print(f"module {module}: rendered through libmikmod's disk writer at {figures['rate']} Hz, "
          f"{figures['voices']} voices")
    print(f"  length                      {figures['seconds']:.1f} s (the patterns as played: "
          f"{figures['played_seconds']:.1f} s)")
    print(f"  {figures['voices']} voices against 64         {figures['voices_4_vs_64_db']:+.2f} dB loudness, "
          f"{figures['rms_4_vs_64_db']:+.2f} dB RMS, "
          f"{'identical samples' if figures['renders_identical'] else 'largest sample difference %.4f' % figures['voices_4_vs_64_largest_difference']}")
    print(f"  integrated loudness         {figures['integrated_lufs']:.1f} LUFS (64 voices: {figures['integrated_lufs_64']:.1f})")
    print(f"  peak, RMS                   {figures['peak_dbfs']:.1f} dBFS, {figures['rms_dbfs']:.1f} dBFS")
    print(f"  crest factor                {figures['crest_db']:.1f} dB")
    print(f"  clipped samples             {figures['clipped_samples']}")
    print(f"  energy by band              {100.0 * figures['low_share']:.1f} % below 160 Hz, "
          f"{100.0 * figures['mid_share']:.1f} % at 320-640 Hz, "
          f"{100.0 * figures['octaves_500_1k_share']:.1f} % at 354-1414 Hz, "
          f"{100.0 * figures['high_share']:.1f} % above 5 kHz, "
          f"{100.0 * figures['high_octaves_share']:.1f} % in the 4, 8 and 16 kHz octaves")
    print(f"  below 160 Hz, left over right {figures['low_balance_db']:+.1f} dB")
    print(f"  spectral centroid           {figures['centroid_hz']:.0f} Hz")
    print(f"  percussive share (HPSS)     {100.0 * figures['percussive_share']:.1f} %, "
          f"{100.0 * figures['low_percussive_share']:.1f} % below 160 Hz")
    print(f"  low punch                   {figures['low_punch_db']:.1f} dB (95th over 50th percentile of the "
          f"20 ms level below 160 Hz)")
    print(f"  each channel alone          (sums to the song within {figures['channels_sum_largest_difference']} "
          f"of 32768)")
    for i, c in enumerate(figures["channels"]):
        role = "  <- the lead" if i == figures["lead_channel"] else ""
        print(f"    channel {i + 1}: {100.0 * c['share']:5.1f} % of the energy, centroid {c['centroid_hz']:5.0f} Hz, "
              f"flatness {c['flatness']:.2f}{role}")
    print(f"  the lead                    channel {figures['lead_channel'] + 1}: "
          f"{100.0 * figures['lead_share']:.1f} % of the energy, "
          f"{figures['lead_notes_per_s']:.1f} note-ons per second over the positions where it plays, "
          f"{100.0 * figures['lead_strongest_partial']:.0f} % of its energy in its strongest partial")
    print(f"  the lead's bars             the most repeated heard {figures['lead_most_repeated_bar']} times, "
          f"{100.0 * figures['lead_bars_heard_thrice']:.0f} % of {figures['lead_bars']} heard at least three times")
    print(f"  note-ons, whole song        {figures['notes_per_s']:.1f} per second")
    print(f"  the tracker's expression    {figures['volume_cells']} cells set a volume, "
          f"{figures['sample_offset_cells']} a sample offset, {figures['volume_slide_cells']} slide a volume")
    print(f"  break                       {figures['break_drop_lu']:.1f} LU below the median short-term loudness "
          f"({figures['short_term_median_lufs']:.1f} LUFS) at {figures['break_at_s']:.0f} s; "
          f"after it the loudest window is {-figures['return_after_break_lu']:+.1f} LU from the median")
    print(f"  ending                      {figures['ending_decay_s']:.2f} s from the last note struck to "
          f"{ENDING_FLOOR_DBFS:g} dBFS, steepest fall {figures['ending_steepest_fall_db']:.1f} dB in 0.1 s, "
          f"then {figures['ending_silence_s']:.2f} s under it")
    if "verse_lufs" in figures:
        print(f"  loudness by section         verse {figures['verse_lufs']:.1f}, chorus {figures['chorus_lufs']:.1f}, "
              f"closing choruses {figures['closing_lufs']:.1f} LUFS; the last third of the main sections "
              f"{figures['last_over_first_third_lu']:+.1f} LU over the first")
        print(f"  the drums                   {figures['distinct_drum_bars']} distinct bars of "
              f"{figures['drum_bars']}; at least {figures['fewest_hat_levels']} hat volumes in each groove")
        print(f"  the kick over the bass      {figures['kick_over_bass_db']:+.1f} dB in the 120 ms after each kick")
        print(f"  the closing choruses' lead  {100.0 * figures['closing_lead_differs']:.0f} % of its notes differ "
              f"from the first choruses'")
    curve = figures["short_term_curve"]
    print("  short-term loudness every 8 s (3 s windows):")
    print("   " + " ".join(f"{v:6.1f}" for v in curve[::8]))


def check(figures):
    failed = []
    for name, _, lowest, highest, _, _, _ in LIMITS:
        value = figures[name]
        if (lowest is not None and value < lowest) or (highest is not None and value > highest):
            failed.append(f"{name} = {value:.3f}, outside [{lowest}, {highest}]")
    return failed


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    if args == ["--table-rows"]:
        for label, wanted in table_rows():
            print(f"| {label} | | | {wanted} |")
        return 0
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    figures = measure(args[0], args[1], 4, SECTIONS)
    report(figures, args[1])
    if "--check" in sys.argv[1:]:
        failed = check(figures) + page_table_mismatches()
        for line in failed:
            print("OUT OF RANGE: " + line)
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
