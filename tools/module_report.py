#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures how the module sounds: renders it through libmikmod's disk writer
at 4 voices (what vornelle's first pass gets) and at 64, and prints

  - the length of the song and the level of the 4-voice render against the
    64-voice one (integrated loudness and RMS, in dB);
  - integrated loudness after ITU-R BS.1770: K-weighting (high shelf, then
    high-pass), mean square over 400 ms blocks every 100 ms, blocks below
    -70 LUFS dropped, then blocks 10 LU below the mean of the rest dropped;
  - the crest factor: sample peak over RMS of both channels, in dB; the
    number of clipped samples (at full scale);
  - the percussive share of the energy by a median-filter harmonic/percussive
    split of the mono mix: 2048-sample Hann frames every 512 samples, the
    harmonic part a 17-frame median across time of the magnitudes, the
    percussive part a 17-bin median across frequency, soft masks
    P^2 / (H^2 + P^2) and H^2 / (H^2 + P^2); the share is the energy that the
    percussive mask takes, over all the energy;
  - short-term loudness (3 s windows) along the song, to show the break.

Usage:
  module_report.py RENDER_MODULE MODULE [--check]

RENDER_MODULE is the built tools/render_module. With --check, exits 1 when a
figure is outside the range the module is held to (listed in LIMITS).
Needs numpy and scipy (Debian: python3-numpy python3-scipy).
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage, signal
from scipy.io import wavfile

# (name, lowest, highest) for --check; None leaves a side open.
LIMITS = [
    ("seconds", 90.0, 240.0),
    ("voices_4_vs_64_db", -0.5, 0.5),
    ("integrated_lufs", -19.0, -15.0),
    ("crest_db", 15.0, None),
    ("clipped_samples", None, 0),
    ("percussive_share", 0.30, None),
    ("break_drop_lu", 6.0, None),
    ("return_after_break_lu", None, 2.0),
]


def render(render_module, module, voices, directory):
    out = os.path.join(directory, f"render-{voices}.wav")
    subprocess.run([render_module, module, str(voices), out], check=True)
    rate, data = wavfile.read(out)
    if data.dtype != np.int16:
        raise SystemExit(f"module_report: expected 16-bit samples, got {data.dtype}")
    return rate, data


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
    with tempfile.TemporaryDirectory(prefix="vornelle-module-report-") as directory:
        rate, few = render(render_module, module, 4, directory)
        rate_all, full = render(render_module, module, 64, directory)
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
    figures["largest_difference"] = float(np.max(np.abs(x[:same_length] - x_full[:same_length])))
    peak = float(np.max(np.abs(x)))
    figures["peak_dbfs"] = 20.0 * math.log10(peak)
    figures["rms_dbfs"] = 20.0 * math.log10(rms)
    figures["crest_db"] = figures["peak_dbfs"] - figures["rms_dbfs"]
    figures["clipped_samples"] = int(np.sum((few >= 32767) | (few <= -32768)))
    figures["percussive_share"] = percussive_share(np.mean(x, axis=1), rate)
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
          f"{'identical samples' if figures['renders_identical'] else 'largest sample difference %.4f' % figures['largest_difference']}")
    print(f"  integrated loudness         {figures['integrated_lufs']:.1f} LUFS (64 voices: {figures['integrated_lufs_64']:.1f})")
    print(f"  peak, RMS                   {figures['peak_dbfs']:.1f} dBFS, {figures['rms_dbfs']:.1f} dBFS")
    print(f"  crest factor                {figures['crest_db']:.1f} dB")
    print(f"  clipped samples             {figures['clipped_samples']}")
    print(f"  percussive share (HPSS)     {100.0 * figures['percussive_share']:.1f} %")
    print(f"  break                       {figures['break_drop_lu']:.1f} LU below the median short-term loudness "
          f"({figures['short_term_median_lufs']:.1f} LUFS) at {figures['break_at_s']:.0f} s; "
          f"after it the loudest window is {-figures['return_after_break_lu']:+.1f} LU from the median")
    curve = figures["short_term_curve"]
    print("  short-term loudness every 8 s (3 s windows):")
    print("   " + " ".join(f"{v:6.1f}" for v in curve[::8]))


def check(figures):
    failed = []
    for name, lowest, highest in LIMITS:
        value = figures[name]
        if (lowest is not None and value < lowest) or (highest is not None and value > highest):
            failed.append(f"{name} = {value:.3f}, outside [{lowest}, {highest}]")
    return failed


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    figures = measure(args[0], args[1])
    report(figures, args[1])
    if "--check" in sys.argv[1:]:
        failed = check(figures)
        for line in failed:
            print("OUT OF RANGE: " + line)
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
