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
  - the balance: the shares of the energy of the mono mix below 160 Hz, from
    320 to 640 Hz and above 5 kHz, and its spectral centroid (Welch power
    spectrum, 8192-sample Hann segments);
  - the percussive share of the energy by a median-filter harmonic/percussive
    split of the mono mix: 2048-sample Hann frames every 512 samples, the
    harmonic part a 17-frame median across time of the magnitudes, the
    percussive part a 17-bin median across frequency, soft masks
    P^2 / (H^2 + P^2) and H^2 / (H^2 + P^2); the share is the energy that the
    percussive mask takes, over all the energy;
  - each channel's share of the energy, over the sum of the channels'
    energies, with its centroid and spectral flatness (geometric over
    arithmetic mean of its power spectrum from 100 Hz to 10 kHz: noise is
    near 1, notes near 0); the lead is the pitched channel (flatness under
    PITCHED_FLATNESS) with the highest centroid;
  - note-ons (notes struck, releases not counted) per second over the whole
    song, and the lead's while it plays: its note-ons over the time from each
    of its notes to its next release or the end of the song, read from the
    module's patterns (XM only);
  - short-term loudness (3 s windows) along the song, to show the break.

Usage:
  module_report.py RENDER_MODULE MODULE [--check]
  module_report.py --readme-rows

RENDER_MODULE is the built tools/render_module. With --check, exits 1 when a
figure is outside the range the module is held to (LIMITS), or when the
README's table of the module's figures does not hold it to those ranges.
--readme-rows prints the measure and held-to columns of that table from LIMITS.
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

PITCHED_FLATNESS = 0.25   # drum channels measure 0.3-0.6, tonal ones below 0.2

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs", "music.md")

# What --check holds the module to: (figure, what the README calls it, lowest,
# highest, scale, unit); None leaves a side open. A figure is shown as
# value * scale, followed by unit.
LIMITS = [
    ("seconds", "length", 90.0, 240.0, 1, " s"),
    ("voices_4_vs_64_db", "4 voices against 64, loudness", -0.5, 0.5, 1, " dB"),
    ("voices_4_vs_64_largest_difference", "4 voices against 64, largest sample difference", None, 0.0, 1, ""),
    ("integrated_lufs", "integrated loudness (BS.1770, K-weighted, gated)", -17.5, -15.5, 1, " LUFS"),
    ("peak_dbfs", "sample peak", -3.5, -0.3, 1, " dBFS"),
    ("crest_db", "crest factor (sample peak over RMS)", 15.0, None, 1, " dB"),
    ("clipped_samples", "clipped samples", None, 0, 1, ""),
    ("low_share", "energy below 160 Hz", 0.25, None, 100, "%"),
    ("mid_share", "energy at 320-640 Hz", None, 0.20, 100, "%"),
    ("high_share", "energy above 5 kHz", None, 0.08, 100, "%"),
    ("centroid_hz", "spectral centroid", None, 1400.0, 1, " Hz"),
    ("percussive_share", "percussive share (median-filter split, soft masks)", 0.30, None, 100, "%"),
    ("channels_sum_largest_difference", "each channel alone, summed, against the song (largest difference)",
     0, 4, 1, " of 32768"),
    ("lead_share", "the lead's share of the energy (each channel alone)", 0.18, None, 100, "%"),
    ("lead_notes_per_s", "the lead's note-ons per second while it plays", 3.0, None, 1, ""),
    ("notes_per_s", "note-ons per second, whole song", 13.0, None, 1, ""),
    ("break_drop_lu", "the break (3 s loudness below the song's median)", 6.0, None, 1, " LU"),
    ("return_after_break_lu", "after the break, loudest 3 s below the median", None, 2.0, 1, " LU"),
]


def held_to(lowest, highest, scale, unit):
    """The range as the README's table words it."""
    def shown(value):
        return f"{value * scale:g}{unit}"
    if lowest is not None and highest is not None:
        return f"{lowest * scale:g} to {shown(highest)}" if lowest != 0 else f"at most {shown(highest)}"
    if lowest is not None:
        return f"at least {shown(lowest)}"
    if highest == 0 and lowest is None:
        return "none"
    return f"at most {shown(highest)}"


def readme_rows():
    """(measure, held to) for each entry of LIMITS, in order."""
    return [(label, held_to(lowest, highest, scale, unit)) for _, label, lowest, highest, scale, unit in LIMITS]


