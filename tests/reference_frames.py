#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An independent model of the frames that Vornelle writes.

This file knows nothing of the C++ code: it rebuilds every frame from the
intro's documented behaviour, with the standard library only, so that the
end-to-end test can compare the real program's output byte for byte.

A frame is drawn on a canvas of W x H cells, bottom layer first:

  1. three sets of concentric rings ('.', '-', '+'), each ring a midpoint
     circle, centres and spacings taken from nine motion tables;
  2. the logo, read from a file, centred and swayed sideways, drawn
     transparently (its blanks leave the rings visible);
  3. the scroller: the scroll message in a 6 x 6 glyph font, one letter per
     six columns, every letter lifted or lowered by a travelling wave.

It is then written as W x H bytes: a newline, then every row without its
last column, rows separated by newlines, no newline at the end.

Frame n (counting from 0) is a pure function of n, so any frame can be
computed on its own.

Command line, for debugging:

  reference_frames.py --size 80x25 --logo data/wideHRF.txt \\
      --message-source intro/scroll_message.cpp --first 160 --count 3

prints the chosen frames as rows between rulers; --raw writes the exact
bytes instead.

Every division in the intro truncates toward zero (C semantics); `cdiv`
does that, since Python's // floors.
"""

import argparse
import re
import sys


def cdiv(a, b):
    """Integer division truncating toward zero, as in C."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# ---------------------------------------------------------------------------
# Motion tables
# ---------------------------------------------------------------------------

# Ring sets, in drawing order: (character, x offsets, y offsets, spacings).
DOTS_X = [
    0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11, 12, 12, 12, 12, 12,
    12, 11, 11, 11, 10, 10, 9, 9, 8, 8, 7, 6, 5, 4, 2, 3, 1, 0, -1, -2, -3, -4,
    -5, -6, -7, -8, -8, -9, -9, -10, -10, -11, -11, -11, -12, -12, -12, -12,
    -12, -12, -11, -11, -11, -10, -10, -9, -9, -8, -8, -7, -6, -5, -4, -3, -2,
    -1,
]
DOTS_Y = [
    0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 5, 5,
    5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 0, 0, -1, -1, -2, -2, -2, -3, -3, -3,
    -4, -4, -4, -5, -5, -5, -5, -6, -6, -6, -6, -6, -6, -5, -5, -5, -5, -4, -4,
    -4, -3, -3, -3, -2, -2, -2, -1, -1,
]
DOTS_SPACING = [
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
]
DASHES_X = [
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17, 18, 18,
    19, 19, 20, 20, 20, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 22, 22, 22, 22, 21, 21, 21, 20, 20, 20, 19, 19, 18, 18, 17, 17,
    16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4,
    -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -17, -18, -18,
    -19, -19, -20, -20, -20, -21, -21, -21, -22, -22, -22, -22, -23, -23, -23,
    -23, -23, -23, -23, -23, -23, -23, -22, -22, -22, -22, -21, -21, -21, -20,
    -20, -20, -19, -19, -18, -18, -17, -17, -16, -15, -14, -13, -12, -11, -10,
    -9, -8, -7, -6, -5, -4, -3, -2, -1,
]
DASHES_Y = [
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
    10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 10, 10, 10, 10, 10, 9,
    9, 9, 8, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, -1, -1, -2,
    -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -8, -9, -9, -9, -10,
    -10, -10, -10, -10, -11, -11, -11, -11, -11, -11, -11, -11, -11, -11, -10,
    -10, -10, -10, -10, -9, -9, -9, -8, -8, -8, -7, -7, -6, -6, -5, -5, -4, -4,
    -3, -3, -2, -2, -1, -1,
]
DASHES_SPACING = [
    3, 6, 9, 11, 13, 14, 15, 15, 16, 16, 17, 17, 17, 17, 17, 17, 16, 16, 15,
    15, 14, 13, 11, 9, 6, 3,
]
PLUSES_X = [
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 33, 34, 35,
    36, 37, 38, 39, 40, 41, 41, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 44,
    44, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 44, 44, 44, 44, 44, 44, 43, 43,
    43, 43, 42, 42, 42, 41, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 30, 28, 26,
    24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0, -2, -4, -6, -8, -10, -12,
    -14, -16, -18, -20, -22, -24, -26, -28, -30, -32, -33, -34, -35, -36, -37,
    -38, -39, -40, -41, -41, -42, -42, -42, -43, -43, -43, -43, -44, -44, -44,
    -44, -44, -44, -45, -45, -45, -45, -45, -45, -45, -45, -45, -45, -44, -44,
    -44, -44, -44, -44, -43, -43, -43, -43, -42, -42, -42, -41, -41, -40, -39,
    -38, -37, -36, -35, -34, -33, -32, -30, -28, -26, -24, -22, -20, -18, -16,
    -14, -12, -10, -8, -6, -4, -2,
]
PLUSES_Y = [
    0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 10, 11, 11, 11, 12, 12, 12, 12, 12,
    12, 12, 12, 11, 11, 11, 10, 10, 9, 8, 8, 7, 6, 5, 4, 2, 3, 1, 0, -1, -2, -3,
    -4, -5, -6, -7, -8, -8, -9, -10, -10, -11, -11, -11, -12, -12, -12, -12,
    -12, -12, -12, -12, -11, -11, -11, -10, -10, -9, -8, -8, -7, -6, -5, -4,
    -2, -3, -1,
]
PLUSES_SPACING = [
    3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 12,
    12, 12, 11, 11, 11, 10, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 4, 3,
]

