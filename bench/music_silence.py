#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How well vornelle keeps its music fed, and what that costs its frame rate
and the processor.

For each frame rate, vornelle runs against a private PulseAudio server with a
null sink (80x25, the rate typed in) while parec records the sink's monitor;
with --server pipewire the server is PipeWire's (pipewire, wireplumber and
pipewire-pulse, headless); with --path alsa it reaches the server through
libmikmod's ALSA driver and ALSA's pulse plugin instead (Debian:
libasound2-plugins). First the plain
program (music_plain_pump, pumping every 5 ms) plays the module the same way:
its silent share after the first 3 s is the song's own rests.
Reported per rate:
  silent   share of silent 10 ms windows between the first and the last
           sounding window of the recording
  steady silent   the same from 3 s after the first sounding window
  cpu      processor time of the whole process (all threads) from 3 s after
           the first frame to the end, as a share of one processor
  period   median time between the arrivals of two frames on standard output,
           against frame_interval_us = 1000000 / rate; also their mean and
           90th percentile (frames stretched by a pump that blocked), and the
           steady mean: the mean once the first 3 s have passed (the music
           starts 2 s after the output opened, as the answers come at once)

Usage: PYTHONPATH=tests:tests/music bench/music_silence.py [--binary PATH] [--plain PATH] [--source DIR] [--seconds S]
           [--server pulseaudio|pipewire] [--path pulse|alsa] [RATE ...]
from the source tree: tests/ and tests/music/ give the sound server and the
harness.
Defaults: build/music/vornelle and build/tests/music/music_plain_pump under the
source tree, 10 s, the PulseAudio driver, rates 1 3 10 25 50. Needs pulseaudio
and parec (Debian: pulseaudio, pulseaudio-utils); --server pipewire needs
pipewire, pipewire-pulse, wireplumber and dbus-daemon as well (Debian:
pipewire, pipewire-pulse, wireplumber, dbus).
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import sound_check  # noqa: E402


SETTLE = 3.0   # seconds left out of the steady figures: the output's start-up


def steady_mean(times, settle=SETTLE):
    """Mean frame period over the frames that arrived settle seconds or more
    after the first one."""
    late = [t for t in times if t - times[0] >= settle] if times else []
    return (late[-1] - late[0]) / (len(late) - 1) if len(late) > 1 else float("nan")