def readme_table_mismatches(path=README):
    """Lines saying where the README's table of figures does not hold the
    module to LIMITS: each measure must have a row whose last column is its
    range."""
    rows = {}
    with open(path, encoding="utf-8") as readme:
        for line in readme:
            if line.startswith("|") and line.rstrip().endswith("|"):
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                rows[cells[0]] = cells[-1]
    problems = []
    for label, wanted in readme_rows():
        if label not in rows:
            problems.append(f"README has no row '{label}' (held to {wanted})")
        elif rows[label] != wanted:
            problems.append(f"README holds '{label}' to '{rows[label]}', the report to '{wanted}'")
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
    row, channel by channel."""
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
        patterns.append((rows, cells))
    return channels, orders, patterns


def xm_channel_notes(module):
    """Per channel, the (row, kind) events of the song in play order: kind is
    'on' for a struck note, 'off' for a release; and the number of rows.
    Tempo effects (Fxx) are refused, since the per-second figures take every
    row to be as long."""
    channels, orders, patterns = read_xm(module)
    events = [[] for _ in range(channels)]
    row_count = 0
    for order in orders:
        rows, cells = patterns[order]
        for r in range(rows):
            for c in range(channels):
                note, _, _, effect, _ = cells[r * channels + c]
                if effect == 0x0F:
                    raise SystemExit("module_report: the song changes tempo; note rates are not measured")
                if 1 <= note <= 96:
                    events[c].append((row_count + r, "on"))
                elif note == 97:
                    events[c].append((row_count + r, "off"))
        row_count += rows
    return events, row_count


def note_rates(events, row_count, seconds, channel):
    """Note-ons per second over the song, and `channel`'s while it sounds."""
    seconds_per_row = seconds / row_count
    notes = sum(kind == "on" for channel_events in events for _, kind in channel_events)
    sounding_rows, struck, since = 0, 0, None
    for row, kind in events[channel] + [(row_count, "off")]:
        if since is not None:
            sounding_rows += row - since
        since = row if kind == "on" else None
        struck += kind == "on"
    return notes / seconds, struck / (sounding_rows * seconds_per_row) if sounding_rows else 0.0


def flatness(mono, rate):
    """Spectral flatness of the Welch power spectrum from 100 Hz to 10 kHz."""
    frequencies, power = signal.welch(mono, fs=rate, window="hann", nperseg=8192)
    power = power[(frequencies >= 100.0) & (frequencies <= 10000.0)]
    if not np.any(power > 0):
        return 1.0
    power = power + 1e-20
    return float(np.exp(np.mean(np.log(power))) / np.mean(power))


def band_shares(mono, rate):
    """Shares of the energy below 160 Hz, at 320-640 Hz, above 5 kHz, and the centroid in Hz."""
    frequencies, power = signal.welch(mono, fs=rate, window="hann", nperseg=8192)
    total = np.sum(power)
    if total == 0:
        return 0.0, 0.0, 0.0, 0.0
    def share(selected):
        return float(np.sum(power[selected]) / total)
    return (share(frequencies < 160.0), share((frequencies >= 320.0) & (frequencies < 640.0)),
            share(frequencies >= 5000.0), float(np.sum(frequencies * power) / total))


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
    powers = block_powers(x, rate, 0.4, 0.1)
    above_absolute = powers[powers > 10.0 ** ((-70.0 + 0.691) / 10.0)]
    if len(above_absolute) == 0:
        return float("-inf")
    relative_gate = loudness(np.mean(above_absolute)) - 10.0
    kept = above_absolute[above_absolute > 10.0 ** ((relative_gate + 0.691) / 10.0)]
    return loudness(np.mean(kept))


def percussive_share(mono, rate):
    _, _, spectrum = signal.stft(mono, fs=rate, window="hann", nperseg=2048, noverlap=1536,
                                 boundary=None, padded=False)
    magnitude = np.abs(spectrum)                       # bins x frames
    harmonic = ndimage.median_filter(magnitude, size=(1, 17), mode="reflect")
    percussive = ndimage.median_filter(magnitude, size=(17, 1), mode="reflect")
    h2, p2 = harmonic ** 2, percussive ** 2
    total = h2 + p2
    total[total == 0] = 1.0
    energy = magnitude ** 2
    return np.sum(energy * (p2 / total)) / np.sum(energy)


def short_term_curve(x, rate, window_s=3.0, step_s=1.0):
    return [loudness(p) for p in block_powers(x, rate, window_s, step_s)]


