#!/usr/bin/env bash
# Makes the ASTC fixtures with Debian's astcenc tool: a 10 x 6 picture (partial 6 x 5
# blocks on both axes) compressed, and the tool's own linear LDR decode of it, which
# the runtime's decode must equal.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/astc_source.png" <<'PY'
import sys
from PIL import Image
img = Image.new("RGBA", (10, 6))
for y in range(6):
    for x in range(10):
        img.putpixel((x, y), (x * 25, y * 40, 255 - x * 20, 255 if (x + y) % 3 else 128))
img.save(sys.argv[1])
PY
astcenc -cl "$work/astc_source.png" "$here/astc_10x6_6x5.astc" 6x5 -medium -silent
astcenc -dl "$here/astc_10x6_6x5.astc" "$here/astc_10x6_6x5_decoded.png" -silent
