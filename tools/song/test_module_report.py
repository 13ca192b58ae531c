#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The module report's readers and measures on small made-up modules and
signals, where the right answer is known: the order the player plays rows in
(speed changes, pattern breaks, jumps), MOD periods as notes, the ending's
decay and cuts, the spectrum as two speakers play it, the low end's balance,
punch and percussive share, the kick over the bass, the lead's strongest
partial and its bars coming back, the drums' variety, the hat levels and the
closing choruses' lead.

Usage: test_module_report.py   (needs numpy and scipy: run by /usr/bin/python3)
"""
import math
import os
import struct
import tempfile
import unittest

import numpy as np

import module_report

RATE = 44100


def mod_file(directory, patterns, orders):
    """A 4-channel M.K. module: `patterns` is a list of {(row, channel): (period, effect, parameter)}."""
    data = bytearray(b"test".ljust(20, b"\0"))
    for _ in range(31):
        data += bytes(22) + struct.pack(">H", 0) + bytes([0, 64]) + struct.pack(">HH", 0, 1)
    data += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    for cells in patterns:
        for row in range(64):
            for channel in range(4):
                period, effect, parameter = cells.get((row, channel), (0, 0, 0))
                sample = 1 if period else 0
                data += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                               ((sample & 0x0F) << 4) | effect, parameter])
    path = os.path.join(directory, "test.mod")
    with open(path, "wb") as f:
        f.write(data)
    return path


class PlayedRows(unittest.TestCase):
    def played(self, patterns, orders):
        with tempfile.TemporaryDirectory() as directory:
            return module_report.played_rows(mod_file(directory, patterns, orders))[1]

    def test_rows_follow_the_player(self):
        # (what, patterns, orders, (position, row) pairs played, seconds)
        row_s = 6 * 2.5 / 125
        cases = [
            ("plain", [{}], [0], [(0, r) for r in range(64)], 64 * row_s),
            ("a break to row 10 of the next position", [{(3, 1): (0, 0xD, 0x10)}, {}], [0, 1],
             [(0, r) for r in range(4)] + [(1, r) for r in range(10, 64)], 58 * row_s),
            ("a jump back ends the song, even to rows not played yet",
             [{(3, 0): (0, 0xB, 0x01)}, {(1, 0): (0, 0xB, 0x00), (1, 1): (0, 0xD, 0x16)}], [0, 1],
             [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1)], 6 * row_s),
            ("a forward jump skips a position", [{(0, 0): (0, 0xB, 0x02)}, {}, {}], [0, 1, 2],
             [(0, 0)] + [(2, r) for r in range(64)], 65 * row_s),
            ("speed 3 from row 32 on", [{(32, 0): (0, 0xF, 3)}], [0],
             [(0, r) for r in range(64)], 32 * row_s + 32 * row_s / 2),
            ("BPM 250 from the start", [{(0, 3): (0, 0xF, 250)}], [0],
             [(0, r) for r in range(64)], 64 * row_s / 2),
        ]
        for what, patterns, orders, rows, seconds in cases:
            with self.subTest(what):
                played = self.played(patterns, orders)
                self.assertEqual([(p, r) for p, r, _, _, _ in played], rows)
                self.assertAlmostEqual(sum(length for *_, length in played), seconds)

    def test_pattern_loops_are_refused_rather_than_misread(self):
        for parameter in (0x62, 0xE3):
            with self.subTest(parameter=hex(parameter)), self.assertRaises(SystemExit):
                self.played([{(5, 0): (0, 0xE, parameter)}], [0])

    def test_periods_become_note_numbers_and_count_as_note_ons(self):
        # ProTracker's C-2, C-3 and A-2 against XM's C-4 (49), C-5 and A-4.
        played = self.played([{(0, 0): (428, 0, 0), (0, 1): (214, 0, 0), (4, 2): (254, 0, 0)}], [0])
        self.assertEqual([played[0][2][c][0] for c in (0, 1)], [49, 61])
        self.assertEqual(played[4][2][2][0], 58)
        notes_per_s, lead_per_s = module_report.note_rates(played, 10.0, 2)
        self.assertAlmostEqual(notes_per_s, 0.3)
        self.assertAlmostEqual(lead_per_s, 1 / sum(length for *_, length in played))


def tone(seconds, hz=110.0, level=0.5):
    t = np.arange(int(seconds * RATE)) / RATE
    return level * np.sin(2 * math.pi * hz * t)


class Ending(unittest.TestCase):
    def test_a_decay_passes_and_a_cut_or_a_stop_above_the_floor_does_not(self):
        decay = tone(4.0) * np.exp(-np.arange(int(4.0 * RATE)) / RATE / 0.4)
        held_then_cut = np.concatenate([tone(2.0, level=0.03), np.zeros(RATE)])
        still_sounding = tone(3.0)
        # (what, mono signal, hit at s, decay at least, at most, steepest fall at least, at most)
        cases = [
            ("an exponential decay", decay, 0.0, 2.3, 2.7, 0.0, 3.0),
            ("a held note cut to silence", held_then_cut, 1.0, 0.9, 1.1, 20.0, 100.0),
            ("a song that stops while it sounds", still_sounding, 0.0, 0.0, 0.0, 30.0, 100.0),
        ]
        for what, mono, hit_s, low, high, fall_low, fall_high in cases:
            with self.subTest(what):
                seconds, fall, _ = module_report.ending(np.stack([mono, mono], axis=1), RATE, hit_s)
                self.assertGreaterEqual(seconds, low)
                self.assertLessEqual(seconds, high)
                self.assertGreaterEqual(fall, fall_low)
                self.assertLessEqual(fall, fall_high)


class LowBalance(unittest.TestCase):
    def test_left_over_right_below_160_hz(self):
        bass, hat = tone(2.0, 80.0), tone(2.0, 4000.0)
        # (what, left, right, dB)
        cases = [
            ("centred", bass, bass, 0.0),
            ("bass 6 dB left", bass, bass / 2, 6.02),
            ("bass right, a hat left does not count", bass / 2 + hat, bass, -6.02),
        ]
        for what, left, right, db in cases:
            with self.subTest(what):
                self.assertAlmostEqual(module_report.low_balance_db(np.stack([left, right], axis=1), RATE), db,
                                       delta=0.1)


def bursts(seconds, every_s, length_s, hz, level):
    """Tones of `length_s` every `every_s`, each dying away over its length, and silence between."""
    out = np.zeros(int(seconds * RATE))
    t = np.arange(int(length_s * RATE)) / RATE
    burst = level * np.sin(2 * math.pi * hz * t) * np.exp(-t / (length_s / 3))
    for start in range(0, len(out) - len(burst), int(every_s * RATE)):
        out[start:start + len(burst)] += burst
    return out


def stereo(left, right=None):
    return np.stack([left, left if right is None else right], axis=1)


class TwoSpeakers(unittest.TestCase):
    def test_a_sound_on_one_side_counts_with_its_whole_power(self):
        # Centred 80 Hz at 0.5 in both speakers (power 2 * 0.125) and 4 kHz
        # at 0.5 on the left only (0.125): a mono fold would halve the 4 kHz
        # tone and give it 1/5 of the energy, two speakers give it 1/3.
        low, high = tone(4.0, 80.0), tone(4.0, 4000.0)
        shares = module_report.band_shares(stereo(low + high, low), RATE)
        low_share, mid_share, above_5k, octaves_500_1k, high_octaves, centroid = shares
        self.assertAlmostEqual(low_share, 2 / 3, delta=0.01)
        self.assertAlmostEqual(high_octaves, 1 / 3, delta=0.01)
        self.assertAlmostEqual(centroid, (2 * 80.0 + 4000.0) / 3, delta=15.0)
        self.assertLess(mid_share + above_5k + octaves_500_1k, 0.01)

    def test_the_high_octaves_start_at_2828_hz(self):
        # (what, tone in Hz, share in the 4, 8 and 16 kHz octaves)
        cases = [("2.5 kHz is under them", 2500.0, 0.0), ("3.2 kHz is in them", 3200.0, 1.0),
                 ("15 kHz is in them", 15000.0, 1.0)]
        for what, hz, share in cases:
            with self.subTest(what):
                self.assertAlmostEqual(module_report.band_shares(stereo(tone(2.0, hz)), RATE)[4], share, delta=0.01)


class LowEnd(unittest.TestCase):
    def test_punch_and_percussive_share_count_low_hits_not_held_notes_or_hats(self):
        held = tone(6.0, 70.0, 0.1)
        kicks = bursts(6.0, 0.5, 0.12, 55.0, 0.8)
        thumps = bursts(6.0, 0.5, 0.06, 55.0, 0.8)
        hats = bursts(6.0, 0.25, 0.04, 6000.0, 0.8)
        def punch(mono):
            return module_report.low_punch_db(stereo(mono), RATE)
        def low_percussive(mono):
            return module_report.percussive_shares(stereo(mono), RATE)[1]
        def percussive(mono):
            return module_report.percussive_shares(stereo(mono), RATE)[0]
        # (what, measure, mono signal, at least, at most)
        cases = [
            ("a held bass has no punch", punch, held, 0.0, 0.5),
            ("hats over it add none", punch, held + hats, 0.0, 0.5),
            ("kicks 18 dB over it", punch, held + kicks, 10.0, 20.0),
            ("a held bass is not percussive", low_percussive, 3 * held, 0.0, 0.05),
            ("nor with hats over it", low_percussive, 3 * held + hats, 0.0, 0.05),
            ("short low thumps are", low_percussive, thumps, 0.6, 1.01),
            ("hats are, over the whole band", percussive, hats, 0.6, 1.01),
        ]
        for what, measure, mono, low, high in cases:
            with self.subTest(what):
                value = measure(mono)
                self.assertGreaterEqual(value, low)
                self.assertLessEqual(value, high)

    def test_the_kick_over_the_bass_in_the_120_ms_after_each_kick(self):
        times = [0.5 * i for i in range(1, 10)]
        kick = np.zeros(int(6.0 * RATE))
        window = int(0.12 * RATE)
        for t in times:
            start = int(t * RATE)
            kick[start:start + window] = 0.5 * np.sin(2 * math.pi * 55.0 * np.arange(window) / RATE)
        bass = tone(6.0, 80.0, 0.25)
        ducked = bass.copy()
        for t in times:
            ducked[int(t * RATE):int(t * RATE) + window] /= 2
        hats = bursts(6.0, 0.5, 0.1, 6000.0, 0.9)
        # (what, drum channel, bass channel, dB)
        cases = [
            ("the kick at twice the bass", kick, bass, 6.02),
            ("the bass ducked 6 dB under each kick", kick, ducked, 12.04),
            ("hats on the drum channel do not count", kick + hats, bass, 6.02),
        ]
        for what, drums, low, db in cases:
            with self.subTest(what):
                self.assertAlmostEqual(module_report.kick_over_bass_db(stereo(drums), stereo(low), RATE, times), db,
                                       delta=0.6)


class Lead(unittest.TestCase):
    def test_the_strongest_partial_as_a_share_of_the_energy(self):
        t = np.arange(int(2.0 * RATE)) / RATE
        saw = sum(np.sin(2 * math.pi * 440.0 * n * t) / n for n in range(1, 40))
        # (what, mono signal, share)
        cases = [
            ("a sine", tone(2.0, 880.0), 1.0),
            ("two partials alike", tone(2.0, 440.0) + tone(2.0, 660.0), 0.5),
            ("a saw", saw, sum(1 / n ** 2 for n in range(1, 2)) / sum(1 / n ** 2 for n in range(1, 40))),
            ("a sine that changes note", np.concatenate([tone(1.0, 523.0), tone(1.0, 784.0)]), 1.0),
        ]
        for what, mono, share in cases:
            with self.subTest(what):
                self.assertAlmostEqual(module_report.strongest_partial_share(stereo(mono), RATE), share, delta=0.03)

    def test_bars_come_back_by_rhythm_and_intervals(self):
        def bar(notes):
            return [(n, 1, 0x40, 0, 0) if n else (0, 0, 0, 0, 0) for n in notes]
        hook = [60, 0, 0, 62, 64, 0, 67, 0, 0, 0, 64, 0, 62, 0, 0, 0]
        up = [n + 5 if n else 0 for n in hook]
        other_rhythm = [0] + hook[:-1]
        other_notes = [n + (1 if i == 4 else 0) if n else 0 for i, n in enumerate(hook)]
        two_notes = [60, 0, 0, 0, 0, 0, 0, 0, 62] + [0] * 7
        answer = [67, 0, 65, 0, 64, 0, 62, 0, 60] + [0] * 7
        # (what, bars, (most repeated, share heard thrice, bars counted))
        cases = [
            ("the hook three times, once in another key", [hook, answer, up, hook], (3, 3 / 4, 4)),
            ("a rhythm moved or a note changed is another bar", [hook, other_rhythm, other_notes, hook],
             (2, 0.0, 4)),
            ("bars of fewer than three notes are not counted", [hook, two_notes, hook, two_notes, hook],
             (3, 1.0, 3)),
        ]
        for what, bars, expected in cases:
            with self.subTest(what):
                played = played_from([bar(b) for b in bars])
                most, share, count = module_report.lead_bar_recurrence(played, 0)
                self.assertEqual((most, count), (expected[0], expected[2]))
                self.assertAlmostEqual(share, expected[1])


def played_from(bars, channels=2, position_of_bar=None):
    """Played rows from bars of cells for channel 0, 16 rows each, one position per bar unless told."""
    played, start = [], 0.0
    for index, bar in enumerate(bars):
        position = index if position_of_bar is None else position_of_bar[index]
        for row, cell in enumerate(bar):
            line = [list(cell)] + [[0] * 5 for _ in range(channels - 1)]
            played.append((position, row + 16 * (index - (position_of_bar or list(range(len(bars)))).index(position)),
                           line, start, 0.12))
            start += 0.12
    return played


class Drums(unittest.TestCase):
    names = ["kick", "snare", "hat"]

    def bar(self, hits):
        """16 cells from a step string: K kick, S snare, digits a hat at that level * 8."""
        cells = []
        for step in hits.replace(" ", ""):
            if step == "K":
                cells.append((49, 1, 0x50, 0, 0))
            elif step == "S":
                cells.append((49, 2, 0x50, 0, 0))
            elif step.isdigit():
                cells.append((49, 3, 0x10 + 8 * int(step), 0, 0))
            else:
                cells.append((0, 0, 0, 0, 0))
        return cells

    def test_distinct_bars_count_what_differs_and_skip_empty_bars(self):
        a, b = self.bar("K.2. S.2. K.2. S.2."), self.bar("K.2. S.2. K.3. S.2.")
        empty = self.bar("................")
        # (what, bars, distinct, bars with drums)
        cases = [
            ("one bar four times", [a, a, a, a], 1, 4),
            ("a hat louder is another bar", [a, b, a, b], 2, 4),
            ("empty bars are not counted", [a, empty, b, empty], 2, 2),
        ]
        for what, bars, distinct, struck in cases:
            with self.subTest(what):
                self.assertEqual(module_report.drum_bars(played_from(bars), 0), (distinct, struck))

    def test_fewest_hat_levels_over_the_grooves_with_enough_hats(self):
        four = self.bar("K1234123S1234123")
        two = self.bar("K121212121212121")
        few = self.bar("K1......S.......")
        # (what, bars, fewest)
        cases = [
            ("four levels", [four], 4),
            ("the groove with two levels counts", [four, two], 2),
            ("a groove of two hats is no groove", [four, few], 4),
        ]
        for what, bars, fewest in cases:
            with self.subTest(what):
                self.assertEqual(module_report.fewest_hat_levels(played_from(bars), 0, self.names), fewest)
        self.assertEqual(module_report.drum_channel(played_from([four]), self.names), 0)


class ClosingLead(unittest.TestCase):
    def test_a_transposed_copy_differs_in_nothing_and_a_new_line_does(self):
        def melody(notes):
            return [(n, 1, 0x40, 0, 0) if n else (0, 0, 0, 0, 0) for n in notes]
        first = [60, 0, 62, 0, 64, 0, 65, 0, 67, 0, 65, 0, 64, 0, 62, 0]
        up = [n + 2 if n else 0 for n in first]
        changed = list(up[:8]) + [72, 0, 71, 0, 69, 67, 0, 0]
        sections = ["chorus", "closing"]
        # (what, closing bar, share that differs)
        cases = [("a whole tone up", up, 0.0), ("half new", changed, 5 / 9)]
        for what, closing, share in cases:
            with self.subTest(what):
                played = played_from([melody(first), melody(closing)])
                self.assertAlmostEqual(module_report.lead_difference(played, sections, 0), share)


class FiguresPage(unittest.TestCase):
    def test_the_page_must_hold_each_measure_to_its_range(self):
        rows = module_report.table_rows()
        good = "\n".join(f"| {label} | x | y | {wanted} |" for label, wanted in rows)
        label, wanted = rows[0]
        # (what, page, mismatches)
        cases = [
            ("every row", good, 0),
            ("a range changed", good.replace(f"| {wanted} |", "| 1 to 2 s |", 1), 1),
            ("a row missing", "\n".join(good.splitlines()[1:]), 1),
        ]
        for what, page, count in cases:
            with self.subTest(what), tempfile.NamedTemporaryFile("w", suffix=".md") as f:
                f.write(page + "\n")
                f.flush()
                self.assertEqual(len(module_report.page_table_mismatches(f.name)), count)


if __name__ == "__main__":
    unittest.main()
