# SPDX-License-Identifier: MIT
"""A private PulseAudio server with a null sink, and what tests and the
benchmark need around it: running vornelle against it with the setup answers
on a pipe, timing its frames and measuring the recorded sound.

Nothing here touches a user's own sound server: the server lives in its own
scratch directory (XDG_RUNTIME_DIR, HOME) and clients reach it through
PULSE_SERVER. The same server can be PipeWire's (pipewire, wireplumber and
pipewire-pulse on a session bus of their own, PipeWireServer) instead of
PulseAudio's (PulseServer). A missing pulseaudio, PipeWire program or parec
raises ToolMissing: callers fail, they do not skip (the Debian packages
pulseaudio, pulseaudio-utils, pipewire, pipewire-pulse, wireplumber, dbus).
"""

import array
import bisect
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time

import harness

SINK = "vornelle_null"
RATE = 44100                  # sample frames per second of the recording
WINDOW = RATE // 100          # sample frames in one 10 ms window
SILENT_PEAK = 256             # a window whose largest |sample| is at most this is silent


class ToolMissing(RuntimeError):
    pass


class ServerCannotStart(RuntimeError):
    """A sound server that is installed ended by itself while it started (a
    machine that cannot run it: no shared memory, say); the message holds
    its log."""


def need_tool(name):
    path = shutil.which(name)
    if path is None:
        raise ToolMissing(f"{name} is not installed (Debian packages pulseaudio, pulseaudio-utils)")
    return path


