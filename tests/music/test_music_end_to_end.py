#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of vornelle with the real libmikmod.

With sound: a private PulseAudio server, or PipeWire with its PulseAudio
server and WirePlumber on a private session bus, with a null sink; parec records the
sink's monitor while vornelle runs with its answers on a pipe (80x25, a typed
frame rate), and the recording must hold the music. The pacing groups run
vornelle at 10, 25 and 50 frames per second, reaching the server through
libmikmod's PulseAudio driver or through its ALSA driver and ALSA's pulse
plugin, and measure after the first 3 s: the frame rate, the processor time
and the silences, against the song's own rests played by a plain program.
The hitch groups hold every second of frames, from the first frame on, to
vornelle-silent's beside it while the music starts and comes back.
Without sound: no server and no ALSA device reachable; vornelle must say why
and run as vornelle-silent does. Every run ends with SIGINT, whose default
action must end the process.

Usage: test_music_end_to_end.py VORNELLE VORNELLE_SILENT PLAIN_PUMP TRAPS STOP_ORDERS SOURCE_DIR [unittest arguments]
PLAIN_PUMP is music_plain_pump, TRAPS music_library_traps, STOP_ORDERS music_stop_orders. A missing pulseaudio or parec fails the sound
tests (Debian packages pulseaudio, pulseaudio-utils), a missing pipewire,
pipewire-pulse, wireplumber or dbus-daemon the PipeWire ones (packages
pipewire, pipewire-pulse, wireplumber, dbus), a missing pulse plugin
the ALSA ones (libasound2-plugins); a missing readelf fails the linkage test
(binutils).
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import sound_check  # noqa: E402

VORNELLE = SILENT = PLAIN_PUMP = TRAPS = STOP_ORDERS = SOURCE_DIR = None     # from the command line
# Set by the build for programs built with the sanitizers, whose frames and
# pumps cost several times what the shipped program's do: there the pacing
# groups hold what the program does (its frame rate against vornelle-silent's,
# its output path, its messages), and its processor time and silences only
# in the plain build.
SANITIZED = os.environ.get("VORNELLE_SANITIZED") == "1"

SONG_ROWS = 8
SONG_WINDOWS = 96         # 10 ms windows in one pass of steady_xm(SONG_ROWS): 8 rows of 0.12 s
LOUD_SHARE = 0.8          # the median peak of a sounding window against the plain program's
SILENCE_SHARE = 0.01      # most silent windows allowed inside the song
FRAME_BYTES = 80 * 25
INTERRUPTED = -signal.SIGINT


def loud_windows(raw):
    return [peak for peak in sound_check.window_peaks(raw) if peak > sound_check.SILENT_PEAK]


class PrivateServer(unittest.TestCase):
    """One private sound server (self.server, a SERVER) in a scratch directory
    (self.scratch) for the whole class."""

    SERVER = sound_check.PulseServer

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vornelle-music-")
        cls.server = cls.SERVER(cls.scratch)
        try:
            cls.server.start()
        except sound_check.ServerCannotStart as reason:
            # Installed but unable to run on this machine: nothing to test.
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise unittest.SkipTest(f"{cls.SERVER.__name__} cannot run here: {reason}")
        except BaseException:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)


