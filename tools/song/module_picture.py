#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws docs/module.png: a spectrogram of the module as vornelle's first pass
plays it (rendered at 4 voices through libmikmod's disk writer), the sections
of the song named along the top, and the short-term loudness beneath.

Usage:
  module_picture.py RENDER_MODULE MODULE OUTPUT.png

Time runs left to right in seconds; frequency runs up on a logarithmic scale
from 30 Hz to 16 kHz; colour is level in dB (the power of the two channels
summed, as two speakers play it), the top 80 dB of the song. The
strip below is the 3 s loudness in LUFS. Section boundaries come from the
module's order list; their names from module_report.SECTIONS, one per order
position.
Needs numpy, scipy and matplotlib (Debian: python3-numpy python3-scipy
python3-matplotlib).
"""
import os
import subprocess
import sys
import tempfile

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.io import wavfile  # noqa: E402

import module_report  # noqa: E402  (loudness and the XM reader, one definition)

# The name of each order position of the song: module_report.SECTIONS;
# neighbours of one name are drawn as one section.
SECTIONS = module_report.SECTIONS
COLUMN_S = 0.1         # seconds per spectrogram column and loudness step
LOW_HZ, HIGH_HZ = 30.0, 16000.0
RANGE_DB = 80.0


def sections(module, seconds):
    """(start s, end s, name) of each run of order positions with one name."""
    _, orders, patterns = module_report.read_xm(module)
    if len(orders) != len(SECTIONS):
        raise SystemExit(f"module_picture: the song has {len(orders)} positions, SECTIONS names {len(SECTIONS)}")
    rows = [patterns[order][0] for order in orders]
    seconds_per_row = seconds / sum(rows)
    runs, start = [], 0
    for position, name in enumerate(SECTIONS):
        end = start + rows[position]
        if runs and runs[-1][2] == name:
            runs[-1] = (runs[-1][0], end * seconds_per_row, name)
        else:
            runs.append((start * seconds_per_row, end * seconds_per_row, name))
        start = end
    return runs


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    render_module, module, output = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="vornelle-module-picture-") as directory:
        wav = os.path.join(directory, "render.wav")
        subprocess.run([render_module, module, "4", wav], check=True)
        rate, data = wavfile.read(wav)
    x = data.astype(np.float64) / 32768.0
    seconds = len(x) / rate
    hop = int(rate * COLUMN_S)
    frequencies, power = module_report.stft_power(x, rate, 8192, hop)
    times = (np.arange(power.shape[1]) * hop + 8192 / 2) / rate   # the middle of each segment
    power_db = 10.0 * np.log10(power + 1e-12)
    shown = (frequencies >= LOW_HZ * 0.9) & (frequencies <= HIGH_HZ)
    top = power_db[shown].max()
    curve = np.array(module_report.short_term_curve(x, rate, 3.0, COLUMN_S))
    curve_times = 1.5 + COLUMN_S * np.arange(len(curve))   # the middle of each 3 s window

    figure, (spectrogram, strip) = plt.subplots(
        2, 1, figsize=(12, 5.6), dpi=100, sharex=True, gridspec_kw={"height_ratios": [4, 1], "hspace": 0.08})
    mesh = spectrogram.pcolormesh(times, frequencies[shown], power_db[shown], shading="nearest",
                                  cmap="magma", vmin=top - RANGE_DB, vmax=top, rasterized=True)
    spectrogram.set_yscale("log")
    spectrogram.set_ylim(LOW_HZ, HIGH_HZ)
    spectrogram.set_ylabel("frequency (Hz)")
    spectrogram.set_yticks([50, 100, 200, 500, 1000, 2000, 5000, 10000])
    spectrogram.set_yticklabels(["50", "100", "200", "500", "1k", "2k", "5k", "10k"])
    colour = figure.colorbar(mesh, ax=[spectrogram, strip], pad=0.01, fraction=0.03)
    colour.set_label("level (dB)")
    for start, end, name in sections(module, seconds):
        for axes in (spectrogram, strip):
            axes.axvline(start, color="white" if axes is spectrogram else "grey", linewidth=0.8, alpha=0.7)
        spectrogram.text((start + end) / 2, 1.02, name, transform=spectrogram.get_xaxis_transform(),
                         ha="center", va="bottom", fontsize=9)
    spectrogram.set_title(f"{os.path.basename(module)} at 4 voices", pad=18)

    strip.plot(curve_times, curve, color="seagreen", linewidth=1.2)
    strip.set_ylim(-40, -10)
    strip.set_yticks([-40, -30, -20, -10])
    strip.set_ylabel("LUFS (3 s)")
    strip.grid(axis="y", alpha=0.4)
    strip.set_xlim(0, seconds)
    strip.set_xlabel("time (s)")
    figure.savefig(output)
    print(f"wrote {output}: {seconds:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