RING_SETS = [
    (ord('.'), DOTS_X, DOTS_Y, DOTS_SPACING),
    (ord('-'), DASHES_X, DASHES_Y, DASHES_SPACING),
    (ord('+'), PLUSES_X, PLUSES_Y, PLUSES_SPACING),
]

# Columns added to the logo's base column, one entry per frame.
SWAY = [
    109, 109, 108, 108, 108, 107, 107, 106, 106, 105, 105, 104, 103, 102, 100,
    98, 96, 94, 92, 89, 86, 83, 80, 77, 74, 71, 68, 65, 63, 59, 56, 52, 48, 44,
    40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0, -4, -8, -12, -16, -20, -24, -28,
    -32, -36, -40, -44, -48, -52, -56, -59, -62, -65, -68, -71, -74, -77, -80,
    -83, -86, -89, -92, -94, -96, -98, -100, -102, -103, -104, -105, -105, -106,
    -106, -107, -107, -108, -108, -108, -109, -109, -109, -109, -108, -108,
    -108, -107, -107, -106, -106, -105, -105, -104, -103, -102, -100, -98, -96,
    -94, -92, -89, -86, -83, -80, -77, -74, -71, -68, -65, -63, -59, -56, -52,
    -48, -44, -40, -36, -32, -28, -24, -20, -16, -12, -8, -4, 0, 4, 8, 12, 16,
    20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 59, 62, 65, 68, 71, 74, 77, 80, 83,
    86, 89, 92, 94, 96, 98, 100, 102, 103, 104, 105, 105, 106, 106, 107, 107,
    108, 108, 108, 109, 109,
]

# Rows added to each scroller letter: three cycles of 38, 30 and 50 entries.
WAVE = [
    0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1, 0, -1, -2, -2, -3,
    -3, -3, -4, -4, -4, -4, -4, -4, -3, -3, -3, -2, -2, -1,
    0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 0, -1, -1, -2, -2, -3, -3, -3,
    -3, -3, -3, -2, -2, -1, -1,
    0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1,
    0, -1, -1, -2, -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3,
    -2, -2, -2, -2, -1, -1,
]

SCROLLER_X = 0        # column added to every letter
SCROLLER_SPEED = 1    # columns scrolled per frame

# ---------------------------------------------------------------------------
# Glyph font: 128 codes, 5 picture columns (plus a blank sixth) in a 6 x 6 cell
# ---------------------------------------------------------------------------

GLYPH_WIDTH = 6
GLYPH_HEIGHT = 6

# Low hex digit pictures for codes 0-15 (two columns) and 16-31 (three).
DIGITS_NARROW = {
    0: "##/##/##/##/##", 1: "#./#./#./#./#.", 2: "##/.#/##/#./##",
    3: "##/.#/##/.#/##", 4: "##/##/##/.#/.#", 5: "##/#./##/.#/##",
    6: "##/#./##/##/##", 7: "##/.#/.#/.#/.#", 8: "##/##/../##/##",
    9: "##/##/.#/.#/##", 10: "##/##/##/##/##", 11: "##/##/#./##/##",
    12: "##/#./#./#./##", 13: "#./##/##/##/#.", 14: "##/#./##/#./##",
    15: "##/#./##/#./#.",
}
DIGITS_WIDE = {
    0: "###/#.#/#.#/#.#/###", 1: ".#./.#./.#./.#./.#.",
    2: "###/..#/###/#../###", 3: "###/..#/###/..#/###",
    4: "#.#/#.#/###/..#/..#", 5: "###/#../###/..#/###",
    6: "###/#../###/#.#/###", 7: "###/..#/..#/..#/..#",
    8: "###/#.#/###/#.#/###", 9: "###/#.#/###/..#/###",
    10: "###/#.#/###/#.#/#.#", 11: "##./#.#/##./#.#/##.",
    12: ".##/#../#../#../.##", 13: "##./#.#/#.#/#.#/##.",
    14: "###/#../##./#../###", 15: "###/#../##./#../#..",
}

