# SPDX-License-Identifier: MIT
"""Shared pieces of the hostile-input tests: running the real programs with
bounded reads and deadlines, a private sound server, and the frames that a
run should show.

Every test script takes the same command line:

  SCRIPT --silent PATH [--music PATH] --source DIR [--sanitized]

--music is left out when vornelle is not built; --sanitized says that the
programs carry AddressSanitizer, which turns an allocation failure into a
report of its own. The scripts print unittest's report and end with a line
"N passed, N failed"; the exit status is non-zero on any failure.
"""

import argparse
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

SILENT = None
MUSIC = None
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
SANITIZED = False

RUN_DEADLINE_S = 60      # longest any one run may take; reached only by a program that hangs
EXIT_TIMEOUT_S = 10      # for a process to end after SIGINT or after its input ended
OUTPUT_CAP = 64 << 20    # a run that writes more than this before its goal has gone wrong

# --- the dialogue as the programs write it ----------------------------------

SCREEN_MENU = (b"\nSelect your screen:\n[1] 80x25 Linux, MS-DOS\n[2] 80x50 little font\n"
               b"[3] 80x24 xterm, rxvt\n[4] 40x24 low res\n[5] other resolution\n?")
FPS_MENU = b"Select frames per second:\n[1] 10 fps\n[2] 20 fps\n[3] 25 fps\n[4] 50 fps\n[5] other fps\n?"
WIDTH_PROMPT = b"Width (columns) ?"
HEIGHT_PROMPT = b"Height (lines) ?"
FPS_PROMPT = b"Frames per second (fps) ?"
CTRL_C_LINE = b"\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n"
INPUT_ENDED = b"Standard input ended before the setup was complete.\n"
INPUT_UNREADABLE = b"Cannot read standard input: %s\n"   # % the reason

# A typed frame rate above one million: frame interval 0, frames without pause.
NO_PAUSE = 2000000


SOUND = None   # the private sound server while a test module runs, when vornelle is tested


def start_sound():
    """Reads the arguments and, when vornelle is tested, starts the sound server: a setUpModule."""
    global SOUND
    parse_args()
    if MUSIC:
        SOUND = SoundServer().__enter__()


def stop_sound():
    """Stops the sound server that start_sound started: a tearDownModule."""
    global SOUND
    if SOUND:
        SOUND.__exit__()
        SOUND = None


def answers(width, height, rate=NO_PAUSE):
    """Dialogue answers for a typed size and a typed frame rate."""
    return b"5\n%d\n%d\n5\n%d\n" % (width, height, rate)


def parse_args():
    global SILENT, MUSIC, SOURCE_DIR, SANITIZED
    parser = argparse.ArgumentParser()
    parser.add_argument("--silent", required=True)
    parser.add_argument("--music")
    parser.add_argument("--source", default=SOURCE_DIR)
    parser.add_argument("--sanitized", action="store_true")
    args, rest = parser.parse_known_args()
    SILENT = os.path.abspath(args.silent)
    MUSIC = os.path.abspath(args.music) if args.music else None
    SOURCE_DIR = os.path.abspath(args.source)
    SANITIZED = args.sanitized
    return [sys.argv[0]] + rest


def programs():
    """(name, path) of every program built."""
    found = [("vornelle-silent", SILENT)]
    if MUSIC:
        found.append(("vornelle", MUSIC))
    return found


# --- running a program --------------------------------------------------------

def _child_setup(close_stdin, close_stdout, ignore_sigpipe, address_space, nonblocking_stdout,
                 nonblocking_stdin):
    """Runs in the child between fork and exec."""
    def setup():
        # A test runner may have left SIGINT ignored; the programs end by its
        # default action.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignore_sigpipe else signal.SIG_DFL)
        if address_space is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        if close_stdin:
            os.close(0)
        if close_stdout:
            os.close(1)
        if nonblocking_stdout:
            os.set_blocking(1, False)
        if nonblocking_stdin:
            os.set_blocking(0, False)
    return setup


