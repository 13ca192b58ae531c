#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws docs/module.png: a spectrogram of the module as vornelle's first pass
plays it (rendered at 4 voices through libmikmod's disk writer), with the
short-term loudness along the song beneath it.

Usage:
  module_picture.py RENDER_MODULE MODULE OUTPUT.png

Time runs left to right, one column per 0.1 s; frequency runs up on a
logarithmic scale from 30 Hz to 16 kHz; brightness is level in dB, the top 80
dB of the song. The strip below shows the 3 s loudness (LUFS) from -40 at its
foot to -10 at its top. The PNG is written directly (zlib), needing only numpy
and scipy.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from scipy import signal
from scipy.io import wavfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import module_report  # noqa: E402  (K-weighting and loudness, one definition)

HEIGHT = 320           # spectrogram rows
STRIP = 80             # loudness strip rows
COLUMN_S = 0.1         # seconds per column
LOW_HZ, HIGH_HZ = 30.0, 16000.0
RANGE_DB = 80.0


def write_png(path, rgb):
    height, width, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].astype(np.uint8).tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def colour(level):
    """level 0..1 to a dark-blue, violet, orange, pale-yellow ramp."""
    stops = np.array([[8, 8, 20], [60, 20, 110], [200, 60, 70], [250, 170, 40], [255, 250, 200]], float)
    position = np.clip(level, 0.0, 1.0) * (len(stops) - 1)
    low = np.floor(position).astype(int).clip(0, len(stops) - 2)
    t = (position - low)[..., None]
    return stops[low] * (1 - t) + stops[low + 1] * t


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
    mono = x.mean(axis=1)
    hop = int(rate * COLUMN_S)
    frequencies, _, spectrum = signal.stft(mono, fs=rate, window="hann", nperseg=4096, noverlap=4096 - hop,
                                           boundary=None, padded=False)
    power_db = 10.0 * np.log10(np.abs(spectrum) ** 2 + 1e-12)
    # Logarithmic frequency rows: each takes the strongest bin at or below it.
    rows_hz = np.geomspace(LOW_HZ, HIGH_HZ, HEIGHT)
    bins = np.searchsorted(frequencies, rows_hz).clip(0, len(frequencies) - 1)
    picture_db = power_db[bins][::-1]
    top = picture_db.max()
    level = (picture_db - (top - RANGE_DB)) / RANGE_DB
    image = colour(level)

    width = image.shape[1]
    curve = np.array(module_report.short_term_curve(x, rate, 3.0, COLUMN_S))
    strip = np.full((STRIP, width, 3), 16.0)
    for column in range(min(width, len(curve))):
        value = (curve[column] + 40.0) / 30.0
        height = int(np.clip(value, 0.0, 1.0) * (STRIP - 4))
        strip[STRIP - 2 - height:STRIP - 2, column] = [120, 200, 150]
    for lufs in (-30, -20):   # guide lines
        row = STRIP - 2 - int((lufs + 40.0) / 30.0 * (STRIP - 4))
        strip[row, :, :] = np.maximum(strip[row, :, :], 60)
    write_png(output, np.concatenate([image, np.full((4, width, 3), 0.0), strip]).round())
    print(f"wrote {output}: {width} x {HEIGHT + 4 + STRIP}, {len(mono) / rate:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