# Codes 32 to 126, five picture columns per row.
PRINTABLE = {
    32: "...../...../...../...../.....",
    33: "..##./..##./..##./...../..##.",
    34: ".#.#./.#.#./...../...../.....",
    35: ".#.#./#####/.#.#./#####/.#.#.",
    36: ".####/#.#../.###./..#.#/####.",
    37: "##..#/##.#./..#../.#.##/#..##",
    38: "..#../.#.#./.##../#..##/.##.#",
    39: "..##./.##../...../...../.....",
    40: "..##./.#.../.#.../.#.../..##.",
    41: "..##./....#/....#/....#/..##.",
    42: "#.#.#/.###./#####/.###./#.#.#",
    43: "..#../..#../#####/..#../..#..",
    44: "...../...../...../...##/.##..",
    45: "...../...../.####/...../.....",
    46: "...../...../...../..##./..##.",
    47: "....#/...#./..#../.#.../#....",
    48: "#####/#...#/#.#.#/#...#/#####",
    49: "..#../.##../..#../..#../.###.",
    50: "#####/....#/#####/#..../#####",
    51: "#####/....#/..###/....#/#####",
    52: "#...#/#...#/#####/....#/....#",
    53: "#####/#..../#####/....#/#####",
    54: "#####/#..../#####/#...#/#####",
    55: "#####/....#/....#/....#/....#",
    56: "#####/#...#/#####/#...#/#####",
    57: "#####/#...#/#####/....#/#####",
    58: "...../..##./...../..##./.....",
    59: "...../..##./...../..##./.#...",
    60: "..#../...#./....#/...#./..#..",
    61: "...../.####/...../.####/.....",
    62: ".#.../..#../...#./..#../.#...",
    63: ".###./#...#/..##./...../..#..",
    64: ".###./#.###/#.###/#..../.####",
    65: "#####/#...#/#####/#...#/#...#",
    66: "####./#...#/####./#...#/####.",
    67: ".####/#..../#..../#..../.####",
    68: "####./#...#/#...#/#...#/####.",
    69: "#####/#..../####./#..../#####",
    70: "#####/#..../####./#..../#....",
    71: ".####/#..../#.###/#...#/.####",
    72: "#...#/#...#/#####/#...#/#...#",
    73: "#####/..#../..#../..#../#####",
    74: "..###/....#/....#/#...#/.###.",
    75: "#...#/#..#./###../#..#./#...#",
    76: "#..../#..../#..../#..../#####",
    77: "#...#/##.##/#.#.#/#...#/#...#",
    78: "#...#/##..#/#.#.#/#..##/#...#",
    79: ".###./#...#/#...#/#...#/.###.",
    80: "####./#...#/####./#..../#....",
    81: ".###./#...#/#.#.#/#..##/.####",
    82: "####./#...#/####./#..#./#...#",
    83: ".####/#..../.###./....#/####.",
    84: "#####/..#../..#../..#../..#..",
    85: "#...#/#...#/#...#/#...#/.###.",
    86: "#...#/#...#/#...#/.#.#./..#..",
    87: "#...#/#...#/#.#.#/##.##/#...#",
    88: "#...#/.#.#./..#../.#.#./#...#",
    89: "#...#/.#.#./..#../..#../..#..",
    90: "#####/...#./..#../.#.../#####",
    91: ".###./.#.../.#.../.#.../.###.",
    92: "#..../.#.../..#../...#./....#",
    93: ".###./...#./...#./...#./.###.",
    94: "..#../.#.#./#...#/...../.....",
    95: "...../...../...../...../#####",
    96: ".##../..##./...../...../.....",
    97: "...../.###./#...#/#...#/.####",
    98: "#..../#..../####./#...#/####.",
    99: "...../.####/#..../#..../.####",
    100: "....#/....#/.####/#...#/.####",
    101: "...../.###./#####/#..../.####",
    102: "...##/..#../.###./..#../..#..",
    103: "...../..##./.#..#/..###/....#/.###.",
    104: "#..../#..../####./#...#/#...#",
    105: "..#../...../..#../..#../.###.",
    106: "....#/...../...##/....#/.#..#/..##.",
    107: "#..../#.#../##.../#.#../#..#.",
    108: "#..../#..../#..../#..../.###.",
    109: "...../.#.#./#.#.#/#.#.#/#...#",
    110: "...../#.##./##..#/#...#/#...#",
    111: "...../.###./#...#/#...#/.###.",
    112: "...../###../#..#./###../#..../#....",
    113: "...../.###./#..#./.###./...#./...#.",
    114: "...../#.##./##..#/#..../#....",
    115: "...../.###./##.../..##./###..",
    116: "..#../#####/..#../..#../...##",
    117: "...../#...#/#...#/#...#/.###.",
    118: "...../#...#/#...#/.#.#./..#..",
    119: "...../#...#/#.#.#/#.#.#/.#.#.",
    120: "...../#...#/.#.#./.#.#./#...#",
    121: "...../#...#/.####/....#/.###.",
    122: "...../####./..#../.#.../####.",
    123: "..#../.#.../##.../.#.../..#..",
    124: "..#../..#../..#../..#../..#..",
    125: "..#../...#./...##/...#./..#..",
    126: ".#.#./#.#../...../...../.....",
}