class Run:
    """One run of a program with `cwd` as its working directory.

    stdin: bytes (written, then the pipe is closed), "open pipe" (kept
    open: the test writes to self.proc.stdin), "nonblocking pipe" (the
    same, the program's end non-blocking), "closed" (descriptor 0 closed),
    or a path to open. stdout: "pipe" (read here), "nonblocking pipe" (read
    here; the program's end is non-blocking), "closed", a path to open for
    writing, or the pair (read end, write end) of a pipe made by the caller
    (read here; both ends are taken over). stderr is always collected.
    Every read is bounded by RUN_DEADLINE_S from the start."""

    def __init__(self, binary, cwd, stdin=b"", stdout="pipe", env=None, ignore_sigpipe=False,
                 address_space=None, prefix=()):
        self.out = bytearray()
        self.err = bytearray()
        self.files = []
        piped_stdin = isinstance(stdin, bytes) or stdin in ("open pipe", "nonblocking pipe")
        stdin_arg = subprocess.PIPE if piped_stdin else subprocess.DEVNULL
        if isinstance(stdin, str) and not piped_stdin and stdin != "closed":
            stdin_arg = self._open(stdin, os.O_RDONLY)
        stdout_arg = subprocess.PIPE
        nonblocking = stdout == "nonblocking pipe"
        stdout_read = None
        if isinstance(stdout, tuple):
            stdout_read, stdout_arg = stdout
            self.files.append(stdout_arg)
        elif stdout == "closed":
            stdout_arg = subprocess.DEVNULL
        elif stdout not in ("pipe", "nonblocking pipe"):
            stdout_arg = self._open(stdout, os.O_WRONLY)
        self.proc = subprocess.Popen(
            list(prefix) + [binary], cwd=cwd, env=env, stdin=stdin_arg, stdout=stdout_arg,
            stderr=subprocess.PIPE,
            preexec_fn=_child_setup(stdin == "closed", stdout == "closed", ignore_sigpipe, address_space,
                                    nonblocking, stdin == "nonblocking pipe"))
        for fd in self.files:
            os.close(fd)
        self.deadline = time.monotonic() + RUN_DEADLINE_S
        if isinstance(stdin, bytes):
            try:
                self.proc.stdin.write(stdin)
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
        self._open_streams = {self.proc.stderr.fileno(): self.err}
        self.stdout_fd = self.proc.stdout.fileno() if self.proc.stdout is not None else stdout_read
        self.stdout_file = os.fdopen(stdout_read, "rb", buffering=0) if stdout_read is not None else None
        if self.stdout_fd is not None:
            self._open_streams[self.stdout_fd] = self.out

    def _open(self, path, flags):
        fd = os.open(path, flags)
        self.files.append(fd)
        return fd

    def _pump(self, wait):
        if not self._open_streams:
            time.sleep(min(wait, 0.05))
            return
        ready, _, _ = select.select(list(self._open_streams), [], [], wait)
        for fd in ready:
            chunk = os.read(fd, 1 << 20)
            if chunk:
                self._open_streams[fd].extend(chunk)
            else:
                del self._open_streams[fd]

    def read_until(self, done, what):
        """Reads until done() holds; fails on the deadline, on too much output,
        or when standard output ends first."""
        while not done():
            if time.monotonic() > self.deadline:
                raise AssertionError(f"gave up waiting for {what}: {len(self.out)} bytes of output, "
                                     f"stderr {bytes(self.err[:500])!r}")
            if len(self.out) > OUTPUT_CAP:
                raise AssertionError(f"too much output before {what}")
            if self.stdout_fd is not None and self.stdout_fd not in self._open_streams:
                status = self.proc.wait(timeout=EXIT_TIMEOUT_S)
                raise AssertionError(f"output ended (status {status}) before {what}; "
                                     f"stderr {bytes(self.err[:500])!r}")
            self._pump(0.2)

    def dialogue_end(self):
        """Where the frames begin: after the frame-rate prompt that no
        complaint follows; -1 before that prompt has come."""
        start = self.out.find(FPS_PROMPT)
        if start < 0:
            return -1
        again = b"Wrong fps.\n" + FPS_PROMPT
        end = start + len(FPS_PROMPT)
        while self.out.startswith(again, end):
            end += len(again)
        return end

    def frames(self, size):
        """The frames of `size` bytes written after the dialogue so far."""
        start = self.dialogue_end()
        if start < 0:
            return []
        count = (len(self.out) - start) // size
        return [bytes(self.out[start + i * size:start + (i + 1) * size]) for i in range(count)]

    def stop_reading(self):
        """Closes this end of the standard output pipe, as a reader that goes
        away does."""
        fd = self.proc.stdout.fileno()
        self._open_streams.pop(fd, None)
        self.proc.stdout.close()

    def frame_count(self, size):
        start = self.dialogue_end()
        return 0 if start < 0 else (len(self.out) - start) // size

    def read_frames(self, count, size):
        self.read_until(lambda: self.frame_count(size) >= count, f"{count} frames of {size} bytes")
        return self.frames(size)[:count]

    def finish(self, timeout=EXIT_TIMEOUT_S):
        """Waits for the process to end by itself, reading what is left; fails
        when it is still running after `timeout` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.proc.poll() is None:
            self._pump(0.1)
            if len(self.out) > OUTPUT_CAP:
                del self.out[:-OUTPUT_CAP]
        if self.proc.poll() is None:
            raise AssertionError(f"still running {timeout} s after it should have ended; "
                                 f"stderr {bytes(self.err[:500])!r}")
        while self._open_streams:
            self._pump(0.1)
        return self.proc.returncode

    def interrupt(self):
        """Sends SIGINT, as Ctrl-C does, and returns the exit status."""
        self.proc.send_signal(signal.SIGINT)
        return self.finish()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=EXIT_TIMEOUT_S)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr, self.stdout_file):
            if stream is not None and not stream.closed:
                stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class ScratchDir:
    """A directory of its own for each run, readable by every user (the
    unreadable-file case runs the program as another user)."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vornelle-hostile-")
        os.chmod(self.path, 0o755)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


