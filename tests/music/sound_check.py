"""A private PulseAudio server with a null sink, and what tests and the
benchmark need around it: running vornelle against it with the setup answers
on a pipe, timing its frames and measuring the recorded sound.

Nothing here touches a user's own sound server: the server lives in its own
scratch directory (XDG_RUNTIME_DIR, HOME) and clients reach it through
PULSE_SERVER. A missing pulseaudio or parec raises ToolMissing: callers fail,
they do not skip (the Debian packages pulseaudio and pulseaudio-utils).
"""

import array
import os
import select
import shutil
import signal
import subprocess
import time

SINK = "vornelle_null"
RATE = 44100                  # sample frames per second of the recording
WINDOW = RATE // 100          # sample frames in one 10 ms window
SILENT_PEAK = 256             # a window whose largest |sample| is at most this is silent
FRAME_MARKER = b"Frames per second (fps) ?"   # the last prompt before the frames


class ToolMissing(RuntimeError):
    pass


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

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process = None


def prepare_run_dir(run_dir, source_dir, with_module=True, module=None):
    """Links the data files vornelle reads from its current directory."""
    os.makedirs(run_dir, exist_ok=True)
    data = os.path.join(source_dir, "data")
    if with_module:
        os.symlink(module or os.path.join(data, "zaruzeduro.xm"), os.path.join(run_dir, "zaruzeduro.xm"))
    logo = os.path.join(data, "wideHRF.txt")
    if os.path.exists(logo):
        os.symlink(logo, os.path.join(run_dir, "wideHRF.txt"))


class IntroRun:
    """vornelle running in cwd with the answers 80x25 and the typed rate fps;
    frame_times() collects the arrival times of the frames on standard output."""

    FRAME_BYTES = 80 * 25

    def __init__(self, binary, cwd, env, fps):
        self.process = subprocess.Popen(
            [binary], cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            # The process must end by SIGINT's default action, whatever the caller ignores.
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.process.stdin.write(f"1\n5\n{fps}\n".encode())
        self.process.stdin.flush()
        self.dialogue = b""
        self.frame_bytes = 0

    def frame_times(self, seconds, frame_limit=None):
        """Reads standard output for up to seconds (or until frame_limit frames)
        and returns the monotonic times at which each whole frame had arrived."""
        fd = self.process.stdout.fileno()
        end = time.monotonic() + seconds
        times = []
        while time.monotonic() < end and (frame_limit is None or len(times) < frame_limit):
            ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                continue
            chunk = os.read(fd, 1 << 16)
            now = time.monotonic()
            if not chunk:
                break
            if FRAME_MARKER not in self.dialogue:
                self.dialogue += chunk
                if FRAME_MARKER not in self.dialogue:
                    continue
                head, _, chunk = self.dialogue.partition(FRAME_MARKER)
                self.dialogue = head + FRAME_MARKER
            before = self.frame_bytes // self.FRAME_BYTES
            self.frame_bytes += len(chunk)
            times.extend([now] * (self.frame_bytes // self.FRAME_BYTES - before))
        return times

    def interrupt(self, timeout=5):
        """Sends SIGINT; returns (exit status, standard error). Kills on a hang."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, err = self.process.communicate()
            return None, err
        return self.process.returncode, err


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


def song_silence(raw):
    """(silent windows, windows) between the first and the last sounding 10 ms
    window of the recording; (0, 0) when nothing sounds at all."""
    loud = [peak > SILENT_PEAK for peak in window_peaks(raw)]
    if True not in loud:
        return 0, 0
    first = loud.index(True)
    last = len(loud) - 1 - loud[::-1].index(True)
    inside = loud[first:last + 1]
    return inside.count(False), len(inside)