def stop_process(process, timeout=5):
    """Ends a child that may already be gone: SIGTERM, then SIGKILL."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PulseServer:
    """pulseaudio with one null sink, started in root (a scratch directory)."""

    def __init__(self, root):
        self.root = root
        self.runtime = os.path.join(root, "pulse-run")
        self.home = os.path.join(root, "pulse-home")
        self.socket = os.path.join(self.runtime, "native")
        self.log_path = os.path.join(root, "pulseaudio.log")
        self.process = None

    def client_env(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home, PULSE_SERVER="unix:" + self.socket)
        return env

    def start(self, timeout=15):
        pulseaudio = need_tool("pulseaudio")
        pactl = need_tool("pactl")
        need_tool("parec")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)
        env = self.client_env()
        env.pop("PULSE_SERVER")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        with open(self.log_path, "wb") as log:
            # Root gets a warning, not a refusal; -n: no default.pa, only these modules.
            self.process = subprocess.Popen(
                [pulseaudio, "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "-n", "--log-target=stderr",
                 f"--load=module-null-sink sink_name={SINK} rate={RATE} channels=2",
                 f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            if os.path.exists(self.socket) and subprocess.run(
                    [pactl, "info"], env=self.client_env(), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=5).returncode == 0:
                return
            time.sleep(0.05)
        self.stop()
        with open(self.log_path, errors="replace") as log:
            raise RuntimeError("pulseaudio did not come up:\n" + log.read())

    def record(self, path):
        """Starts parec on the sink's monitor, raw s16le stereo at RATE, into path."""
        out = open(path, "wb")
        try:
            return subprocess.Popen(
                [need_tool("parec"), "-d", SINK + ".monitor", "--raw", "--format=s16le",
                 f"--rate={RATE}", "--channels=2", "--latency-msec=20"],
                env=self.client_env(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        finally:
            out.close()

    def alsa_client_env(self, home, base=None):
        """The environment of a client that reaches this server only through
        ALSA: home (created here) holds an .asoundrc whose default pcm and ctl
        are the pulse plugin's (Debian package libasound2-plugins) on this
        server's socket, PULSE_SERVER names a socket that does not exist, and
        SDL and OpenAL Soft are given a driver name that names none, so that
        libmikmod's own ALSA driver is the first output that works."""
        os.makedirs(home, exist_ok=True)
        server = "unix:" + self.socket
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(f'pcm.!default {{ type pulse; server "{server}" }}\n'
                    f'ctl.!default {{ type pulse; server "{server}" }}\n')
        env = self.client_env(base)
        env.update(HOME=home, PULSE_SERVER="unix:" + os.path.join(home, "no-server"),
                   SDL_AUDIODRIVER="none", ALSOFT_DRIVERS="none")
        return env

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process = None

    def crash(self):
        """Kills the server at once (SIGKILL), as a crash or an update would."""
        self.process.kill()
        self.process.wait()
        self.process = None

    def restart(self):
        """Starts the server again after crash(), with its null sink."""
        self.start()


class PipeWireServer(PulseServer):
    """PipeWire with its PulseAudio server (pipewire-pulse) and its session
    manager (wireplumber), headless, on a session bus of its own, with the
    same null sink; clients reach it as they reach PulseServer."""

    def __init__(self, root):
        super().__init__(root)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self.log_path = os.path.join(root, "pipewire.log")
        self.bus = None           # the session bus: dbus-daemon's process
        self.bus_address = None
        self.daemons = {}         # program name: process

    def server_env(self):
        env = self.client_env()
        env.pop("PULSE_SERVER")
        env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address, PIPEWIRE_RUNTIME_DIR=self.runtime)
        return env

    def _daemon(self, name):
        log = open(self.log_path, "ab")
        try:
            self.daemons[name] = subprocess.Popen(
                [need_tool(name)], env=self.server_env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        finally:
            log.close()

    def _await(self, check, timeout, what):
        deadline = time.monotonic() + timeout
        ended = None
        while time.monotonic() < deadline and ended is None:
            if check():
                return
            ended = next((name for name, process in self.daemons.items() if process.poll() is not None), None)
            time.sleep(0.05)
        self.stop()
        with open(self.log_path, errors="replace") as log:
            if ended is not None:
                raise ServerCannotStart(f"{ended} ended while {what} came up:\n" + log.read()[-3000:])
            raise RuntimeError(f"{what} did not come up:\n" + log.read())

    def _pactl(self, *args):
        return subprocess.run([need_tool("pactl"), *args], env=self.client_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10)

    def _start_pulse(self, timeout):
        self._daemon("pipewire-pulse")
        self._await(lambda: os.path.exists(self.socket) and self._pactl("info").returncode == 0, timeout,
                    "pipewire-pulse")
        self._pactl("load-module", "module-null-sink", f"sink_name={SINK}", f"rate={RATE}", "channels=2")
        self._pactl("set-default-sink", SINK)
        self._await(lambda: SINK.encode() in self._pactl("list", "short", "sinks").stdout, timeout,
                    "the null sink")

    def start(self, timeout=15):
        for name in ("pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon"):
            need_tool(name)
        need_tool("parec")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)
        self.bus = subprocess.Popen(
            [need_tool("dbus-daemon"), "--session", "--nofork", "--print-address=1",
             f"--address=unix:path={os.path.join(self.runtime, 'bus')}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.bus_address = self.bus.stdout.readline().decode().strip()
        self._daemon("pipewire")
        self._await(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), timeout, "pipewire")
        self._daemon("wireplumber")
        self._start_pulse(timeout)

    def stop(self):
        for name in ("pipewire-pulse", "wireplumber", "pipewire"):
            process = self.daemons.pop(name, None)
            if process is not None:
                stop_process(process)
        if self.bus is not None:
            stop_process(self.bus)
            self.bus.stdout.close()
            self.bus = None

    @property
    def process(self):
        return self.daemons.get("pipewire-pulse")

    @process.setter
    def process(self, value):
        pass

    def crash(self):
        """Kills the PulseAudio server (pipewire-pulse) at once; PipeWire
        itself stays, as when a desktop restarts only that part."""
        process = self.daemons.pop("pipewire-pulse")
        process.kill()
        process.wait()

    def restart(self, timeout=15):
        self._start_pulse(timeout)


SERVERS = {"pulseaudio": PulseServer, "pipewire": PipeWireServer}


def steady_xm(rows):
    """A valid XM module that sounds without a break: four channels play a
    looped square wave, struck afresh every 4 rows, for rows rows of 0.12 s
    (speed 6, 125 BPM), then the song ends. Every field is written here."""
    channels = 4
    header = (b"Extended Module: " + b"vornelle steady".ljust(20, b"\0") + b"\x1a"
              + b"vornelle tests".ljust(20, b"\0") + struct.pack("<H", 0x0104))
    # header size, song length, restart, channels, patterns, instruments,
    # flags (linear frequencies), speed, BPM; then the order table
    header += struct.pack("<IHHHHHHHH", 276, 1, 0, channels, 1, 1, 1, 6, 125) + bytes(256)
    notes = bytearray()
    for row in range(rows):
        for channel in range(channels):
            if row % 4 == 0:
                # note (C-4 and up), instrument 1, volume column "set 48", no effect
                notes += bytes([49 + 4 * channel + row // 4 % 4 * 2, 1, 0x10 + 48, 0, 0])
            else:
                notes += b"\x80"   # packed empty slot
    pattern = struct.pack("<IBHH", 9, 0, rows, len(notes)) + bytes(notes)
    length = 64
    sample = [100 if i < length // 2 else -100 for i in range(length)]
    deltas = bytes((value - previous) & 0xFF for previous, value in zip([0] + sample, sample))
    instrument = (struct.pack("<I", 263) + b"square".ljust(22, b"\0") + b"\0" + struct.pack("<H", 1)
                  + struct.pack("<I", 40) + bytes(96 + 48 + 48 + 14) + struct.pack("<H", 0) + bytes(22))
    # length, loop start, loop length, volume, finetune, forward loop, panning, relative note
    sample_header = struct.pack("<IIIBbBBbB", length, 0, length, 64, 0, 1, 128, 0, 0) + b"square".ljust(22, b"\0")
    return header + pattern + instrument + sample_header + deltas


def prepare_run_dir(run_dir, source_dir, module=b"data"):
    """Gives run_dir the data files vornelle reads from its current directory:
    a link to data/wideHRF.txt when there is one, and zaruzeduro.xm: a link to
    data/zaruzeduro.xm for module b"data", these bytes for other bytes, none
    for None."""
    os.makedirs(run_dir, exist_ok=True)
    data = os.path.join(source_dir, "data")
    target = os.path.join(run_dir, "zaruzeduro.xm")
    if module == b"data":
        os.symlink(os.path.join(data, "zaruzeduro.xm"), target)
    elif module is not None:
        with open(target, "wb") as f:
            f.write(module)
    logo = os.path.join(data, "wideHRF.txt")
    if os.path.exists(logo):
        os.symlink(logo, os.path.join(run_dir, "wideHRF.txt"))


class IntroRun:
    """vornelle (or vornelle-silent) running in cwd with the answers 80x25 and
    the typed rate fps, through harness.Run; frame_times() collects the
    arrival times of the frames on standard output, frames() their bytes. As
    a context manager it kills a process that is still running when the block
    is left."""

    FRAME_BYTES = 80 * 25

    def __init__(self, binary, cwd, env, fps, answer_later=False):
        """answer_later: the answers wait for answer(), so that the run can
        be held in its dialogue."""
        self.answers = harness.preset_answers(b"1", fps)
        self.run = harness.Run(binary, cwd, "open pipe" if answer_later else self.answers, env=env)
        self.process = self.run.proc

    def await_question(self):
        """Reads until the first menu asks (the program has started its music
        by then)."""
        self.run.read_until(lambda: b"?" in self.run.out, "the first question")

    def answer(self):
        """Gives the answers held back by answer_later."""
        self.process.stdin.write(self.answers)
        self.process.stdin.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.run.close()
        return False

    @property
    def dialogue(self):
        """What the program wrote before its frames: the banner and the dialogue."""
        end = self.run.dialogue_end()
        return bytes(self.run.out[:end]) if end >= 0 else bytes(self.run.out)

    @property
    def frame_bytes(self):
        """Bytes of the whole frames read so far."""
        return self.run.frame_count(self.FRAME_BYTES) * self.FRAME_BYTES

    def frame_times(self, seconds, frame_limit=None):
        """Reads standard output for up to seconds (or until frame_limit frames)
        and returns the monotonic times at which each whole frame had arrived."""
        return self.run.frame_times(self.FRAME_BYTES, seconds, frame_limit)

    def frames(self, count, seconds):
        """The bytes of the next count frames, read for up to seconds."""
        first = self.run.frame_count(self.FRAME_BYTES)
        self.run.frame_times(self.FRAME_BYTES, seconds, count)
        return b"".join(self.run.frames(self.FRAME_BYTES)[first:first + count])

    def interrupt(self, timeout=5):
        """Sends SIGINT; returns (exit status, standard error). Kills on a hang."""
        try:
            status = self.run.interrupt(timeout) if self.process.poll() is None else self.run.finish(timeout)
        except AssertionError:
            self.run.close()
            status = None
        return status, bytes(self.run.err)


class FrameReader:
    """Reads the frames of an IntroRun on a thread of its own, so that two
    programs can be read at once; times holds the arrival time of every
    frame."""

    def __init__(self, intro):
        self.intro = intro
        self.times = []
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while self.running:
            times = self.intro.frame_times(0.2)
            if not times and self.intro.process.poll() is not None:
                break   # the program ended: nothing more will come
            self.times += times

    def stop(self):
        self.running = False
        self.thread.join()

    def rate(self, start, end):
        """Frames per second that arrived between the monotonic times start and end."""
        return sum(1 for t in self.times if start <= t < end) / (end - start)

    def longest_gap(self, start, end):
        inside = [t for t in self.times if start <= t < end]
        return max((b - a for a, b in zip(inside, inside[1:])), default=float("inf"))


def pactl(server, *args):
    """pactl's standard output for args, run against server."""
    return subprocess.run([need_tool("pactl"), *args], env=server.client_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=20, text=True).stdout


def sink_input(server):
    """The number of the first sink input (a playing stream) on server; None
    without one. A program that opens its output afresh gets a new one."""
    lines = pactl(server, "list", "short", "sink-inputs").split()
    return int(lines[0]) if lines else None


def cpu_seconds(pid):
    """Processor time the process has used so far, in seconds, over all its
    threads (the sound libraries run threads of their own): the first field of
    each /proc/PID/task/TID/schedstat (nanoseconds), else, where those are
    missing or not kept (all 0), user and system time from /proc/PID/stat
    (clock ticks). A thread that ends between the listing and its reading
    makes the listing be taken again, so that one process is never measured
    from both sources in turn."""
    for _ in range(5):
        try:
            total = 0
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
        except FileNotFoundError:
            continue
        except (OSError, ValueError, IndexError):
            break
        if total > 0:
            return total / 1e9
        break
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def mapped_libraries(pid):
    """The file names of the shared libraries the process has mapped."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def window_peaks(raw):
    """Largest |sample| of each 10 ms window of raw s16le stereo sound."""
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 4 * 4])
    step = WINDOW * 2
    peaks = []
    for start in range(0, len(samples) - step + 1, step):
        window = samples[start:start + step]
        peaks.append(max(max(window), -min(window)))
    return peaks


def song_silence(raw, settle=0.0):
    """(silent windows, windows) from settle seconds after the first sounding
    10 ms window of the recording to the last sounding one; (0, 0) when
    nothing sounds at all."""
    loud = [peak > SILENT_PEAK for peak in window_peaks(raw)]
    if True not in loud:
        return 0, 0
    first = loud.index(True) + round(settle * RATE / WINDOW)
    last = len(loud) - 1 - loud[::-1].index(True)
    inside = loud[first:last + 1]
    return inside.count(False), len(inside)


def record_while(server, path, run):
    """Records the sink into path while run() runs (with a moment before and
    after, so that the recording holds all the sound); returns (what run
    returned, the recording)."""
    recorder = server.record(path)
    try:
        time.sleep(0.2)
        result = run()
        time.sleep(0.2)
    finally:
        stop_process(recorder)
    with open(path, "rb") as f:
        return result, f.read()


def steady_run(server, binary, run_dir, env, fps, settle, seconds, sound_settle=None):
    """Runs vornelle in run_dir (prepared) with env and the typed rate fps
    while recording the sink. From settle seconds after the first frame, for
    seconds, it counts the frames and the processor time the process uses
    (all its threads). Returns a dict: rate (frames per second), cpu (share of
    one processor), libraries (mapped_libraries at the end), silent and
    windows (song_silence after sound_settle, settle unless given), status
    and stderr of the run ended by SIGINT."""
    def run():
        with IntroRun(binary, run_dir, env, fps) as intro:
            if not intro.frame_times(10, frame_limit=1):
                status, err = intro.interrupt()
                raise RuntimeError(f"no frame from {binary}: status {status}, stderr {err!r}")
            intro.frame_times(settle)
            cpu_start, frames_start, start = cpu_seconds(intro.process.pid), intro.frame_bytes, time.monotonic()
            intro.frame_times(seconds)
            cpu_end, frames_end, end = cpu_seconds(intro.process.pid), intro.frame_bytes, time.monotonic()
            libraries = mapped_libraries(intro.process.pid)
            status, err = intro.interrupt()
        return {"rate": (frames_end - frames_start) / IntroRun.FRAME_BYTES / (end - start),
                "cpu": (cpu_end - cpu_start) / (end - start), "libraries": libraries,
                "status": status, "stderr": err}

    result, raw = record_while(server, os.path.join(run_dir, "sound.raw"), run)
    result["silent"], result["windows"] = song_silence(raw, settle if sound_settle is None else sound_settle)
    return result


def reference_silence(server, binary, run_dir, env, settle, seconds):
    """(silent windows, windows) of the song's own rests: the plain pumping
    program (music_plain_pump) plays the module in run_dir for settle +
    seconds while the sink is recorded; measured as steady_run measures."""

    def run():
        process = subprocess.Popen([binary], cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            time.sleep(settle + seconds)
            if process.poll() is not None:
                raise RuntimeError(f"{binary} ended: {process.stderr.read()!r}")
        finally:
            stop_process(process)
            process.stderr.close()

    _, raw = record_while(server, os.path.join(run_dir, "reference.raw"), run)
    return song_silence(raw, settle)


def frames_elapsed(times, moment):
    """How many frame periods of the arrival times times have passed at
    moment: the index of the last frame before it plus the share of the
    period to the next one that has passed, so that a count over a window
    does not jump by a whole frame with the phase of the frames."""
    i = bisect.bisect_right(times, moment)
    if i == 0:
        return 0.0
    if i >= len(times):
        return float(len(times) - 1)
    before, after = times[i - 1], times[i]
    return i - 1 + (moment - before) / (after - before)


def frame_windows(music_times, silent_times, seconds=1.0):
    """The frame rates of two programs over consecutive windows of seconds,
    each from its own first frame to the end of the shorter run: a list of
    (start, music rate against silent rate, longest gap between frames that
    begins in the window for music and for silent), start on the music's
    clock."""
    windows = []
    if len(music_times) < 2 or len(silent_times) < 2:
        return windows
    k = 0
    while music_times[0] + (k + 1) * seconds <= music_times[-1] and silent_times[0] + (k + 1) * seconds <= silent_times[-1]:
        rates, gaps = [], []
        for times in (music_times, silent_times):
            start = times[0] + k * seconds
            rates.append(frames_elapsed(times, start + seconds) - frames_elapsed(times, start))
            inside = [i for i, t in enumerate(times[:-1]) if start <= t < start + seconds]
            gaps.append(max((times[i + 1] - times[i] for i in inside), default=seconds))
        windows.append((music_times[0] + k * seconds, rates[0] / rates[1] if rates[1] > 0 else float("inf"),
                        gaps[0], gaps[1]))
        k += 1
    return windows


# The moments at which the music starts or comes back, as run_beside runs them:
# case name: (answers typed after this many seconds, the server killed this many
# seconds after the first frame, back this many seconds later); None: not done.
HITCH_CASES = {
    "piped": (None, None, None),          # the answers piped at once
    "typed": (4.0, None, None),           # the answers typed after 4 s
    "killed, back 0.1 s": (None, 3.0, 0.1),   # killed while the song plays
    "killed, back 4 s": (None, 3.0, 4.0),
    "killed in the settle": (None, 0.2, 0.1),  # killed while the output settles
}


def read_calls(path):
    """The calls that output_call_timer logged into path: a list of (start,
    took, name), start on the monotonic clock (time.monotonic's) and took in
    seconds, in the order they ended; empty when there is no log."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    calls = []
    for line in lines:
        start, took, name = line.split()
        calls.append((float(start), float(took), name))
    return calls


def open_spans(calls):
    """The spans (start, end), in order, of the calls into libpulse-simple
    that the opens of the output made, from read_calls' calls: pa_simple_new
    and pa_simple_free inside a MikMod_Init (libmikmod's probe of its
    PulseAudio output, then the output itself). Their length is how long
    the server held the caller in its opens."""
    opens = [(start, start + took) for start, took, name in calls if name == "MikMod_Init"]
    return sorted((start, start + took) for start, took, name in calls
                  if name in ("pa_simple_new", "pa_simple_free")
                  and any(begin <= start and start + took <= end for begin, end in opens))


def time_inside(spans, start, end):
    """How much of the spans (start, end; not overlapping) lies between the
    monotonic times start and end."""
    return sum(max(0.0, min(end, finish) - max(start, begin)) for begin, finish in spans)


def run_beside(server, music_binary, silent_binary, scratch, source_dir, fps, case, seconds=6.0, timer=None):
    """Runs music_binary and silent_binary side by side against server the
    same way (80x25, the typed rate fps, the answers and the server's outage
    of HITCH_CASES[case]) while the sink is recorded, until seconds after the
    first frame, or after the server's return where it is killed. Returns a
    dict: music and silent (the frames' arrival times), killed and returned
    (the monotonic times of the server's kill and return; None), heard
    (seconds from the first frame, or from the return, to the first sound
    recorded; None: none), results (exit status and standard error of both
    after SIGINT), calls (with timer, the output_call_timer library
    preloaded into music_binary: the calls it timed there, as read_calls
    gives them; else None)."""
    typed_after, killed_at, down = HITCH_CASES[case]
    env = server.client_env()
    dirs = []
    for name in ("music", "silent"):
        path = tempfile.mkdtemp(prefix=name, dir=scratch)
        prepare_run_dir(path, source_dir)
        dirs.append(path)
    music_env = dict(env)
    calls_log = None
    if timer is not None:
        calls_log = os.path.join(dirs[0], "calls.log")
        music_env.update(LD_PRELOAD=timer, VORNELLE_CALL_TIMER_LOG=calls_log)
    later = typed_after is not None
    begin = time.monotonic()
    recorder = server.record(os.path.join(scratch, "beside.raw"))
    killed = returned = None
    try:
        time.sleep(0.2)
        with IntroRun(music_binary, dirs[0], music_env, fps, answer_later=later) as music, \
                IntroRun(silent_binary, dirs[1], env, fps, answer_later=later) as silent:
            readers = []
            try:
                if later:
                    music.await_question()
                    time.sleep(max(0.0, typed_after - (time.monotonic() - begin)))
                    for intro in (music, silent):
                        intro.answer()
                readers = [FrameReader(music), FrameReader(silent)]
                deadline = time.monotonic() + 10
                while not readers[0].times and time.monotonic() < deadline:
                    time.sleep(0.01)
                first = readers[0].times[0] if readers[0].times else time.monotonic()
                if killed_at is not None:
                    time.sleep(max(0.0, first + killed_at - time.monotonic()))
                    killed = time.monotonic()
                    server.crash()
                    stop_process(recorder)
                    time.sleep(down)
                    server.restart()
                    returned = time.monotonic()
                    recorder = server.record(os.path.join(scratch, "beside.raw"))
                    time.sleep(seconds)
                else:
                    time.sleep(max(0.0, first + seconds - time.monotonic()))
            finally:
                for reader in readers:
                    reader.stop()
            results = [intro.interrupt() for intro in (music, silent)]
    finally:
        stopped = time.monotonic()
        stop_process(recorder)
    with open(os.path.join(scratch, "beside.raw"), "rb") as f:
        raw = f.read()
    peaks = window_peaks(raw)
    heard = next((i for i, peak in enumerate(peaks) if peak > SILENT_PEAK), None)
    origin = returned if returned is not None else readers[0].times[0] if readers[0].times else begin
    if heard is not None:
        # The recording ends now; a fresh sink may deliver its start late, so
        # it is placed on the clock by its end.
        heard = stopped - len(raw) / 4 / RATE + heard * WINDOW / RATE - origin
    return {"music": readers[0].times, "silent": readers[1].times, "killed": killed, "returned": returned,
            "heard": heard, "results": results, "calls": read_calls(calls_log) if calls_log is not None else None}
