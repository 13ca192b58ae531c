#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What happens to vornelle's frames and music when the sound server does what
a desktop does to its streams: the limits of feeding the player from the
frame loop, measured.

Each case runs vornelle (80x25, 25 frames per second typed in) against a
private sound server with a null sink, and vornelle-silent beside it the same
way, waits SETTLE seconds (the music starts 2 s after the output opened),
then does what the case names while the sink is recorded, and reports over
the seconds that follow:
  gap      vornelle's longest time between two frames (vornelle-silent's
           beside it)
  rate     vornelle's frame rate as a share of vornelle-silent's
  silent   silent 10 ms windows of the recording between its first and its
           last sounding one
  reopens  how often vornelle opened the output afresh (its sink input's
           number at the end less that at the start): a loss taken, or a
           false one
  ended    the exit status after Ctrl-C (SIGINT), -2 when it ended by it
Cases: suspend (the sink suspended for 3 s), move (the stream moved to a
second null sink), default (the default sink changed to it), latency-1 and
latency-8000 (vornelle run with PULSE_LATENCY_MSEC of 1 or 8000, nothing
done), wireplumber (PipeWire only: WirePlumber killed and started again).

Usage: PYTHONPATH=tests:tests/music bench/music_limits.py [--build DIR] [--source DIR]
           [--server pulseaudio|pipewire] [--seconds S] [CASE ...]   (a case named twice runs twice)
from the source tree: tests/ and tests/music/ give the sound server and the
harness.
Defaults: the programs in build/ under the source tree, PulseAudio, 8 s after
each action (25 s for the latency cases), every case the server has. Needs
what bench/music_silence.py needs.
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import sound_check  # noqa: E402

FPS = 25
SETTLE = 3.0
OTHER_SINK = "vornelle_other"


def suspend(server):
    sound_check.pactl(server, "suspend-sink", sound_check.SINK, "1")
    time.sleep(3.0)
    sound_check.pactl(server, "suspend-sink", sound_check.SINK, "0")


def move(server):
    number = sound_check.sink_input(server)
    if number is not None:
        sound_check.pactl(server, "move-sink-input", str(number), OTHER_SINK)


def change_default(server):
    sound_check.pactl(server, "set-default-sink", OTHER_SINK)


def restart_wireplumber(server):
    process = server.daemons.pop("wireplumber")
    process.kill()
    process.wait()
    server._daemon("wireplumber")


# name: (action, PULSE_LATENCY_MSEC or None, servers that have it)
CASES = {
    "suspend": (suspend, None, ("pulseaudio", "pipewire")),
    "move": (move, None, ("pulseaudio", "pipewire")),
    "default": (change_default, None, ("pulseaudio", "pipewire")),
    "latency-1": (None, "1", ("pulseaudio", "pipewire")),
    "latency-8000": (None, "8000", ("pulseaudio", "pipewire")),
    "wireplumber": (restart_wireplumber, None, ("pipewire",)),
}


def measure(server, build, source, scratch, name, seconds, number):
    action, latency, _ = CASES[name]
    env = server.client_env()
    music_env = dict(env, PULSE_LATENCY_MSEC=latency) if latency else env
    dirs = [os.path.join(scratch, f"{number}-{name}-{kind}") for kind in ("music", "silent")]
    for run_dir in dirs:
        sound_check.prepare_run_dir(run_dir, source)
    # Every case starts from one sink, the test's, as the default.
    sound_check.pactl(server, "set-default-sink", sound_check.SINK)
    with sound_check.IntroRun(os.path.join(build, "music", "vornelle"), dirs[0], music_env, FPS) as music, \
            sound_check.IntroRun(os.path.join(build, "intro", "vornelle-silent"), dirs[1], env, FPS) as silent:
        readers = [sound_check.FrameReader(music), sound_check.FrameReader(silent)]
        try:
            time.sleep(SETTLE)
            first_input = sound_check.sink_input(server)

            def act():
                start = time.monotonic()
                if action is not None:
                    action(server)
                time.sleep(seconds)
                return start

            start, raw = sound_check.record_while(server, os.path.join(scratch, f"{number}-{name}.raw"), act)
            end = time.monotonic()
            last_input = sound_check.sink_input(server)
        finally:
            for reader in readers:
                reader.stop()
        status, _ = music.interrupt()
        silent.interrupt()
    music_frames, silent_frames = readers
    silent_windows, windows = sound_check.song_silence(raw)
    frames = sum(1 for t in music_frames.times if start <= t < end)
    return {
        "gap": music_frames.longest_gap(start, end) if frames > 1 else end - start,
        "silent_gap": silent_frames.longest_gap(start, end),
        "rate": music_frames.rate(start, end) / silent_frames.rate(start, end),
        "silent": silent_windows,
        "windows": windows,
        "reopens": (last_input - first_input) if None not in (first_input, last_input) else None,
        "ended": status,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--source", default=SOURCE)
    parser.add_argument("--server", choices=sorted(sound_check.SERVERS), default="pulseaudio")
    parser.add_argument("--seconds", type=float, default=8.0, help="seconds measured after each action")
    parser.add_argument("cases", nargs="*", help="of " + ", ".join(CASES))
    args = parser.parse_args()
    unknown = [name for name in args.cases if name not in CASES]
    if unknown:
        parser.error(f"unknown cases: {', '.join(unknown)}")
    build = os.path.abspath(args.build)
    cases = args.cases or [name for name, case in CASES.items() if args.server in case[2]]

    with tempfile.TemporaryDirectory(prefix="vornelle-limits-") as scratch:
        server = sound_check.SERVERS[args.server](scratch)
        server.start()
        try:
            sound_check.pactl(server, "load-module", "module-null-sink", f"sink_name={OTHER_SINK}",
                  f"rate={sound_check.RATE}", "channels=2")
            print(f"server {args.server}, {FPS} frames per second, measured after the action")
            print(f"{'case':<13} {'seconds':>7} {'gap s':>6} {'silent gap s':>12} {'rate':>6} {'silent/windows':>15}"
                  f" {'reopens':>7} {'ended':>5}")
            for number, name in enumerate(cases):
                seconds = 25.0 if CASES[name][1] else args.seconds
                r = measure(server, build, args.source, scratch, name, seconds, number)
                print(f"{name:<13} {seconds:>7.1f} {r['gap']:>6.2f} {r['silent_gap']:>12.2f} {r['rate']:>6.3f}"
                      f" {r['silent']:>7}/{r['windows']:<7} {str(r['reopens']):>7} {str(r['ended']):>5}", flush=True)
        finally:
            server.stop()


if __name__ == "__main__":
    main()
