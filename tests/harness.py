# SPDX-License-Identifier: MIT
"""Running the real programs for the tests, with the one copy of the dialogue
as the programs write it.

  import harness
  with harness.Run(binary, scratch_dir, harness.answers(40, 12)) as run:
      frames = run.read_frames(3, 40 * 12)     # the frames after the dialogue
      status = run.interrupt()                 # SIGINT, as Ctrl-C sends it

Every read is bounded: a run gives up RUN_DEADLINE_S after its start, and
after more than OUTPUT_CAP bytes of output before its goal. A program ends
by SIGINT's default action whatever the test runner ignores.
"""

import os
import re
import resource
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUN_DEADLINE_S = 60      # longest any one run may take; reached only by a program that hangs
EXIT_TIMEOUT_S = 10      # for a process to end after SIGINT or after its input ended
OUTPUT_CAP = 64 << 20    # a run that writes more than this before its goal has gone wrong
# The words of the user-mode emulator (qemu-user) that runs the programs of a
# cross build, split as a shell splits them; none for a native build.
EMULATOR = shlex.split(os.environ.get("VORNELLE_EMULATOR", ""))

# --- the dialogue as the programs write it ----------------------------------

TITLE_COLOURS = {"vornelle": b"\x1b[36m", "vornelle-silent": b"\x1b[32m"}
CTRL_C_LINE = b"\x1b[31mTo end intro press Ctrl-c.\x1b[0m\n\n"
SCREEN_MENU = (b"\nSelect your screen:\n"
               b"[1] 80x25 Linux, MS-DOS\n"
               b"[2] 80x50 little font\n"
               b"[3] 80x24 xterm, rxvt\n"
               b"[4] 40x24 low res\n"
               b"[5] other resolution\n"
               b"?")
FPS_MENU = (b"Select frames per second:\n"
            b"[1] 10 fps\n"
            b"[2] 20 fps\n"
            b"[3] 25 fps\n"
            b"[4] 50 fps\n"
            b"[5] other fps\n"
            b"?")
WIDTH_PROMPT = b"Width (columns) ?"
HEIGHT_PROMPT = b"Height (lines) ?"
FPS_PROMPT = b"Frames per second (fps) ?"   # the last prompt before the frames
WRONG_WIDTH = b"Wrong width.\n"
WRONG_HEIGHT = b"Wrong height.\n"
WRONG_FPS = b"Wrong fps.\n"
INPUT_ENDED = b"Standard input ended before the setup was complete.\n"
INPUT_UNREADABLE = b"Cannot read standard input: %s\n"   # % the reason

DIALOGUE_PIECES = (SCREEN_MENU, FPS_MENU, WIDTH_PROMPT, HEIGHT_PROMPT, FPS_PROMPT,
                   WRONG_WIDTH, WRONG_HEIGHT, WRONG_FPS)


def banner(program="vornelle-silent"):
    """A regular expression of bytes for the banner and the Ctrl-C line of
    program: the title in its colour, a credits line of any wording, the reset."""
    return (re.escape(TITLE_COLOURS[program] + b"Vornelle Intro.\n") + rb"[^\n]*"
            + re.escape(b"\x1b[0m\n\n" + CTRL_C_LINE))


# A typed frame rate above one million: frame interval 0, frames without pause.
NO_PAUSE = 2000000


def answers(width, height, rate=NO_PAUSE):
    """Dialogue answers for a typed size and a typed frame rate."""
    return b"5\n%d\n%d\n5\n%d\n" % (width, height, rate)


def preset_answers(screen, rate=NO_PAUSE):
    """Dialogue answers for screen menu answer screen (b"1" to b"4") and a typed rate."""
    return screen + b"\n5\n%d\n" % rate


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


def env_outside_make():
    """This process's environment without make's job server: a test may run
    under `make test`, whose job server is not that of a make or a build that
    the test starts."""
    return {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}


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


# --- scratch directories and running a program ------------------------------------