def _picture_rows(code):
    """The glyph of a code as rows of five picture columns ('#' ink, '.' blank),
    or None when the code has no glyph."""
    if 0 <= code <= 15:
        digit = DIGITS_NARROW[0 if code == 10 else code]
        return ["##." + row for row in digit.split("/")]
    if 16 <= code <= 31:
        return ["#." + row for row in DIGITS_WIDE[code - 16].split("/")]
    if code in PRINTABLE:
        return PRINTABLE[code].split("/")
    return None


def glyph_text(code):
    """The glyph's text as the font stores it: six-character rows (five picture
    columns and a blank) each ended by a newline, plus one empty line for the
    five-row glyphs. None for a code without a glyph."""
    rows = _picture_rows(code)
    if rows is None:
        return None
    ink = chr(code) if code in (34, 64) else "#"
    text = "".join(row.replace("#", ink).replace(".", " ") + " \n" for row in rows)
    if len(rows) == 5:
        text += "\n"
    return text.encode("latin-1")


GLYPHS = [glyph_text(code) for code in range(128)]


# ---------------------------------------------------------------------------
# Canvas and drawing
# ---------------------------------------------------------------------------

class Canvas:
    """W x H cells of 8-bit character codes; every write is clipped."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.cells = bytearray(b" " * (width * height))

    def plot(self, x, y, ch):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.cells[y * self.width + x] = ch & 0xFF

    def draw_text_transparent(self, x, y, text):
        """Multi-line text from (x, y); a newline returns to column x one row
        down, a blank only moves on, every other byte is plotted."""
        col, row = x, y
        for byte in text:
            if byte == 0:
                break
            if byte == 10:
                col, row = x, row + 1
                continue
            if byte != 32:
                self.plot(col, row, byte)
            col += 1

    def circle(self, cx, cy, r, ch):
        """Midpoint circle outline of radius r around (cx, cy)."""
        if cx + r < 0 or cx - r >= self.width or cy + r < 0 or cy - r >= self.height:
            return
        x, y, d = 0, r, 1 - r
        while y >= x:
            self.plot(cx + x, cy + y, ch)
            self.plot(cx + x, cy - y, ch)
            self.plot(cx - x, cy + y, ch)
            self.plot(cx - x, cy - y, ch)
            self.plot(cx + y, cy + x, ch)
            self.plot(cx + y, cy - x, ch)
            self.plot(cx - y, cy + x, ch)
            self.plot(cx - y, cy - x, ch)
            if d < 0:
                d = d + 2 * x + 3
            else:
                d = d + 2 * (x - y) + 5
                y = y - 1
            x = x + 1

    def frame_bytes(self):
        """The plain frame: newline, rows without their last column joined by
        newlines, nothing after the last row. Exactly W x H bytes."""
        w = self.width
        rows = [bytes(self.cells[r * w:r * w + w - 1]) for r in range(self.height)]
        return b"\n" + b"\n".join(rows)


def ring_state(n, table_x, table_y, table_s):
    """(dx, dy, gap) of one ring set in frame n."""
    dx = table_x[n % len(table_x)]
    dy = table_y[n % len(table_y)]
    gap = abs(table_s[n % len(table_s)]) or 1
    return dx, dy, gap


def ring_centre(width, height, dx, dy):
    return cdiv(width, 2) + dx, cdiv(height, 2) + dy


_ring_cache = {}


def ring_offsets(gap, limit):
    """Offsets from the centre of every cell lit by the rings of radius
    0, gap, 2*gap, ... below limit. Drawn once per (gap, limit) with the
    circle routine on a scratch canvas large enough that nothing is
    clipped, so placing them around any centre and clipping to the canvas
    gives the same cells as drawing each circle there."""
    key = (gap, limit)
    if key not in _ring_cache:
        size = 2 * limit + 1
        scratch = Canvas(size, size)
        for radius in range(0, limit, gap):
            scratch.circle(limit, limit, radius, 1)
        _ring_cache[key] = [(i % size - limit, i // size - limit)
                            for i, v in enumerate(scratch.cells) if v == 1]
    return _ring_cache[key]


def draw_ring_set(canvas, n, ch, table_x, table_y, table_s):
    dx, dy, gap = ring_state(n, table_x, table_y, table_s)
    cx, cy = ring_centre(canvas.width, canvas.height, dx, dy)
    limit = max(canvas.width, canvas.height)
    w, h, cells = canvas.width, canvas.height, canvas.cells
    for ox, oy in ring_offsets(gap, limit):
        x, y = cx + ox, cy + oy
        if 0 <= x < w and 0 <= y < h:
            cells[y * w + x] = ch


class Logo:
    """A logo text (up to its first NUL byte) and its base position on a
    canvas: centred on its widest newline-ended line, a third down."""

    def __init__(self, text, width, height):
        self.text = text.split(b"\0", 1)[0]
        self.widest = widest_line(self.text)
        self.lines = self.text.count(b"\n") + 1
        self.x = cdiv(width, 2) - cdiv(self.widest, 2)
        self.y = cdiv(height, 3) - cdiv(self.lines, 2)

    def column(self, n):
        return self.x + SWAY[n % len(SWAY)]

    def draw(self, canvas, n):
        canvas.draw_text_transparent(self.column(n), self.y, self.text)


def widest_line(text):
    """Length of the longest line that a newline ends; the part after the
    last newline is not measured."""
    widest = current = 0
    for byte in text:
        if byte == 10:
            widest = max(widest, current)
            current = 0
        else:
            current += 1
    return widest


def scroller_row(height):
    return cdiv(height * 3, 5)


def scroller_letters(n, width, height, message):
    """(column, row, code) of every letter slot in frame n. The code is the
    message byte read as a signed char."""
    offset = SCROLLER_SPEED * n
    q = cdiv(offset, GLYPH_WIDTH)
    r = offset - q * GLYPH_WIDTH
    y = scroller_row(height)
    letters = []
    for k, c in enumerate(range(0, width, GLYPH_WIDTH)):
        byte = message[(q + k) % len(message)]
        code = byte - 256 if byte >= 128 else byte
        lift = WAVE[(n + k) % len(WAVE)]
        letters.append((SCROLLER_X + c - r, y + lift, code))
    return letters


def draw_glyph(canvas, x, y, code):
    if code < 0 or code >= len(GLYPHS) or GLYPHS[code] is None:
        return
    if x >= canvas.width or y >= canvas.height or x < -GLYPH_WIDTH or y < -GLYPH_HEIGHT:
        return
    canvas.draw_text_transparent(x, y, GLYPHS[code])


def draw_scroller(canvas, n, message):
    for x, y, code in scroller_letters(n, canvas.width, canvas.height, message):
        draw_glyph(canvas, x, y, code)


# ---------------------------------------------------------------------------
# Frames
# ---------------------------------------------------------------------------

def render(width, height, logo, message, n):
    """The canvas of frame n."""
    canvas = Canvas(width, height)
    for ch, table_x, table_y, table_s in RING_SETS:
        draw_ring_set(canvas, n, ch, table_x, table_y, table_s)
    logo.draw(canvas, n)
    draw_scroller(canvas, n, message)
    return canvas


def read_logo(logo_path):
    """The logo file's bytes; a missing file (or None) gives an empty logo."""
    if logo_path is None:
        return b""
    try:
        with open(logo_path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def frames(width, height, logo_path, message, count, first=0):
    """The bytes of frames first .. first+count-1. message: bytes or str;
    logo_path: a file, or None for no logo."""
    return frames_with_logo_text(width, height, read_logo(logo_path), message, count, first)


def frames_with_logo_text(width, height, logo_text, message, count, first=0):
    """As frames(), with the logo given as the file's bytes."""
    if isinstance(message, str):
        message = message.encode("latin-1")
    logo = Logo(logo_text, width, height)
    return [render(width, height, logo, message, n).frame_bytes()
            for n in range(first, first + count)]


# Layer masks, for checks that look at which layer owns a cell.

def logo_cells(width, height, logo_text, n):
    """Cells on the canvas that the logo inks in frame n."""
    canvas = Canvas(width, height)
    canvas.cells[:] = bytes(width * height)
    Logo(logo_text, width, height).draw(canvas, n)
    return {(i % width, i // width) for i, v in enumerate(canvas.cells) if v}


def scroller_cells(width, height, message, n):
    """Cells on the canvas that the scroller inks in frame n."""
    if isinstance(message, str):
        message = message.encode("latin-1")
    canvas = Canvas(width, height)
    canvas.cells[:] = bytes(width * height)
    draw_scroller(canvas, n, message)
    return {(i % width, i // width) for i, v in enumerate(canvas.cells) if v}


def ring_cells(width, height, n, which=None):
    """Cells lit by the ring sets in frame n (all three, or the one at index
    `which` in drawing order)."""
    canvas = Canvas(width, height)
    canvas.cells[:] = bytes(width * height)
    for index, (_, tx, ty, ts) in enumerate(RING_SETS):
        if which is None or which == index:
            draw_ring_set(canvas, n, 1, tx, ty, ts)
    return {(i % width, i // width) for i, v in enumerate(canvas.cells) if v}


# ---------------------------------------------------------------------------
# The program's scroll message, taken from its C++ source
# ---------------------------------------------------------------------------

_ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11,
            "\\": 92, "'": 39, '"': 34, "?": 63}


def _unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e in _ESCAPES:
            out.append(_ESCAPES[e])
            i += 2
        elif e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            raise ValueError("unknown escape \\" + e)
    return bytes(out)


_LITERAL = re.compile(
    r'\s+|//[^\n]*|/\*.*?\*/'                       # blanks and comments
    r'|(?:u8)?R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"'   # raw literal
    r'|(?:u8)?"(?P<plain>(?:[^"\\\n]|\\.)*)"',     # ordinary literal
    re.S)


def scroll_message_from_source(path):
    """The bytes of the string literal (or adjacent literals) that defines
    `scroll_message` in a C++ source file."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    start = re.search(r"\bscroll_message\b[^=;]*=\s*\{?", source)
    if start is None:
        raise ValueError(f"no definition of scroll_message in {path}")
    pos = start.end()
    out = bytearray()
    while True:
        m = _LITERAL.match(source, pos)
        if m is None:
            break
        if m.group("raw") is not None:
            out += m.group("raw").encode("utf-8")
        elif m.group("plain") is not None:
            out += _unescape(m.group("plain"))
        pos = m.end()
    if not out:
        raise ValueError(f"scroll_message in {path} is not a string literal")
    return bytes(out)


# ---------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------

def _show(frame, width, n, out):
    rows = frame[1:].split(b"\n")
    ruler = "".join(str(c % 10) for c in range(width - 1))
    out.write(f"frame {n}\n    {ruler}\n")
    for r, row in enumerate(rows):
        out.write(f"{r:3d} {row.decode('latin-1')}|\n")


def main(argv=None):
    p = argparse.ArgumentParser(description="Print frames of the independent frame model.")
    p.add_argument("--size", default="80x25", help="WIDTHxHEIGHT (default 80x25)")
    p.add_argument("--logo", help="logo file (default: no logo)")
    src = p.add_mutually_exclusive_group()
    src.add_argument("--message", help="scroll message text")
    src.add_argument("--message-source", help="C++ file defining scroll_message")
    p.add_argument("--first", type=int, default=0, help="first frame number")
    p.add_argument("--count", type=int, default=1, help="number of frames")
    p.add_argument("--raw", action="store_true", help="write the exact frame bytes")
    a = p.parse_args(argv)
    width, height = (int(v) for v in a.size.lower().split("x"))
    if a.message_source:
        message = scroll_message_from_source(a.message_source)
    else:
        message = (a.message if a.message is not None
                   else "A waved scroll's default text. ").encode("latin-1")
    result = frames(width, height, a.logo, message, a.count, a.first)
    for i, frame in enumerate(result):
        if a.raw:
            sys.stdout.buffer.write(frame)
        else:
            _show(frame, width, a.first + i, sys.stdout)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
