# SPDX-License-Identifier: MIT
"""A tiny FastTracker 2 XM module, made from scratch for the tests.

tiny_xm() returns the bytes of a valid module of one pattern that plays a
short square-wave note and ends after `rows` rows (about 60 ms each at speed 3
and 125 BPM), so a player that is not told to loop reports the song over
within a second or two. Every field is written here; nothing is read from
another module.
"""

import struct


def _pad(text, size):
    return text.encode("ascii")[:size].ljust(size, b"\0")


def _header(song_length, channels, patterns, instruments, speed, bpm):
    orders = bytes(256)   # every order plays pattern 0
    fields = struct.pack("<HHHHHHHH", song_length, 0, channels, patterns, instruments,
                         1, speed, bpm)   # flags 1: linear frequency table
    body = fields + orders
    return (b"Extended Module: " + _pad("vornelle test", 20) + b"\x1a"
            + _pad("vornelle tests", 20) + struct.pack("<H", 0x0104)
            + struct.pack("<I", 4 + len(body)) + body)


def _pattern(rows, channels):
    # Row 0, channel 0: note C-4 (49) with instrument 1, written unpacked;
    # every other slot is the packed empty note 0x80.
    data = bytearray()
    for row in range(rows):
        for channel in range(channels):
            if row == 0 and channel == 0:
                data += bytes([49, 1, 0, 0, 0])
            else:
                data += b"\x80"
    return struct.pack("<IBHH", 9, 0, rows, len(data)) + bytes(data)


def _instrument(sample):
    """One instrument of one 8-bit sample; sample: signed values -128..127."""
    header = bytearray()
    header += _pad("square", 22) + b"\0" + struct.pack("<H", 1)
    header += struct.pack("<I", 40)           # size of each sample header
    header += bytes(96)                       # every note plays sample 0
    header += bytes(48) + bytes(48)           # no envelope points
    header += bytes(14)                       # point counts, sustain and loops, types, vibrato
    header += struct.pack("<H", 0)            # fadeout
    header += bytes(22)                       # reserved
    header = struct.pack("<I", 4 + len(header)) + header
    # Sample header: length, loop start, loop length, volume, finetune,
    # type (1: forward loop, 8-bit), panning, relative note, reserved, name.
    sample_header = struct.pack("<IIIBbBBbB", len(sample), 0, len(sample), 48, 0, 1, 128, 0, 0) + _pad("", 22)
    # 8-bit sample data is stored as differences between neighbours.
    deltas = bytearray()
    last = 0
    for value in sample:
        deltas.append((value - last) & 0xFF)
        last = value
    return header + sample_header + bytes(deltas)


def tiny_xm(rows=16, channels=2, speed=3, bpm=125):
    """Bytes of a one-pattern XM module of `rows` rows."""
    square = [40 if (i // 16) % 2 else -40 for i in range(64)]   # one looped cycle
    return _header(1, channels, 1, 1, speed, bpm) + _pattern(rows, channels) + _instrument(square)


if __name__ == "__main__":
    import sys
    sys.stdout.buffer.write(tiny_xm())
