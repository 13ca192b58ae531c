#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whether vornelle's frames keep time while its music starts and comes back:
vornelle and vornelle-silent run side by side against a private sound server
with a null sink (80x25, the rate typed in, the answers given the same way to
both), and their frame rates are compared over every 1 s window from each
one's first frame.

Cases (sound_check.HITCH_CASES): the answers piped at once; typed after 4 s;
the server killed 3 s after the first frame (the song playing) and back 0.1 s
or 4 s later; killed 0.2 s after the first frame (the output settling) and
back 0.1 s later. Runs last 6 s after the first frame or after the server's
return.

Reported per case and rate, for each run:
  windows  vornelle's frame rate against vornelle-silent's in each 1 s
           window (frames counted with the share of a period at each end)
  least    the least of them, and the window it starts in (seconds from
           the first frame), but for the windows that hold the reopening
           of the output where the server is killed (the open after the
           kill that succeeded), reported apart, each as
  reopening  its rate against vornelle-silent's, the window's start, how
           long the server held vornelle in its opens of the output in
           that window (opens; the calls into libpulse-simple inside
           MikMod_Init, timed by the output_call_timer library preloaded
           into vornelle), and the rate with that hold given back
           (rate + opens), which the hitch groups hold to 0.97; then
           how long vornelle's other calls into libmikmod around it took:
           the longest MikMod_Exit after the kill (closing the lost
           output), the load of the song after the open and the longest
           pump from the open on
  gap      vornelle's longest time between two frames, and vornelle-silent's
  heard    seconds from the first frame, or from the server's return, to the
           first sound recorded from the sink

Usage: PYTHONPATH=tests:tests/music bench/music_windows.py [--build DIR] [--source DIR] [--binary PATH]
                        [--server pulseaudio|pipewire] [--runs N]
                        [--fps RATE ...] [--case NAME ...]
Defaults: the programs in build/ under the source tree, PulseAudio, 1 run,
rates 25 and 50, every case. --binary puts another vornelle in place of the
one built. Needs what bench/music_silence.py needs.
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import sound_check  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--source", default=SOURCE)
    parser.add_argument("--binary")
    parser.add_argument("--server", choices=sorted(sound_check.SERVERS), default="pulseaudio")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--fps", type=int, nargs="*", default=[25, 50])
    parser.add_argument("--case", nargs="*", default=list(sound_check.HITCH_CASES))
    args = parser.parse_args()
    music = args.binary or os.path.join(args.build, "music", "vornelle")
    silent = os.path.join(args.build, "intro", "vornelle-silent")
    timer = os.path.join(args.build, "tests", "music", "liboutput_call_timer.so")
    scratch = tempfile.mkdtemp(prefix="vornelle-windows-")
    server = sound_check.SERVERS[args.server](scratch)
    try:
        server.start()
        for case in args.case:
            for fps in args.fps:
                for run in range(args.runs):
                    r = sound_check.run_beside(server, music, silent, scratch, args.source, fps, case, timer=timer)
                    windows = sound_check.frame_windows(r["music"], r["silent"])
                    if not windows:
                        print(f"{case}, {fps} fps: no frames ({r['results']})")
                        continue
                    first = windows[0][0]
                    opens = sound_check.open_spans(r["calls"])
                    holds = [sound_check.time_inside(opens, w[0], w[0] + 1.0) for w in windows]
                    # The windows that the open which succeeded after the
                    # kill (vornelle's last MikMod_Init) overlaps.
                    reopening = []
                    if r["killed"] is not None:
                        tries = [(s, s + took) for s, took, name in r["calls"]
                                 if name == "MikMod_Init" and s > r["killed"]]
                        if tries:
                            begin, end = tries[-1]
                            reopening = [i for i, w in enumerate(windows) if w[0] < end and begin < w[0] + 1.0]
                    rest = [w for i, w in enumerate(windows) if i not in reopening]
                    start, least, _, _ = min(rest, key=lambda w: w[1])
                    gap = max(w[2] for w in windows)
                    silent_gap = max(w[3] for w in windows)
                    heard = "none" if r["heard"] is None else f"{r['heard']:.2f} s"
                    reopen = "".join(f", reopening {windows[i][1]:.3f} at {windows[i][0] - first:.0f} s, opens "
                                     f"{holds[i]:.3f} s, rate + opens {windows[i][1] + holds[i]:.3f}"
                                     for i in reopening)
                    if reopening:
                        after = [(name, took) for s, took, name in r["calls"] if s >= begin]
                        longest = {name: max((took for n, took in after if n == name), default=0.0)
                                   for name in ("Player_Load", "MikMod_Update")}
                        closing = max((took for s, took, name in r["calls"]
                                       if name == "MikMod_Exit" and s > r["killed"]), default=0.0)
                        reopen += (f", closing {closing:.4f} s, then a load of {longest['Player_Load']:.4f} s "
                                   f"and pumps of at most {longest['MikMod_Update']:.4f} s")
                    print(f"{case}, {fps} fps, run {run + 1}: least {least:.3f} at "
                          f"{start - first:.0f} s, gap {gap:.3f} s (vornelle-silent {silent_gap:.3f} s), "
                          f"heard {heard}{reopen}; windows " + " ".join(f"{w[1]:.2f}" for w in windows), flush=True)
    finally:
        server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
