#!/usr/bin/python3
"""Writes colour_vectors.inc: colours from hue, saturation and value and back by
Python's colorsys (on a 0..255 scale), and colour blends by numpy's round-half-even
in single precision. A "near" flag marks results within a hair of a rounding tie,
where single and double precision may land on either side."""
import colorsys
import random

import numpy as np

rng = random.Random(37)
out = ["// Made by make_colour_vectors.py; do not edit.\n"]


def to_byte(c):
    x = c * 255.0 + 0.5
    return max(0, min(255, int(x))), abs((x % 1.0)) < 1e-4


# hue, saturation, value -> red, green, blue
hsv = [(0, 255, 255), (255, 255, 255), (85, 255, 255), (170, 255, 255), (40, 0, 128), (300, 255, 255),
       (-20, 128, 200), (128, 300, 100), (42.5, 200, 250), (21.25, 255, 255)]
hsv += [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(300)]
hsv += [(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)) for _ in range(100)]
out.append("struct HsvCase { float h, s, v; int r, g, b; bool near; };\n")
out.append("constexpr HsvCase kHsvCases[] = {\n")
for h, s, v in hsv:
    h32, s32, v32 = (float(np.float32(t)) for t in (h, s, v))
    ch, cs, cv = (min(255.0, max(0.0, t)) / 255.0 for t in (h32, s32, v32))
    rgb = colorsys.hsv_to_rgb(ch, cs, cv)
    bytes_ = [to_byte(c) for c in rgb]
    near = any(n for _, n in bytes_)
    out.append("    {%r, %r, %r, %d, %d, %d, %s},\n" % (h32, s32, v32, bytes_[0][0], bytes_[1][0], bytes_[2][0],
                                                      "true" if near else "false"))
out.append("};\n\n")

# colour -> hue, saturation, value, each scaled by 255
colours = [65280, 16711680, 255 + 128 * 256, 32768, 0, 0xFFFFFF, 0x808080]
colours += [rng.randrange(1 << 24) for _ in range(300)]
out.append("struct ToHsvCase { int colour; double h, s, v; };\n")
out.append("constexpr ToHsvCase kToHsvCases[] = {\n")
for c in colours:
    r, g, b = c & 255, (c >> 8) & 255, (c >> 16) & 255
    h, s, v = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    out.append("    {%d, %.9g, %.9g, %.9g},\n" % (c, h * 255.0, s * 255.0, v * 255.0))
out.append("};\n\n")

# merge: per channel round-half-even of c1 (1 - t) + c2 t in single precision, modulo 256
merges = [(0, 255, 0.5), (0, 255, 2.0), (0xFFFFFF, 0, 0.5), (0x010203, 0x030201, 0.5), (255, 0, -1.0)]
merges += [(rng.randrange(1 << 24), rng.randrange(1 << 24), rng.choice([0.25, 0.5, 0.75, 0.125]))
           for _ in range(100)]
merges += [(rng.randrange(1 << 24), rng.randrange(1 << 24), rng.uniform(-0.5, 1.5)) for _ in range(200)]
out.append("struct MergeCase { int c1, c2; float t; int merged; bool near; };\n")
out.append("constexpr MergeCase kMergeCases[] = {\n")
for c1, c2, t in merges:
    t32 = np.float32(t)
    merged, near = 0, False
    for shift in (0, 8, 16):
        a = np.float32((c1 >> shift) & 255)
        b = np.float32((c2 >> shift) & 255)
        x = a * (np.float32(1) - t32) + b * t32
        frac = abs(float(x) - np.floor(float(x)) - 0.5)
        near |= frac < 1e-3 and float(x) != np.floor(float(x)) + 0.5
        merged |= (int(np.rint(x)) % 256) << shift
    out.append("    {%d, %d, %r, %d, %s},\n" % (c1, c2, float(t32), merged, "true" if near else "false"))
out.append("};\n")

with open(__file__.replace("make_colour_vectors.py", "colour_vectors.inc"), "w") as f:
    f.writelines(out)