class WithSoundServer(PrivateServer):
    """vornelle against the private server."""

    reference_peak = None
    REOPENED_WITHIN = 5.0   # seconds from the server's return to vornelle's output on it

    def loud_enough(self, loud):
        """Fails unless the median peak of the sounding windows loud is at
        least LOUD_SHARE of that of the plain program (music_plain_pump),
        recorded the same way over the same stretch of the song, its first
        2 s (vornelle's music starts 2 s after its output opened). The plain
        program's figure is taken once per class."""
        cls = type(self)
        if cls.reference_peak is None:
            run_dir = tempfile.mkdtemp(dir=self.scratch)
            sound_check.prepare_run_dir(run_dir, SOURCE_DIR)

            def play():
                process = subprocess.Popen([PLAIN_PUMP], cwd=run_dir, env=self.server.client_env(),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                try:
                    time.sleep(2.0)
                finally:
                    sound_check.stop_process(process)

            _, raw = sound_check.record_while(self.server, os.path.join(run_dir, "reference.raw"), play)
            reference = loud_windows(raw)
            self.assertTrue(reference, "the plain program played nothing")
            cls.reference_peak = statistics.median(reference)
        self.assertGreaterEqual(statistics.median(loud), cls.reference_peak * LOUD_SHARE,
                                f"the plain program's median peak: {cls.reference_peak}")

    def run_intro(self, module, seconds, fps=25, during=None, env=None):
        """Runs vornelle in a fresh directory holding module (see
        prepare_run_dir) while recording the sink; during(run_dir) is called
        once the first frame has arrived; env: vornelle's environment
        (default: the server's client environment). Returns (frame times,
        exit status, standard error, recording)."""
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR, module)
        recording = os.path.join(run_dir, "sound.raw")
        recorder = self.server.record(recording)
        try:
            time.sleep(0.2)
            with sound_check.IntroRun(VORNELLE, run_dir, env or self.server.client_env(), fps) as intro:
                times = intro.frame_times(10, frame_limit=1)
                if during is not None:
                    during(run_dir)
                times += intro.frame_times(seconds)
                status, err = intro.interrupt()
            time.sleep(0.2)
        finally:
            sound_check.stop_process(recorder)
        with open(recording, "rb") as f:
            return times, status, err, f.read()

    def test_the_song_plays_while_the_frames_flow(self):
        times, status, err, raw = self.run_intro(b"data", 4)
        self.assertEqual(err, b"")
        self.assertEqual(status, INTERRUPTED)
        self.assertGreaterEqual(len(times), 30)
        loud = loud_windows(raw)
        self.assertGreaterEqual(len(loud), 150, "less than 1.5 s of sound")
        self.loud_enough(loud)
        silent, windows = sound_check.song_silence(raw)
        if not SANITIZED:   # silences are a figure of the plain build (see SANITIZED)
            self.assertLess(silent, windows * SILENCE_SHARE, f"{silent} of {windows} windows silent")

    def test_an_ended_song_is_loaded_again(self):
        times, status, err, raw = self.run_intro(sound_check.steady_xm(SONG_ROWS), 6)
        self.assertEqual(err, b"")
        self.assertEqual(status, INTERRUPTED)
        self.assertGreater(len(loud_windows(raw)), SONG_WINDOWS * 3 // 2, "the song did not play again")

    def test_a_failed_reload_ends_the_music_without_a_word(self):
        def remove_module(run_dir):
            os.remove(os.path.join(run_dir, "zaruzeduro.xm"))

        times, status, err, raw = self.run_intro(sound_check.steady_xm(SONG_ROWS), 6, during=remove_module)
        self.assertEqual(err, b"")
        self.assertEqual(status, INTERRUPTED)
        loud = len(loud_windows(raw))
        self.assertGreater(loud, SONG_WINDOWS // 2, "the song did not play at all")
        self.assertLess(loud, SONG_WINDOWS * 5 // 4, "the song played again")
        self.assertGreater(times[-1] - times[0], 3.0, "the frames stopped")

    def test_the_song_plays_at_a_rate_without_pause(self):
        # A typed rate of 2000000 gives an interval of 0: the frames follow
        # each other without a wait, and the player is fed whenever a pump is
        # due all the same.
        times, status, err, raw = self.run_intro(b"data", 4, fps=2000000)
        self.assertEqual(err, b"")
        self.assertEqual(status, INTERRUPTED)
        print(f"{type(self).__name__}: at 2000000 frames per second, {len(times) / max(times[-1] - times[0], 1e-9):.0f} "
              f"frames per second read, {len(loud_windows(raw))} sounding windows of 10 ms", file=sys.stderr)
        self.assertGreaterEqual(len(times), 100)
        loud = loud_windows(raw)
        self.assertGreaterEqual(len(loud), 150, "less than 1.5 s of sound")
        self.loud_enough(loud)

    def test_a_muted_or_silenced_stream_is_no_lost_server(self):
        # The stream, then the sink, muted for 2 s and then set to volume 0
        # for 2 s while the song plays: the server still takes the sound, and
        # vornelle keeps its output (the same sink input) and its frame rate.
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR)
        with sound_check.IntroRun(VORNELLE, run_dir, self.server.client_env(), 25) as intro:
            self.assertTrue(intro.frame_times(10, frame_limit=1), "no frame")
            reader = sound_check.FrameReader(intro)
            try:
                time.sleep(3.0)
                stream = sound_check.sink_input(self.server)
                self.assertIsNotNone(stream, "no stream")
                start = time.monotonic()
                for kind, target in (("sink-input", str(stream)), ("sink", sound_check.SINK)):
                    sound_check.pactl(self.server, f"set-{kind}-mute", target, "1")
                    time.sleep(2.0)
                    sound_check.pactl(self.server, f"set-{kind}-mute", target, "0")
                    sound_check.pactl(self.server, f"set-{kind}-volume", target, "0")
                    time.sleep(2.0)
                    sound_check.pactl(self.server, f"set-{kind}-volume", target, "100%")
                end = time.monotonic()
                after = sound_check.sink_input(self.server)
            finally:
                reader.stop()
            status, err = intro.interrupt()
        self.assertEqual((status, err), (INTERRUPTED, b""))
        self.assertEqual(after, stream, "the output was opened afresh: taken for a lost server")
        self.assertGreater(reader.rate(start, end), 0, "the frames stopped")

    def refusing_env(self, grant):
        """The server's client environment with output_open_refusal preloaded
        into vornelle, refusing the open that the server would grant as its
        grant-th."""
        env = self.server.client_env()
        env.update(LD_PRELOAD=os.environ["VORNELLE_OUTPUT_OPEN_REFUSAL"], VORNELLE_REFUSE_OPEN=str(grant))
        if SANITIZED:   # AddressSanitizer, which wants to be loaded first, takes the preloaded library
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        return env

    # When the output's open fails right after libmikmod's probe of the
    # server succeeded, the library shuts its driver down at once, which
    # flushes and frees the stream that never opened: inside libpulse-simple
    # that aborts the program unless vornelle takes the null stream itself.
    def test_an_output_refused_after_the_probe_leaves_the_intro_silent(self):
        times, status, err, raw = self.run_intro(b"data", 1.5, env=self.refusing_env(2))
        self.assertEqual(err, b"Could not initialize sound\nReason: Could not open sound device\n")
        self.assertEqual(status, INTERRUPTED)
        self.assertGreaterEqual(len(times), 10)
        self.assertEqual(loud_windows(raw), [])

    def test_a_reopening_refused_after_the_probe_is_tried_again(self):
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR)
        with sound_check.IntroRun(VORNELLE, run_dir, self.refusing_env(4), 25) as intro:
            self.assertTrue(intro.frame_times(10, frame_limit=1), "no frame")
            reader = sound_check.FrameReader(intro)
            try:
                time.sleep(3.0)
                before = sound_check.sink_input(self.server)
                self.server.crash()
                self.server.restart()
                back = time.monotonic()
                after = None
                while after is None and time.monotonic() < back + self.REOPENED_WITHIN:
                    time.sleep(0.1)
                    after = sound_check.sink_input(self.server)
                end = time.monotonic()
            finally:
                reader.stop()
            status, err = intro.interrupt()
        self.assertIsNotNone(before, "no output before the server went")
        self.assertEqual((status, err), (INTERRUPTED, b""))
        self.assertIsNotNone(after, f"no output {self.REOPENED_WITHIN} s after the server's return")
        self.assertGreater(reader.rate(back, end), 0, "the frames stopped")

    def test_a_missing_module_is_reported_in_one_line_and_the_frames_flow(self):
        times, status, err, raw = self.run_intro(None, 1.5)
        self.assertEqual(err, b"Could not load module, reason: Could not open requested file\n")
        self.assertEqual(status, INTERRUPTED)
        self.assertGreaterEqual(len(times), 10)
        self.assertEqual(loud_windows(raw), [])


class Pacing:
    """A mixin for a PrivateServer class: vornelle at 10, 25 and 50 frames per
    second on one output path, each run measured from 3 s after its first frame
    for 5 s (the silences from 1 s after the first sound, since the music starts
    2 s after the first frame): the frame rate within 5% of vornelle-silent's,
    run beside it at the same time with the same rate (the frame period is the
    interval plus the frame's own time and the wake-up's delay, which grow with
    the machine's load in both programs alike), and within 20% of the typed
    rate, which an idle machine keeps well inside; and, in the plain build, the
    processor time of the whole process at most CPU_MOST of one processor and
    the silent 10 ms windows at most one point above the song's own rests,
    measured once per class with the plain program pumping every 5 ms on the
    same path (the larger of two runs) and recorded the same way over the same
    stretch of the song. The sound heard lags the pumps by the output's buffer,
    and what is still buffered at the interrupt is never heard: the recording's
    windows cover less than the 5 s, but at least half of them.

    A run that misses is measured once more in a fresh run; both runs'
    figures go to standard error."""

    RATES = (10, 25, 50)
    SETTLE = 3.0
    SOUND_SETTLE = 1.0   # the music starts 2 s after the first frame: its silences count from 1 s after its start
    SECONDS = 5.0
    RATE_TOLERANCE = 0.05        # against vornelle-silent's rate
    TYPED_RATE_TOLERANCE = 0.20  # against the typed rate
    SILENCE_POINT = 0.01
    ATTEMPTS = 2
    CPU_MOST = None    # share of one processor, per path

    def client_env(self):
        raise NotImplementedError

    def check_path(self, libraries):
        """Fails unless the process used the class's output path."""
        raise NotImplementedError

    def run_dir(self, name):
        path = os.path.join(self.scratch, name)
        sound_check.prepare_run_dir(path, SOURCE_DIR)
        return path

    def misses(self, fps, r, silent_rate, allowed):
        """What run r at fps misses of the figures, in words, with
        vornelle-silent's rate beside it; empty: none."""
        found = []
        if abs(r["rate"] / silent_rate - 1) > self.RATE_TOLERANCE:
            found.append(f"{r['rate']:.2f} frames per second against vornelle-silent's {silent_rate:.2f}")
        if abs(r["rate"] / fps - 1) > self.TYPED_RATE_TOLERANCE:
            found.append(f"{r['rate']:.2f} frames per second")
        if r["windows"] <= self.SECONDS * 50:
            found.append(f"music in {r['windows']} windows only")
        if SANITIZED:
            return found
        if r["cpu"] > self.CPU_MOST:
            found.append(f"{100 * r['cpu']:.1f}% of a processor")
        if r["windows"] > self.SECONDS * 50 and r["silent"] / r["windows"] > allowed:
            found.append(f"{r['silent']} of {r['windows']} windows silent")
        return found

    def test_frames_on_time_little_processor_and_no_more_silence_than_the_song(self):
        env = self.client_env()
        # The same stretch of the song as vornelle's runs: from SOUND_SETTLE
        # after its first sound, for SECONDS. The output path drops sound of
        # its own now and then (PipeWire: 0 to 8 windows in 5 s, pumped every
        # 5 ms), so the song's rests are the larger share of two plain runs.
        references = [sound_check.reference_silence(self.server, PLAIN_PUMP, self.run_dir(f"reference-{k}"), env,
                                                    self.SOUND_SETTLE, self.SECONDS) for k in range(2)]
        rests, windows = max(references, key=lambda r: r[0] / max(r[1], 1))
        for _, counted in references:
            self.assertGreater(counted, self.SECONDS * 50, "the plain program played nothing")
        allowed = rests / windows + self.SILENCE_POINT
        for fps in self.RATES:
            with self.subTest(fps=fps):
                for attempt in range(1, self.ATTEMPTS + 1):
                    with sound_check.IntroRun(SILENT, self.run_dir(f"silent-{fps}-{attempt}"), env, fps) as silent:
                        reader = sound_check.FrameReader(silent)
                        try:
                            start = time.monotonic()
                            r = sound_check.steady_run(self.server, VORNELLE, self.run_dir(f"fps-{fps}-{attempt}"),
                                                       env, fps, self.SETTLE, self.SECONDS, self.SOUND_SETTLE)
                            end = time.monotonic()
                        finally:
                            reader.stop()
                        silent.interrupt()
                    silent_rate = reader.rate(start + self.SETTLE, end)
                    print(f"{type(self).__name__} {fps} fps, run {attempt}: {r['rate']:.2f} frames per second, "
                          f"(vornelle-silent {silent_rate:.2f}), {100 * r['cpu']:.1f}% of a processor, "
                          f"{r['silent']} of {r['windows']} windows silent "
                          f"(the song's rests: {rests} of {windows})", file=sys.stderr)
                    self.assertEqual(r["stderr"], b"")
                    self.assertEqual(r["status"], INTERRUPTED)
                    self.check_path(r["libraries"])
                    found = self.misses(fps, r, silent_rate, allowed)
                    if not found:
                        break
                self.assertEqual(found, [], f"the song's rests: {rests} of {windows} windows")


class PacingWithSoundServer(Pacing, PrivateServer):
    """Through libmikmod's PulseAudio driver: blocking writes of 23.2 ms."""

    CPU_MOST = 0.03

    def client_env(self):
        return self.server.client_env()

    def check_path(self, libraries):
        self.assertNotIn("libasound_module_pcm_pulse.so", libraries, "the sound went through ALSA")


class PacingWithPipeWire(PacingWithSoundServer):
    """The same through PipeWire's PulseAudio server."""

    SERVER = sound_check.PipeWireServer


class PacingThroughAlsa(Pacing, PrivateServer):
    """Through libmikmod's ALSA driver and ALSA's pulse plugin, the other
    drivers given nothing to reach: writes of one period that spin on the
    processor while the device is full."""

    CPU_MOST = 0.10

    def client_env(self):
        return self.server.alsa_client_env(os.path.join(self.scratch, "alsa-home"))

    def check_path(self, libraries):
        self.assertIn("libasound_module_pcm_pulse.so", libraries, "the sound did not go through ALSA")


class Restart:
    """A mixin for a PrivateServer class: the sound server is killed under
    vornelle and started again, while vornelle-silent runs beside it the same
    way. An outage at any moment, long or short (killed while the song plays
    and back DOWN seconds or a tenth of a second later; killed during the
    setup dialogue, during the 2 s settle of a new output, or in the first
    pumps, before the output was ever full, and back at once), is over within
    RETURN_MOST seconds of the server's return: the music is recorded from its
    sink by then. Once the server is back the frame rate keeps within 3% of
    vornelle-silent's, and no gap between frames passes 0.25 s, beyond what
    vornelle-silent shows of the machine's own delays (its longest gap past
    one frame period) and what opening the output holds the caller on this
    server (the longest of music_library_traps open-time's three opens,
    measured at the same time: PipeWire's take 0.15 to 0.4 s). While the server is gone for DOWN seconds,
    vornelle keeps its frame rate within 5% of vornelle-silent's and its
    music uses at most 3% of a processor (vornelle's processor time less
    vornelle-silent's). The start of vornelle's first frames is measured on
    the same server: no gap between frames longer than 0.25 s in the first
    3 s at 25 frames per second, beyond vornelle-silent's delays."""

    FPS = 25
    SETTLE = 3.0
    DOWN = 4.0
    SHORT_DOWN = 0.1
    RETURN_MOST = 3.5
    BACK = 5.0            # seconds recorded and timed after the server's return
    BACK_RATE = 0.03      # the frame rate after the return, against vornelle-silent's
    START_GAP = 0.25
    START_SECONDS = 3.0

    def run_dir(self, name):
        path = tempfile.mkdtemp(prefix=name, dir=self.scratch)
        sound_check.prepare_run_dir(path, SOURCE_DIR)
        return path

    def outage(self, moment, down):
        """Kills the server at moment ("dialogue": once vornelle asks its
        first question, whose answers come only after the server is back;
        else seconds after the first frame) and starts it again down seconds
        later, with vornelle-silent beside vornelle. Returns a dict: heard
        (seconds from the server's return to the first sound; None: none),
        back_ratio and gap (the frame rate against vornelle-silent's and the
        longest gap between frames, over BACK seconds after the return), each
        with what is allowed of it (heard_allowed, rate_allowed,
        gap_allowed), cpu and down_ratio (the music's processor time and the
        frame rate while the server is gone), results (exit status and
        standard error of both)."""
        env = self.server.client_env()
        dialogue = moment == "dialogue"
        opens = subprocess.run([TRAPS, "open-time"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               timeout=60, cwd=self.scratch)
        hold = max(float(line.split()[2]) for line in opens.stdout.decode().splitlines())
        with sound_check.IntroRun(VORNELLE, self.run_dir("music"), env, self.FPS, answer_later=dialogue) as music, \
                sound_check.IntroRun(SILENT, self.run_dir("silent"), env, self.FPS, answer_later=dialogue) as silent:
            readers = []
            try:
                if dialogue:
                    music.await_question()
                else:
                    for intro in (music, silent):
                        self.assertTrue(intro.frame_times(10, frame_limit=1), "no frame")
                    first = time.monotonic()
                    readers = [sound_check.FrameReader(music), sound_check.FrameReader(silent)]
                    time.sleep(max(0.0, moment - (time.monotonic() - first)))
                down_at = time.monotonic()
                self.server.crash()
                cpu_down = [sound_check.cpu_seconds(intro.process.pid) for intro in (music, silent)]
                time.sleep(down)
                cpu_up = [sound_check.cpu_seconds(intro.process.pid) for intro in (music, silent)]
                up = time.monotonic()
                self.server.restart()
                started = time.monotonic()
                if dialogue:
                    for intro in (music, silent):
                        intro.answer()
                    readers = [sound_check.FrameReader(music), sound_check.FrameReader(silent)]
                _, raw = sound_check.record_while(self.server, os.path.join(self.scratch, "after.raw"),
                                                  lambda: time.sleep(self.BACK))
                end = time.monotonic()
                # The recording ends about now; a fresh sink may deliver its
                # start late, so it is placed on the clock by its end.
                recorded_from = end - len(raw) / 4 / sound_check.RATE
            finally:
                for reader in readers:
                    reader.stop()
            results = [intro.interrupt() for intro in (music, silent)]
        music_frames, silent_frames = readers
        # The music's own cost: vornelle's processor time less that of
        # vornelle-silent drawing the same frames beside it (which a sanitizer
        # build or a busy machine makes dearer in both alike).
        music_cpu, silent_cpu = ((after - before) / (up - down_at) for before, after in zip(cpu_down, cpu_up))
        # The frames after the return (after the dialogue: from the later of
        # the two programs' first frames).
        back_from = started if not dialogue else max(r.times[0] for r in readers if r.times)
        silent_gap = silent_frames.longest_gap(back_from, end)
        peaks = sound_check.window_peaks(raw)
        heard = next((i for i, peak in enumerate(peaks) if peak > sound_check.SILENT_PEAK), None)
        r = {"heard": None if heard is None else recorded_from + heard * sound_check.WINDOW / sound_check.RATE - started,
             "back_ratio": music_frames.rate(back_from, end) / silent_frames.rate(back_from, end),
             "gap": music_frames.longest_gap(back_from, end),
             "gap_allowed": self.START_GAP + hold + max(0.0, silent_gap - 1 / self.FPS),
             "rate_allowed": self.BACK_RATE + hold / (end - back_from),
             "heard_allowed": self.RETURN_MOST,
             "cpu": music_cpu - silent_cpu, "music_cpu": music_cpu, "silent_cpu": silent_cpu,
             "down_ratio": (music_frames.rate(down_at, up) / silent_frames.rate(down_at, up)) if not dialogue else None,
             "results": results, "restart": started - up}
        print(f"{type(self).__name__}: server killed at {moment}, back after {down} s "
              f"({r['restart']:.1f} s to start): music {None if r['heard'] is None else round(r['heard'], 2)} s "
              f"after its return, frame rate {r['back_ratio']:.3f} of vornelle-silent's over the next "
              f"{end - back_from:.1f} s, longest gap {r['gap']:.2f} s (vornelle-silent {silent_gap:.2f} s, "
              f"an open of the output {hold:.2f} s)",
              file=sys.stderr)
        return r

    def check_return(self, r):
        self.assertEqual(r["results"][0], (INTERRUPTED, b""))
        self.assertEqual(r["results"][1][0], INTERRUPTED)
        self.assertIsNotNone(r["heard"], "no music from the restarted server")
        self.assertLessEqual(r["heard"], r["heard_allowed"])
        self.assertLess(abs(r["back_ratio"] - 1), r["rate_allowed"], "the frame rate once the server is back")
        self.assertLessEqual(r["gap"], r["gap_allowed"], "a gap between frames once the server is back")

    def test_the_music_comes_back_after_the_server_restarts(self):
        r = self.outage(self.SETTLE, self.DOWN)
        print(f"{type(self).__name__}: while the server is gone {100 * r['cpu']:.2f}% of a processor for the music "
              f"({100 * r['music_cpu']:.2f}% in all, vornelle-silent {100 * r['silent_cpu']:.2f}%), frame rate "
              f"{r['down_ratio']:.3f} of vornelle-silent's", file=sys.stderr)
        self.check_return(r)
        self.assertLessEqual(r["cpu"], 0.03)
        self.assertLess(abs(r["down_ratio"] - 1), 0.05, "the frame rate while the server is gone")

    def test_every_outage_is_over_soon_after_the_server_returns(self):
        # (when the server is killed, how long it stays away)
        cases = [("dialogue", self.SHORT_DOWN),          # during the setup dialogue
                 (0.2, self.SHORT_DOWN),                 # in the settle of the new output
                 (2.1, self.SHORT_DOWN),                 # in the first pumps, before the output was full
                 (self.SETTLE, self.SHORT_DOWN)]         # while the song plays
        for moment, down in cases:
            with self.subTest(moment=moment, down=down):
                self.check_return(self.outage(moment, down))

    def test_no_frozen_start(self):
        env = self.server.client_env()
        with sound_check.IntroRun(VORNELLE, self.run_dir("start"), env, self.FPS) as music, \
                sound_check.IntroRun(SILENT, self.run_dir("start-silent"), env, self.FPS) as silent:
            readers = [sound_check.FrameReader(music), sound_check.FrameReader(silent)]
            try:
                time.sleep(self.START_SECONDS + 1)
            finally:
                for reader in readers:
                    reader.stop()
            status, err = music.interrupt()
            silent.interrupt()
        gap, silent_gap = (r.longest_gap(r.times[0], r.times[0] + self.START_SECONDS) if r.times else float("inf")
                           for r in readers)
        allowed = self.START_GAP + max(0.0, silent_gap - 1 / self.FPS)
        print(f"{type(self).__name__}: longest gap between frames in the first {self.START_SECONDS:.0f} s: "
              f"{gap:.3f} s (vornelle-silent beside it: {silent_gap:.3f} s)", file=sys.stderr)
        self.assertEqual((status, err), (INTERRUPTED, b""))
        self.assertLessEqual(gap, allowed)


class RestartWithSoundServer(Restart, PrivateServer):
    """A private PulseAudio server, killed with SIGKILL."""


class RestartWithPipeWire(Restart, PrivateServer):
    """PipeWire; its PulseAudio server (pipewire-pulse) is killed with SIGKILL
    and started again, PipeWire itself runs on."""

    SERVER = sound_check.PipeWireServer


class Hitch:
    """A mixin for a PrivateServer class: the moments at which the music
    starts or comes back (sound_check.HITCH_CASES: the answers piped at once
    or typed after 4 s; the server killed while the song plays and back 0.1 s
    or 4 s later; killed while the output settles) cost the picture nothing.
    vornelle and vornelle-silent run side by side the same way at 25 and 50
    frames per second, and in every 1 s window from each one's first frame
    vornelle's frame rate is at least WINDOW_SHARE of vornelle-silent's; its
    longest gap between frames is at most twice vornelle-silent's plus
    GAP_MORE. A window may lose what the server held vornelle in its own
    opens of the output in that window, and its gap as much more: the
    output_call_timer library, preloaded into vornelle, times its calls into
    libpulse-simple inside MikMod_Init (sound_check.open_spans), on the clock
    of the frames' arrival times. An open after the first frame is allowed
    only after the server was killed. The music is heard by HEARD_MOST after
    the first frame (piped: the output's 2 s settle), or after the server's
    return.

    A case that misses is run once more; both runs' figures go to standard
    error."""

    RATES = (25, 50)
    WINDOW_SHARE = 0.97
    GAP_MORE = 0.05
    HEARD_MOST = {"piped": 2.5, "typed": 0.5, "killed, back 0.1 s": 3.5, "killed, back 4 s": 3.5,
                  "killed in the settle": 3.5}
    ATTEMPTS = 2

    @staticmethod
    def timer():
        """The output_call_timer library, built beside music_library_traps."""
        return os.path.join(os.path.dirname(TRAPS), "liboutput_call_timer.so")

    def misses(self, r):
        """What run r misses, in words; empty: nothing."""
        found = []
        windows = sound_check.frame_windows(r["music"], r["silent"])
        if len(windows) < 5:
            return [f"only {len(windows)} windows of frames"]
        first = windows[0][0]
        opens = sound_check.open_spans(r["calls"])
        if not opens or opens[0][0] > first:
            return ["no open of the output timed before the first frame (is output_call_timer preloaded?)"]
        for begin, _ in opens:
            if begin > first and (r["killed"] is None or begin < r["killed"]):
                found.append(f"an open of the output at {begin - first:.3f} s while the server was there")
        silent_gap = max(w[3] for w in windows)
        for start, ratio, gap, _ in windows:
            hold = sound_check.time_inside(opens, start, start + 1.0)
            allowed, gap_allowed = self.WINDOW_SHARE - hold, 2 * silent_gap + self.GAP_MORE + hold
            if ratio < allowed:
                found.append(f"{ratio:.3f} of vornelle-silent's frame rate in the window from "
                             f"{start - first:.0f} s (its opens held it {hold:.3f} s)")
            if gap > gap_allowed:
                found.append(f"a gap of {gap:.3f} s from {start - first:.0f} s "
                             f"(vornelle-silent's longest {silent_gap:.3f} s, opens {hold:.3f} s)")
        return found

    def test_every_second_of_frames_keeps_time(self):
        timer = self.timer()
        self.assertTrue(os.path.exists(timer), f"{timer} is not built")
        for case in sound_check.HITCH_CASES:
            for fps in self.RATES:
                with self.subTest(case=case, fps=fps):
                    for attempt in range(1, self.ATTEMPTS + 1):
                        r = sound_check.run_beside(self.server, VORNELLE, SILENT, self.scratch, SOURCE_DIR, fps, case,
                                                   timer=timer)
                        windows = sound_check.frame_windows(r["music"], r["silent"])
                        opens = sound_check.open_spans(r["calls"])
                        holds = [sound_check.time_inside(opens, w[0], w[0] + 1.0) for w in windows]
                        found = self.misses(r)
                        if r["heard"] is None or r["heard"] > self.HEARD_MOST[case]:
                            found.append(f"music heard after {r['heard']} s")
                        print(f"{type(self).__name__} {case}, {fps} fps, run {attempt}: windows "
                              + " ".join(f"{w[1]:.3f}" + (f" (opens {h:.3f} s)" if h > 0 else "")
                                         for w, h in zip(windows, holds))
                              + f"; longest gap {max((w[2] for w in windows), default=0):.3f} s "
                              f"(vornelle-silent {max((w[3] for w in windows), default=0):.3f} s); heard "
                              f"{r['heard'] if r['heard'] is None else round(r['heard'], 2)} s",
                              file=sys.stderr)
                        self.assertEqual(r["results"][0], (INTERRUPTED, b""))
                        self.assertEqual(r["results"][1][0], INTERRUPTED)
                        if not found:
                            break
                    self.assertEqual(found, [])


class HitchWithSoundServer(Hitch, PrivateServer):
    """A private PulseAudio server."""


class HitchWithPipeWire(Hitch, PrivateServer):
    """PipeWire; its PulseAudio server (pipewire-pulse) is the one killed."""

    SERVER = sound_check.PipeWireServer


def process_usage(pid):
    """(open descriptors, threads, resident memory in kB) of a running process."""
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return len(os.listdir(f"/proc/{pid}/fd")), int(fields["Threads"]), int(fields["VmRSS"].split()[0])


class StormWithSoundServer(PrivateServer):
    """A storm of restarts: the private PulseAudio server is killed again and
    again under vornelle (SIGKILL, back a tenth of a second later), after
    lifetimes that catch vornelle at every stage of its return (settling,
    filling the output, playing). Over the storm, vornelle's open
    descriptors and threads stay where they were and its resident memory
    grows by at most MEMORY_GROWTH_KB (in the plain build), measured at the
    same stage (the song playing LIFETIME_PLAYED seconds into a long
    lifetime) before and after; every lifetime of LIFETIME_PLAYED seconds or
    more has music."""

    FPS = 25
    # Seconds each server lives: the first and the last are where the
    # figures are taken; the order is fixed so that every run hits the same
    # stages.
    LIFETIMES = (5.0, 0.3, 1.5, 0.2, 2.5, 0.6, 5.0, 0.4, 3.0, 1.0, 0.2, 2.0, 5.0)
    LIFETIME_PLAYED = 5.0
    MEMORY_GROWTH_KB = 1024

    def test_a_storm_of_restarts_leaks_nothing_and_the_music_returns(self):
        env = self.server.client_env()
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR)
        usage = []
        lifetimes = []
        with sound_check.IntroRun(VORNELLE, run_dir, env, self.FPS) as music:
            self.assertTrue(music.frame_times(10, frame_limit=1), "no frame")
            reader = sound_check.FrameReader(music)
            try:
                time.sleep(2.5)
                for number, lifetime in enumerate(self.LIFETIMES):
                    self.server.crash()
                    time.sleep(0.1)
                    self.server.restart()
                    path = os.path.join(self.scratch, f"storm-{number}.raw")
                    recorder = self.server.record(path)
                    time.sleep(lifetime)
                    if lifetime >= self.LIFETIME_PLAYED and music.process.poll() is None:
                        usage.append(process_usage(music.process.pid))
                    sound_check.stop_process(recorder)
                    if music.process.poll() is not None:
                        break   # ended by itself: told below with its status and standard error
                    with open(path, "rb") as f:
                        lifetimes.append((lifetime, len(loud_windows(f.read()))))
                end = time.monotonic()
            finally:
                reader.stop()
            status, err = music.interrupt()
        print(f"{type(self).__name__}: {len(self.LIFETIMES)} restarts; descriptors, threads and resident kB in "
              f"the long lifetimes: {usage}; sounding 10 ms windows per lifetime: {lifetimes}", file=sys.stderr)
        self.assertEqual((status, err), (INTERRUPTED, b""))
        self.assertEqual(len(lifetimes), len(self.LIFETIMES))
        (fds, threads, memory), (last_fds, last_threads, last_memory) = usage[0], usage[-1]
        self.assertEqual(last_fds, fds)
        self.assertEqual(last_threads, threads)
        if not SANITIZED:   # the sanitizers hold freed memory back in a quarantine of their own
            self.assertLessEqual(last_memory - memory, self.MEMORY_GROWTH_KB)
        for lifetime, loud in lifetimes:
            if lifetime >= self.LIFETIME_PLAYED:
                self.assertGreater(loud, 50, f"no music in a lifetime of {lifetime} s")
        self.assertGreater(reader.rate(end - 2.0, end), 0, "the frames stopped")


def stop_orders(steps, run_dir, env):
    """Runs music_stop_orders with steps in run_dir; returns (exit status,
    standard output)."""
    run = subprocess.run([STOP_ORDERS] + steps, cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         env=dict(env, ASAN_OPTIONS="handle_segv=0:handle_abort=0"), timeout=60)
    return run.returncode, run.stdout


class LibraryTraps(PrivateServer):
    """The ways a program can take libmikmod's PulseAudio output back
    (music_library_traps): a reset with the song loaded crashes at the next
    pump, a reset while the server is gone aborts inside libpulse; the way
    vornelle takes, shutting the library down and initialising it again,
    survives a server that is gone and opens one that is back. Through
    libmikmod's ALSA driver and ALSA's pulse plugin that same way aborts
    inside libasound once the server is gone; vornelle does not take it
    there only because its pumps then write nothing, so that its count never
    shows the loss."""

    def run_way(self, way, server_gone, server_back=False, env=None):
        """Runs music_library_traps WAY; server_gone: the server is killed
        before the program goes on (and started again first with
        server_back); env: the client's environment (default: the server's
        own). Returns (exit status, standard output)."""
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR)
        # In a sanitizer build the crash is the library's, not the program's:
        # the signals end the process as they would elsewhere.
        env = dict(env or self.server.client_env(), ASAN_OPTIONS="handle_segv=0:handle_abort=0")
        process = subprocess.Popen([TRAPS, way], cwd=run_dir, env=env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(process.stdout.readline(), b"playing\n")
            if server_gone:
                self.server.crash()
                if server_back:
                    self.server.restart()
            out, _ = process.communicate(b"go\n", timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            if self.server.process is None:
                self.server.restart()
        return process.returncode, out

    def test_an_exit_without_an_initialisation_crashes(self):
        run = subprocess.run([TRAPS, "exit-without-init"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env=dict(self.server.client_env(), ASAN_OPTIONS="handle_segv=0:handle_abort=0"),
                             timeout=60)
        self.assertEqual(run.returncode, -signal.SIGSEGV)

    def test_the_service_stops_safely_in_any_order(self):
        run_dir = tempfile.mkdtemp(dir=self.scratch)
        sound_check.prepare_run_dir(run_dir, SOURCE_DIR)
        for steps in (["stop"], ["stop", "stop"], ["start", "stop", "stop"], ["start", "frames", "stop"],
                      ["stop", "start", "frames", "stop", "stop", "frames"]):
            with self.subTest(steps=steps):
                self.assertEqual(stop_orders(steps, run_dir, self.server.client_env()), (0, b"survived\n"))

    def test_a_reset_with_the_song_loaded_crashes(self):
        self.assertEqual(self.run_way("reset-with-song", server_gone=False)[0], -signal.SIGSEGV)

    def test_a_reset_while_the_server_is_gone_aborts(self):
        self.assertEqual(self.run_way("reset-without-song", server_gone=True)[0], -signal.SIGABRT)

    def test_shutting_down_and_initialising_again_survives_and_reopens(self):
        self.assertEqual(self.run_way("exit-and-init", server_gone=True),
                         (0, b"survived, output not opened\n"))
        self.assertEqual(self.run_way("exit-and-init", server_gone=True, server_back=True),
                         (0, b"survived, output opened\n"))

    def test_through_alsa_shutting_down_and_initialising_again_aborts(self):
        alsa = self.server.alsa_client_env(os.path.join(self.scratch, "alsa-home"))
        self.assertEqual(self.run_way("exit-and-init", server_gone=True, env=alsa)[0], -signal.SIGABRT)


class WithoutSound(unittest.TestCase):
    """No sound server and no ALSA device: PULSE_SERVER names a socket that
    does not exist, and ALSA reads an empty configuration."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vornelle-nosound-")
        runtime = os.path.join(self.scratch, "run")
        os.makedirs(runtime, mode=0o700)
        empty = os.path.join(self.scratch, "empty.conf")
        with open(os.path.join(self.scratch, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        open(empty, "w").close()
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=self.scratch,
                        PULSE_SERVER="unix:" + os.path.join(runtime, "no-server"),
                        PULSE_CLIENTCONFIG=os.path.join(self.scratch, "client.conf"),
                        ALSA_CONFIG_PATH=empty)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_dir(self, name):
        path = os.path.join(self.scratch, name)
        sound_check.prepare_run_dir(path, SOURCE_DIR)
        return path

    def test_the_service_stops_safely_after_a_failed_initialisation(self):
        # The library, which an exit after a failed initialisation brings down
        # here (an assertion in libasound), is never shut down unless it is up.
        for steps in (["start", "stop", "stop"], ["start", "frames", "stop"]):
            with self.subTest(steps=steps):
                self.assertEqual(stop_orders(steps, self.run_dir("-".join(steps)), self.env), (0, b"survived\n"))

    def test_the_reason_is_told_and_the_frames_flow(self):
        with sound_check.IntroRun(VORNELLE, self.run_dir("intro"), self.env, 25) as intro:
            times = intro.frame_times(2)
            status, err = intro.interrupt()
        self.assertRegex(err, rb"\ACould not initialize sound\nReason: [^\n]+\n\Z")
        self.assertEqual(status, INTERRUPTED, "SIGINT no longer ends the intro")
        self.assertGreaterEqual(len(times), 10)

    def test_it_runs_as_the_silent_intro_does_but_for_the_title_colour(self):
        # A typed rate of 2000000 gives an interval of 0: frames without pause.
        runs = []
        for binary in (VORNELLE, SILENT):
            with sound_check.IntroRun(binary, self.run_dir(os.path.basename(binary)), self.env, 2000000) as intro:
                frames = intro.frames(30, 10)
                status, _ = intro.interrupt()
                runs.append((intro.dialogue, frames, status))
        (dialogue, frames, status), (silent_dialogue, silent_frames, _) = runs
        self.assertTrue(dialogue.startswith(b"\x1b[36mVornelle Intro.\n"))
        self.assertEqual(dialogue.replace(b"\x1b[36m", b"\x1b[32m", 1), silent_dialogue)
        self.assertEqual(len(frames), 30 * FRAME_BYTES)
        self.assertEqual(frames, silent_frames)
        self.assertEqual(status, INTERRUPTED)


class Linkage(unittest.TestCase):
    """vornelle links libmikmod; vornelle-silent nothing beyond the C and C++
    runtime (and the sanitizers' runtimes in a sanitizer build)."""

    RUNTIME = re.compile(r"^(libc|libm|libstdc\+\+|libgcc_s|ld-linux[-\w.]*|libasan|libubsan)\.so[.\d]*$")

    @staticmethod
    def needed(binary):
        readelf = shutil.which("readelf")
        if readelf is None:
            raise sound_check.ToolMissing("readelf is not installed (Debian package binutils)")
        out = subprocess.run([readelf, "-d", binary], capture_output=True, text=True, check=True).stdout
        return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)

    def test_only_vornelle_links_libmikmod(self):
        self.assertTrue(any(name.startswith("libmikmod.so") for name in self.needed(VORNELLE)))
        silent = self.needed(SILENT)
        self.assertTrue(silent)
        self.assertEqual([name for name in silent if not self.RUNTIME.match(name)], [])


if __name__ == "__main__":
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    VORNELLE, SILENT, PLAIN_PUMP, TRAPS, STOP_ORDERS, SOURCE_DIR = (os.path.abspath(arg) for arg in sys.argv[1:7])
    # A group whose server cannot run here shows as skipped, not as passed.
    sound_check.harness.report(unittest.main(argv=[sys.argv[0]] + sys.argv[7:], verbosity=2, exit=False).result)
