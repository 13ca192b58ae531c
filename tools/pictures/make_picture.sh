#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders one real frame of vornelle-silent at 80 x 25 into docs/frame.png.
#
#   tools/pictures/make_picture.sh [FRAME]      # FRAME counts from 0; default 350
#
# The intro runs in data/ with frames as fast as they come (a typed rate above
# 1000000); frame FRAME is cut out of its output and set in DejaVu Sans Mono
# by ImageMagick. Needs a built build/intro/vornelle-silent (make build).
set -eu
cd "$(dirname "$0")/../.."
frame=${1:-350}
binary=build/intro/vornelle-silent
[ -x "$binary" ] || { echo "make_picture: build $binary first (make build)" >&2; exit 1; }
sh tools/build/install_deps.sh pictures

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 2000 bytes per frame; the frames start right after the last prompt.
(cd data && printf '1\n5\n2000000\n' | "../$binary" 2>/dev/null | head -c $(( (frame + 2) * 2000 + 4000 ))) > "$work/out" || true
python3 - "$work/out" "$frame" > "$work/frame.txt" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
start = data.index(b'Frames per second (fps) ?') + len(b'Frames per second (fps) ?')
n = int(sys.argv[2])
frame = data[start + n * 2000: start + (n + 1) * 2000]
sys.stdout.write(frame[1:].decode('latin-1') + '\n')
PY
# One -annotate per row (label: refuses a text this large under the default
# policy); '%' and '\\' are escapes in ImageMagick texts.
python3 - "$work/frame.txt" docs/frame.png <<'PY'
import subprocess, sys
rows = open(sys.argv[1], encoding='latin-1').read().split('\n')[:25]
size, step_x, step_y, border = 15, 9, 18, 12
args = ['/usr/bin/convert', '-size', f'{79 * step_x + 2 * border}x{25 * step_y + 2 * border}', 'xc:#101018',
        '-font', 'DejaVu-Sans-Mono', '-pointsize', str(size), '-fill', '#c8d0c0']
for r, row in enumerate(rows):
    text = row.replace('\\', '\\\\').replace('%', '%%')
    args += ['-annotate', f'+{border}+{border + (r + 1) * step_y - 4}', text]
subprocess.run(args + [sys.argv[2]], check=True)
PY
echo "wrote docs/frame.png (frame $frame)"