DIALOGUE_PIECES = (SCREEN_MENU, FPS_MENU, WIDTH_PROMPT, HEIGHT_PROMPT, FPS_PROMPT,
                   b"Wrong width.\n", b"Wrong height.\n", b"Wrong fps.\n")


def only_dialogue(out):
    """Whether out is the banner followed by nothing but menus, prompts and
    complaints, and a newline when the last is a prompt: no frame, no stray
    byte."""
    start = out.find(CTRL_C_LINE)
    if start < 0:
        return False
    rest = out[start + len(CTRL_C_LINE):]
    if rest.endswith(b"?\n"):
        rest = rest[:-1]   # the newline that ends the last prompt's line when the input fails
    while rest:
        piece = next((p for p in DIALOGUE_PIECES if rest.startswith(p)), None)
        if piece is None:
            return False
        rest = rest[len(piece):]
    return True


def brief(data, size=600):
    """The start of a stream's bytes, for a failure message."""
    data = bytes(data)
    return repr(data[:size]) + (f" ... ({len(data)} bytes)" if len(data) > size else "")


def proc_status(pid, field):
    """The value of a field of /proc/PID/status ("Threads", "SigCgt", ...)
    of a running process; None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                name, _, value = line.partition(":")
                if name == field:
                    return value.strip()
    except FileNotFoundError:
        pass
    return None


def stderr_lines(run):
    return bytes(run.err).decode("latin-1").splitlines()


# --- a private sound server ---------------------------------------------------

class SoundServer:
    """The music tests' private PulseAudio server with a null sink
    (tests/music/sound_check.py), in a scratch directory of its own. env()
    gives the environment that sends libmikmod's output there; no_sound_env()
    one in which no sound server can be reached. A missing pulseaudio fails
    the tests that need it."""

    def __enter__(self):
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "music"))
        import sound_check
        self.dir = tempfile.mkdtemp(prefix="vornelle-sound-")
        self.server = sound_check.PulseServer(self.dir)
        try:
            self.server.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def env(self):
        return self.server.client_env()

    @staticmethod
    def no_sound_env(home):
        env = dict(os.environ)
        env["PULSE_SERVER"] = "unix:/nonexistent/vornelle-no-sound"
        env["HOME"] = home
        return env

    def __exit__(self, *exc):
        self.server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


# --- the frames a run should show -----------------------------------------------

def _model():
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tests"))
    import reference_frames
    return reference_frames


class PlacedLogo:
    """The logo as the scene places it: the bytes before the first NUL, centred
    by the widest newline-ended line, a third down less half the line count,
    swayed by the sway table. Only rows on the canvas are drawn, so a logo of
    many megabytes costs no more than a small one."""

    def __init__(self, model, text, width, height):
        self.model = model
        lines = text.split(b"\0", 1)[0].split(b"\n")
        widest = max((len(line) for line in lines[:-1]), default=0)
        self.lines = lines
        self.x = model.cdiv(width, 2) - model.cdiv(widest, 2)
        self.y = model.cdiv(height, 3) - model.cdiv(len(lines), 2)

    def draw(self, canvas, n):
        x = self.x + self.model.SWAY[n % len(self.model.SWAY)]
        for row in range(canvas.height):
            index = row - self.y
            if 0 <= index < len(self.lines):
                visible = max(0, canvas.width - x)
                canvas.draw_text_transparent(x, row, self.lines[index][:visible])


class ExpectedFrames:
    """Frames of the whole intro for a logo text, from the project's frame
    model with the logo placed as above."""

    def __init__(self):
        self.model = _model()
        self.message = self.model.scroll_message_from_source(
            os.path.join(SOURCE_DIR, "intro", "scroll_message.cpp"))
        if isinstance(self.message, str):
            self.message = self.message.encode("latin-1")

    def frame(self, width, height, logo_text, n):
        logo = PlacedLogo(self.model, logo_text, width, height)
        return self.model.render(width, height, logo, self.message, n).frame_bytes()

    def sway_positions(self):
        """Frames whose sway is the largest, none, and the smallest."""
        sway = self.model.SWAY
        return [sway.index(max(sway)), sway.index(0), sway.index(min(sway))]


# --- running a test script ------------------------------------------------------

def main():
    argv = parse_args()
    program = unittest.main(argv=argv, exit=False, verbosity=2)
    result = program.result
    # A test with failing subtests counts once.
    failed = len({getattr(test, "test_case", test).id() for test, _ in result.failures + result.errors})
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    sys.exit(1 if failed or result.testsRun == 0 else 0)


def fail_with_output(test, run, what):
    test.fail(f"{what}; status {run.proc.returncode}, stderr {bytes(run.err[:1000])!r}, "
              f"stdout ends {bytes(run.out[-300:])!r}")


MODULE_FILE = "zaruzeduro.xm"
LOGO_FILE = "wideHRF.txt"
LOAD_FAILED = re.compile(r"^Could not load module, reason: \S.*$")
SOUND_INIT_FAILED = re.compile(r"^(Could not initialize sound|Reason: \S.*)$")