class ScratchDir:
    """A directory of its own for a run, readable by every user (a test may
    run the program as another user), removed with everything in it."""

    def __init__(self, prefix="vornelle-"):
        self.prefix = prefix

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix=self.prefix)
        os.chmod(self.path, 0o755)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)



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

    stdin: bytes (written, then the pipe is closed), None (/dev/null),
    "open pipe" (kept open: the test writes to self.proc.stdin),
    "nonblocking pipe" (the same, the program's end non-blocking), "closed"
    (descriptor 0 closed), or a path to open. stdout: "pipe" (read here),
    "nonblocking pipe" (read here; the program's end is non-blocking),
    "closed", a path to open for writing, or the pair (read end, write end)
    of a pipe made by the caller (read here; both ends are taken over).
    stderr: "pipe" (collected in self.err) or "stdout" (shares standard
    output's pipe, as on a terminal). prefix: words put before the program
    (valgrind, setpriv). emulator: the words that run a program of another
    architecture (None: EMULATOR; () for a program of this machine). Every
    read is bounded by RUN_DEADLINE_S from the start."""

    def __init__(self, binary, cwd, stdin=b"", stdout="pipe", env=None, ignore_sigpipe=False,
                 address_space=None, prefix=(), stderr="pipe", emulator=None):
        emulator = list(EMULATOR if emulator is None else emulator)
        if emulator:
            # qemu reserves the guest's whole address space when it starts, so
            # the limit is the guest's, given through qemu; a library to
            # preload is the guest's too, which qemu itself would refuse.
            if address_space is not None:
                emulator += ["-R", str(address_space)]
                address_space = None
            if env is not None and "LD_PRELOAD" in env:
                env = dict(env)
                emulator += ["-E", "LD_PRELOAD=" + env.pop("LD_PRELOAD")]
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
        merged = stderr == "stdout"
        self.proc = subprocess.Popen(
            list(prefix) + emulator + [binary], cwd=cwd, env=env, stdin=stdin_arg, stdout=stdout_arg,
            stderr=subprocess.STDOUT if merged else subprocess.PIPE,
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
        self._open_streams = {} if merged else {self.proc.stderr.fileno(): self.err}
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

    def read_some(self, wait, what):
        """Reads what arrives within wait seconds; fails, naming what was
        awaited, past the deadline, on too much output, or when standard
        output has ended."""
        if time.monotonic() > self.deadline:
            raise AssertionError(f"gave up waiting for {what}: {len(self.out)} bytes of output "
                                 f"{brief(self.out, 300)}, stderr {bytes(self.err[:500])!r}")
        if len(self.out) > OUTPUT_CAP:
            raise AssertionError(f"too much output before {what}: {brief(self.out, 300)}")
        if self.stdout_fd is not None and self.stdout_fd not in self._open_streams:
            status = self.proc.wait(timeout=EXIT_TIMEOUT_S)
            raise AssertionError(f"output ended (status {status}) before {what}; stdout ends "
                                 f"{bytes(self.out[-300:])!r}, stderr {bytes(self.err[:500])!r}")
        self._pump(wait)

    def read_until(self, done, what):
        """Reads until done() holds; fails as read_some does."""
        while not done():
            self.read_some(0.2, what)

    def drain_stderr_now(self):
        """Takes in whatever standard error holds at this moment."""
        fd = self.proc.stderr.fileno() if self.proc.stderr is not None else None
        while fd in self._open_streams:
            ready, _, _ = select.select([fd], [], [], 0)
            if not ready:
                break
            self._pump(0)

    def dialogue_end(self):
        """Where the frames begin: after the frame-rate prompt that no
        complaint follows; -1 before that prompt has come."""
        start = self.out.find(FPS_PROMPT)
        if start < 0:
            return -1
        again = WRONG_FPS + FPS_PROMPT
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

    def frame_count(self, size):
        start = self.dialogue_end()
        return 0 if start < 0 else (len(self.out) - start) // size

    def read_frames(self, count, size):
        self.read_until(lambda: self.frame_count(size) >= count, f"{count} frames of {size} bytes")
        return self.frames(size)[:count]

    def frame_times(self, size, seconds, frame_limit=None):
        """Reads for up to seconds (or until frame_limit more frames) and
        returns the monotonic time at which each further whole frame of
        `size` bytes had arrived."""
        end = time.monotonic() + seconds
        times = []
        while (frame_limit is None or len(times) < frame_limit) and time.monotonic() < end:
            if self.stdout_fd not in self._open_streams:
                break
            before = self.frame_count(size)
            self._pump(min(0.2, max(0.0, end - time.monotonic())))
            now = time.monotonic()
            times.extend([now] * (self.frame_count(size) - before))
        return times

    def drop_frames(self):
        """Forgets the frames read so far, keeping the dialogue; frame_count
        starts again from 0."""
        start = self.dialogue_end()
        if start >= 0:
            del self.out[start:]

    def stop_reading(self):
        """Closes this end of the standard output pipe, as a reader that goes
        away does."""
        fd = self.proc.stdout.fileno()
        self._open_streams.pop(fd, None)
        self.proc.stdout.close()

    def finish(self, timeout=EXIT_TIMEOUT_S):
        """Waits for the process to end by itself, reading what is left; fails
        when it is still running after `timeout` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.proc.poll() is None:
            self._pump(0.1)
            self._trim_frames()
        if self.proc.poll() is None:
            raise AssertionError(f"still running {timeout} s after it should have ended; "
                                 f"stderr {bytes(self.err[:500])!r}")
        # A child of the program may still hold the pipes: read what is left
        # until they close, but no longer than the time given.
        while self._open_streams and time.monotonic() < end + timeout:
            self._pump(0.1)
            self._trim_frames()
        return self.proc.returncode

    def _trim_frames(self):
        """Keeps the output under OUTPUT_CAP by dropping the oldest bytes
        after the dialogue, which stays (dialogue_end() still holds; frames
        read after a trim may start inside a frame)."""
        if len(self.out) <= OUTPUT_CAP:
            return
        start = max(self.dialogue_end(), 0)
        del self.out[start:start + len(self.out) - OUTPUT_CAP]

    def interrupt(self, timeout=EXIT_TIMEOUT_S):
        """Sends SIGINT, as Ctrl-C does, and returns the exit status."""
        self.proc.send_signal(signal.SIGINT)
        return self.finish(timeout)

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


def read_dialogue_and_frames(file, frames, frame_bytes, deadline_s):
    """What a program writes on the descriptor file (a process the test runs
    otherwise than through Run) up to its last question and frames frames of
    frame_bytes after it; less when the output ends or deadline_s seconds
    pass first."""
    out = b""
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        start = out.find(FPS_PROMPT)
        if start >= 0 and len(out) - start - len(FPS_PROMPT) >= frames * frame_bytes:
            break
        ready, _, _ = select.select([file], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(file, 65536)
        if not chunk:
            break
        out += chunk
    return out


# --- logos and frames ------------------------------------------------------

# A logo of our own that exercises the placement and drawing rules: inner and
# leading blanks (transparent), a carriage return, a tab and a byte above 127
# (each one ordinary cell), a last line without a newline (drawn, not
# measured) and a zero byte after which nothing counts.
CRAFTED_LOGO = (b" _  _  ___  ___ \n"
                b"| || |/ _ \\| _ \\\r\n"
                b"| __ |  __/|   /\n"
                b"|_||_|\\___||_|_\\  \xe9\t!\n"
                b"    tail without newline, wider than the rest"
                b"\0hidden\nhidden\nhidden\n")


def project_logo(source_dir):
    """The shipped logo, data/wideHRF.txt of the source tree, as bytes."""
    with open(os.path.join(source_dir, "data", "wideHRF.txt"), "rb") as f:
        return f.read()


def frame_rows(frame):
    return [row.decode("latin-1") for row in frame[1:].split(b"\n")]


def describe_mismatch(n, expected, actual):
    """Frame number, differing cells and the differing rows side by side."""
    lines = [f"frame {n} differs"]
    if len(actual) != len(expected) or actual[:1] != b"\n":
        lines.append(f"  expected {len(expected)} bytes starting with a newline, "
                     f"got {len(actual)}: {actual[:80]!r}")
    exp_rows, act_rows = frame_rows(expected), frame_rows(actual)
    cells = []
    for r, (e, a) in enumerate(zip(exp_rows, act_rows)):
        if e == a:
            continue
        marks = "".join("^" if i >= len(a) or i >= len(e) or a[i] != e[i] else " "
                        for i in range(max(len(e), len(a))))
        lines += [f"  row {r:3d} expected |{e}|", f"          actual   |{a}|",
                  f"                    {marks}"]
        cells += [(c, r, e[c:c + 1], a[c:c + 1])
                  for c in range(max(len(e), len(a))) if e[c:c + 1] != a[c:c + 1]]
    if len(exp_rows) != len(act_rows):
        lines.append(f"  expected {len(exp_rows)} rows, got {len(act_rows)}")
    shown = ", ".join(f"({c},{r}) {e!r}->{a!r}" for c, r, e, a in cells[:20])
    lines.insert(1, f"  {len(cells)} cells (column,row) expected->actual: {shown}"
                    + (" ..." if len(cells) > 20 else ""))
    return "\n".join(lines)


# --- an installed intro, started as a user starts it ------------------------

# 80 x 25 from the screen menu and a typed rate above one million: no wait
# between frames.
SCREEN_80X25_ANSWERS = preset_answers(b"1", 1000001)
FRAME_BYTES_80X25 = 80 * 25


def frames_of(command, cwd, env=None, frames=60, deadline_s=30):
    """Runs command (a launcher, or a program with its arguments) in cwd with
    SCREEN_80X25_ANSWERS on its input, kills it after its first frames frames
    of 80 x 25 and returns (those frames, its standard error as text)."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=err)
        proc.stdin.write(SCREEN_80X25_ANSWERS)
        proc.stdin.close()
        try:
            out = read_dialogue_and_frames(proc.stdout.fileno(), frames, FRAME_BYTES_80X25, deadline_s)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()
        err.seek(0)
        errors = err.read().decode("latin-1")
    start = out.find(FPS_PROMPT)
    if start < 0:
        raise AssertionError(f"{command[0]} never asked for the frame rate; it wrote {out[:300]!r}, {errors!r}")
    body = out[start + len(FPS_PROMPT):]
    got = [body[i * FRAME_BYTES_80X25:(i + 1) * FRAME_BYTES_80X25] for i in range(frames)]
    if len(got[-1]) != FRAME_BYTES_80X25:
        raise AssertionError(f"{command[0]} wrote {len(body)} bytes of frames, fewer than {frames} frames")
    return got, errors


def null_sound_env(scratch):
    """An environment without a sound server in which ALSA's default device
    is a null sink, so that the sound starts and the module is loaded
    wherever the test runs. Its home folder lies in scratch."""
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write("pcm.!default { type null }\n")
    return dict(os.environ, HOME=home, PULSE_SERVER="unix:" + os.path.join(scratch, "no-server"))


def logo_marks(logo):
    """The first 16 characters of the logo's longest run of non-blank ones:
    drawn without holes wherever the logo is drawn, and short enough to show
    whole on a screen even when the logo is wider than it."""
    runs = [run for line in logo.split(b"\n") for run in line.split(b" ") if run]
    return max(runs, key=len)[:16]


SKIPPED = 77   # the exit status of a test script that could not test anything here (CTest's SKIP_RETURN_CODE)


def report(result):
    """Prints the closing line "N passed, N failed, N skipped" of a unittest
    result and exits: 1 when any test failed (a test with failing subtests
    counts once) or none was found, SKIPPED when every test (or its class as
    a whole) was skipped, else 0."""
    failed = len({getattr(test, "test_case", test).id() for test, _ in result.failures + result.errors})
    skipped = len(result.skipped)
    skipped_tests = sum(isinstance(test, unittest.TestCase) for test, _ in result.skipped)
    ran = result.testsRun - skipped_tests
    print(f"{max(0, ran - failed)} passed, {failed} failed, {skipped} skipped")
    sys.stdout.flush()
    if failed or not (ran or skipped):
        sys.exit(1)
    sys.exit(0 if ran else SKIPPED)


def run_case(*cases):
    """Runs every test of the TestCase classes cases and reports as report
    does."""
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case) for case in cases)
    report(unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite))
