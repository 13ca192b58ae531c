#!/bin/sh
# SPDX-License-Identifier: MIT
# Records some seconds of a real run of vornelle-silent at 80 x 25 and 25
# frames per second and turns them into docs/intro.gif, each frame shown for
# as long as it stood on the screen.
#
#   tools/pictures/make_gif.sh [SECONDS [SKIP]]
#
# The clip leaves out the first SKIP frames (default 200, 8 s: by then the
# scroll text fills the width) and then lasts SECONDS (default 8, in which the
# logo sways through twice).
#
# The intro runs in data/ with its answers on a pipe; each frame is stamped
# with the time it arrived, set in DejaVu Sans Mono, and the delays between
# the GIF's frames are those between the arrivals (in the GIF's hundredths of
# a second, rounded without drift). Needs a built BUILD/intro/vornelle-silent
# (BUILD defaults to build; make build makes it). Run it again after the logo
# or the scene has changed.
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-8}
skip=${2:-200}
binary=${BUILD:-build}/intro/vornelle-silent
[ -x "$binary" ] || { echo "make_gif: build $binary first (make build)" >&2; exit 1; }
sh tools/build/install_deps.sh pictures

/usr/bin/python3 - "$binary" "$seconds" "$skip" docs/intro.gif <<'PY'
import os, subprocess, sys, time
from PIL import Image, ImageDraw, ImageFont

binary, seconds, skip, target = os.path.abspath(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
WIDTH, HEIGHT = 80, 25
FRAME_BYTES = WIDTH * HEIGHT
LAST_PROMPT = b"[5] other fps\n?"
ANSWERS = b"1\n3\n"            # 80 x 25, 25 frames per second

# Record: the frames as they arrive, each with its arrival time.
proc = subprocess.Popen([binary], cwd="data", stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
proc.stdin.write(ANSWERS)
proc.stdin.close()
out, frames, arrived, seen = b"", [], [], 0
try:
    while not arrived or arrived[-1] - arrived[0] < seconds:
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            sys.exit("make_gif: the intro ended before its frames came")
        now = time.monotonic()
        out += chunk
        start = out.find(LAST_PROMPT)
        if start < 0:
            continue
        body = out[start + len(LAST_PROMPT):]
        while len(body) >= (seen + 1) * FRAME_BYTES:
            if seen >= skip:
                frames.append(body[seen * FRAME_BYTES:(seen + 1) * FRAME_BYTES])
                arrived.append(now)
            seen += 1
finally:
    proc.kill()
    proc.wait()

# Delays: frame i stands until frame i + 1 arrives; the last one for the
# mean period. Rounding the running total keeps the clip's length true.
period = (arrived[-1] - arrived[0]) / (len(arrived) - 1)
ends = arrived[1:] + [arrived[-1] + period]
ticks = [round((t - arrived[0]) * 100) for t in ends]
delays = [b - a for a, b in zip([0] + ticks, ticks)]

# Render: two colours, no smoothing, so that the GIF stays small.
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 12)
cell_w, cell_h, border = round(font.getlength("M")), 14, 8
size = ((WIDTH - 1) * cell_w + 2 * border, HEIGHT * cell_h + 2 * border)
images = []
for frame in frames:
    image = Image.new("P", size, 0)
    image.putpalette([0x10, 0x10, 0x18, 0xc8, 0xd0, 0xc0])
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"
    for row, line in enumerate(frame[1:].split(b"\n")):
        draw.text((border, border + row * cell_h), line.decode("latin-1"), font=font, fill=1)
    images.append(image)
images[0].save(target, save_all=True, append_images=images[1:], loop=0,
               duration=[d * 10 for d in delays], disposal=1)
print(f"make_gif: frames {skip} to {seen - 1}, {len(frames)} frames over {sum(delays) / 100:.2f} s, "
      f"a frame every {period * 1000:.1f} ms")
PY
gifsicle --batch -O3 docs/intro.gif
echo "wrote docs/intro.gif ($(wc -c < docs/intro.gif) bytes)"