def measure(render_module, module):
    events, row_count = xm_channel_notes(module)
    with tempfile.TemporaryDirectory(prefix="vornelle-module-report-") as directory:
        rate, few = render(render_module, module, 4, directory)
        rate_all, full = render(render_module, module, 64, directory)
        alone = [render(render_module, module, 4, directory, c)[1] for c in range(len(events))]
    if rate != rate_all:
        raise SystemExit("module_report: the two renders differ in rate")
    x = few.astype(np.float64) / 32768.0
    x_full = full.astype(np.float64) / 32768.0
    figures = {"rate": rate, "seconds": len(x) / rate}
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
    mono = np.mean(x, axis=1)
    (figures["low_share"], figures["mid_share"], figures["high_share"],
     figures["centroid_hz"]) = band_shares(mono, rate)
    figures["percussive_share"] = percussive_share(mono, rate)
    # Each channel alone: the channels' sum is the song, to the rounding of
    # each render (one unit a channel).
    channels = []
    for samples in alone:
        y = samples.astype(np.float64) / 32768.0
        energy = float(np.sum(y ** 2))
        y_mono = np.mean(y, axis=1)
        channels.append({"energy": energy, "centroid_hz": band_shares(y_mono, rate)[3],
                         "flatness": flatness(y_mono, rate)})
    total = sum(c["energy"] for c in channels)
    for c in channels:
        c["share"] = c["energy"] / total if total > 0 else 0.0
    figures["channels"] = channels
    figures["channels_sum_largest_difference"] = int(np.max(np.abs(
        sum(a.astype(np.int64) for a in alone) - few.astype(np.int64)))) if all(
        len(a) == len(few) for a in alone) else -1
    pitched = [i for i, c in enumerate(channels) if c["flatness"] < PITCHED_FLATNESS]
    lead = max(pitched, key=lambda i: channels[i]["centroid_hz"]) if pitched else 0
    figures["lead_channel"] = lead
    figures["lead_share"] = channels[lead]["share"]
    figures["notes_per_s"], figures["lead_notes_per_s"] = note_rates(events, row_count, figures["seconds"], lead)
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
    return figures


def report(figures, module):
    print(f"module {module}: rendered through libmikmod's disk writer at {figures['rate']} Hz")
    print(f"  length                      {figures['seconds']:.1f} s")
    print(f"  4 voices against 64         {figures['voices_4_vs_64_db']:+.2f} dB loudness, "
          f"{figures['rms_4_vs_64_db']:+.2f} dB RMS, "
          f"{'identical samples' if figures['renders_identical'] else 'largest sample difference %.4f' % figures['voices_4_vs_64_largest_difference']}")
    print(f"  integrated loudness         {figures['integrated_lufs']:.1f} LUFS (64 voices: {figures['integrated_lufs_64']:.1f})")
    print(f"  peak, RMS                   {figures['peak_dbfs']:.1f} dBFS, {figures['rms_dbfs']:.1f} dBFS")
    print(f"  crest factor                {figures['crest_db']:.1f} dB")
    print(f"  clipped samples             {figures['clipped_samples']}")
    print(f"  energy by band              {100.0 * figures['low_share']:.1f} % below 160 Hz, "
          f"{100.0 * figures['mid_share']:.1f} % at 320-640 Hz, {100.0 * figures['high_share']:.1f} % above 5 kHz")
    print(f"  spectral centroid           {figures['centroid_hz']:.0f} Hz")
    print(f"  percussive share (HPSS)     {100.0 * figures['percussive_share']:.1f} %")
    print(f"  each channel alone          (sums to the song within {figures['channels_sum_largest_difference']} "
          f"of 32768)")
    for i, c in enumerate(figures["channels"]):
        role = "  <- the lead" if i == figures["lead_channel"] else ""
        print(f"    channel {i + 1}: {100.0 * c['share']:5.1f} % of the energy, centroid {c['centroid_hz']:5.0f} Hz, "
              f"flatness {c['flatness']:.2f}{role}")
    print(f"  the lead                    channel {figures['lead_channel'] + 1}: "
          f"{100.0 * figures['lead_share']:.1f} % of the energy, "
          f"{figures['lead_notes_per_s']:.1f} note-ons per second while it plays")
    print(f"  note-ons, whole song        {figures['notes_per_s']:.1f} per second")
    print(f"  break                       {figures['break_drop_lu']:.1f} LU below the median short-term loudness "
          f"({figures['short_term_median_lufs']:.1f} LUFS) at {figures['break_at_s']:.0f} s; "
          f"after it the loudest window is {-figures['return_after_break_lu']:+.1f} LU from the median")
    curve = figures["short_term_curve"]
    print("  short-term loudness every 8 s (3 s windows):")
    print("   " + " ".join(f"{v:6.1f}" for v in curve[::8]))


def check(figures):
    failed = []
    for name, _, lowest, highest, _, _ in LIMITS:
        value = figures[name]
        if (lowest is not None and value < lowest) or (highest is not None and value > highest):
            failed.append(f"{name} = {value:.3f}, outside [{lowest}, {highest}]")
    return failed


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    if args == ["--readme-rows"]:
        for label, wanted in readme_rows():
            print(f"| {label} | | | {wanted} |")
        return 0
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    figures = measure(args[0], args[1])
    report(figures, args[1])
    if "--check" in sys.argv[1:]:
        failed = check(figures) + readme_table_mismatches()
        for line in failed:
            print("OUT OF RANGE: " + line)
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