def measure(server, env, binary, source, rate, seconds, scratch, run):
    run_dir = os.path.join(scratch, f"run-{run}")
    sound_check.prepare_run_dir(run_dir, source)
    recording = os.path.join(scratch, f"sound-{run}.raw")
    recorder = server.record(recording)
    time.sleep(0.3)
    with sound_check.IntroRun(binary, run_dir, env, rate) as intro:
        times = intro.frame_times(10, frame_limit=1)
        times += intro.frame_times(SETTLE)
        cpu_start, start = sound_check.cpu_seconds(intro.process.pid), time.monotonic()
        times += intro.frame_times(max(0.0, seconds - SETTLE))
        cpu = (sound_check.cpu_seconds(intro.process.pid) - cpu_start) / (time.monotonic() - start)
        status, err = intro.interrupt()
    time.sleep(0.3)
    sound_check.stop_process(recorder)
    with open(recording, "rb") as f:
        raw = f.read()
    silent, windows = sound_check.song_silence(raw)
    steady_silent, steady_windows = sound_check.song_silence(raw, SETTLE)
    loud = [peak > sound_check.SILENT_PEAK for peak in sound_check.window_peaks(raw)]
    first = loud.index(True) if True in loud else 0
    last = len(loud) - 1 - loud[::-1].index(True) if True in loud else -1
    gaps = [i - first for i in range(first, last) if not loud[i]]
    periods = [b - a for a, b in zip(times, times[1:])]
    return {
        "rate": rate,
        "interval_ms": 1000000 // rate / 1000,
        "frames": len(times),
        "median_ms": statistics.median(periods) * 1000 if periods else float("nan"),
        "mean_ms": statistics.fmean(periods) * 1000 if periods else float("nan"),
        "steady_mean_ms": steady_mean(times) * 1000,
        "p90_ms": statistics.quantiles(periods, n=10)[-1] * 1000 if len(periods) > 1 else float("nan"),
        "silent": silent,
        "windows": windows,
        "steady_silent": steady_silent,
        "steady_windows": steady_windows,
        "cpu": cpu,
        "longest": sorted(((round(p * 1000), i) for i, p in enumerate(periods)), reverse=True)[:4],
        "silent_at": gaps[:12],
        "status": status,
        "stderr": err.decode(errors="replace").strip(),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(SOURCE, "build", "music", "vornelle"))
    parser.add_argument("--plain", default=os.path.join(SOURCE, "build", "tests", "music", "music_plain_pump"))
    parser.add_argument("--source", default=SOURCE)
    parser.add_argument("--path", choices=("pulse", "alsa"), default="pulse",
                        help="libmikmod's PulseAudio driver, or its ALSA driver through ALSA's pulse plugin")
    parser.add_argument("--server", choices=sorted(sound_check.SERVERS), default="pulseaudio",
                        help="the private sound server: PulseAudio, or PipeWire with its PulseAudio server")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--verbose", action="store_true", help="also list the longest frame periods and where the silent windows are")
    parser.add_argument("rates", nargs="*", type=int, default=[1, 3, 10, 25, 50])
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)

    args.plain = os.path.abspath(args.plain)

    with tempfile.TemporaryDirectory(prefix="vornelle-bench-") as scratch:
        server = sound_check.SERVERS[args.server](scratch)
        server.start()
        try:
            env = (server.alsa_client_env(os.path.join(scratch, "alsa-home")) if args.path == "alsa"
                   else server.client_env())
            reference_dir = os.path.join(scratch, "reference")
            sound_check.prepare_run_dir(reference_dir, args.source)
            rests, windows = sound_check.reference_silence(server, args.plain, reference_dir, env, SETTLE,
                                                           max(0.0, args.seconds - SETTLE))
            print(f"server {args.server}, path {args.path}; the song's rests after {SETTLE:.0f} s (plain program, pumps every 5 ms):"
                  f" {rests}/{windows} windows, {100.0 * rests / windows if windows else float('nan'):.2f} %")
            print(f"{'fps':>4} {'interval ms':>11} {'frames':>6} {'median ms':>9} {'dev %':>6} {'mean ms':>8}"
                  f" {'steady':>8} {'p90 ms':>8} {'silent/windows':>15} {'silent %':>8} {'steady %':>8} {'cpu %':>6}")
            for run, rate in enumerate(args.rates):
                r = measure(server, env, args.binary, args.source, rate, args.seconds, scratch, run)
                share = 100.0 * r["silent"] / r["windows"] if r["windows"] else float("nan")
                steady_share = (100.0 * r["steady_silent"] / r["steady_windows"] if r["steady_windows"]
                                else float("nan"))
                deviation = 100.0 * (r["median_ms"] / r["interval_ms"] - 1.0)
                print(f"{rate:>4} {r['interval_ms']:>11.1f} {r['frames']:>6} {r['median_ms']:>9.2f}"
                      f" {deviation:>+6.1f} {r['mean_ms']:>8.2f} {r['steady_mean_ms']:>8.2f} {r['p90_ms']:>8.2f}"
                      f" {r['silent']:>7}/{r['windows']:<7} {share:>8.2f} {steady_share:>8.2f}"
                      f" {100.0 * r['cpu']:>6.1f}", flush=True)
                if args.verbose:
                    print("     longest periods (ms, index):", r["longest"])
                    print("     silent windows (10 ms steps after the first sound):", r["silent_at"])
                if r["stderr"]:
                    print("     stderr:", r["stderr"])
        finally:
            server.stop()


if __name__ == "__main__":
    main()
