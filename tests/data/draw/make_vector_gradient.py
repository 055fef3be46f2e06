#!/usr/bin/python3
"""Writes vector_gradient.inc: a vector block (data version 4, written with struct from
the record layout) whose one shape is a quad with a linear gradient fill that names the
sprite's page entry 0, the page's texels (the gradient's 256 stop samples, by the stop
rule written out here), and what nearest sampling of that page at each pixel centre
paints, computed with numpy.

Run: /usr/bin/python3 tests/data/draw/make_vector_gradient.py > tests/data/draw/vector_gradient.inc
"""
import math
import struct

import numpy as np

W, H = 32, 16
STOPS = [(0, 0xFFFF0000), (96, 0xFF00FFFF), (255, 0xFF00FF00)]   # blue, yellow, green (0xAABBGGRR)
X0, X1, Y0, Y1 = 2.0, 30.0, 3.0, 13.0                 # the quad, in pixels (the frame is drawn at 0, 0)
P = (32768 / (X1 - X0), 0.0, -16384 - X0 * 32768 / (X1 - X0), 0.0, 0.0, 0.0)


def words(*values):
    return b"".join(struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF) for v in values)


verts = [(X0, Y0), (X1, Y0), (X1, Y1), (X0, Y1)]
tris = [(0, 1, 2), (0, 2, 3)]
fill = words(2, 0, 0, *P, 0, 0, 0, len(STOPS)) + b"".join(words(r, c) for r, c in STOPS)
sub = words(0, 0, -1, len(verts), 0, 0, len(tris), 0, 0, 0, 0, 0, 0)
sub += b"".join(words(x, y) for x, y in verts) + b"".join(words(*t) for t in tris)
shape = words(0, X0, X1, Y0, Y1, 1) + words(1, 0, 1) + fill + sub
block = words(1, 0, 1) + shape + words(0)


def sample(t):
    if t < STOPS[0][0]:
        return STOPS[0][1]
    nxt = next((k for k in range(1, len(STOPS)) if STOPS[k][0] >= t), None)
    if nxt is None:
        return STOPS[-1][1]
    (r0, c0), (r1, c1) = STOPS[nxt - 1], STOPS[nxt]
    f = 0 if r1 == r0 else ((t - r0) * 256) // (r1 - r0)
    return sum((((c0 >> s) & 255) * (256 - f) // 256 + f * ((c1 >> s) & 255) // 256) << s for s in (0, 8, 16, 24))


texels = [sample(t) for t in range(256)]
picture = np.zeros((H, W, 4), np.uint8)
for y in range(H):
    for x in range(W):
        cx, cy = x + 0.5, y + 0.5
        if X0 <= cx < X1 and Y0 <= cy < Y1:
            g = (cx * P[0] + P[2]) / 32768 + 0.5          # gradient space, 0..1
            u = g * (256 - 1) / 256                       # onto the entry: (width - 1) / texture width
            c = texels[min(255, max(0, int(math.floor(u * 256))))]
            picture[y, x] = [(c >> s) & 255 for s in (0, 8, 16, 24)]

print("// Made by make_vector_gradient.py (struct and numpy).")
print("constexpr uint8_t kGradientBlock[] = {%s};" % ", ".join(str(b) for b in block))
print("constexpr uint32_t kGradientPage[256] = {%s};" % ", ".join("0x%08Xu" % t for t in texels))
print("constexpr int kGradientW = %d, kGradientH = %d;" % (W, H))
print("constexpr uint8_t kGradientPixels[%d][%d][4] = {" % (H, W))
for y in range(H):
    print("    {" + ", ".join("{%d, %d, %d, %d}" % tuple(int(v) for v in picture[y, x]) for x in range(W)) + "},")
print("};")
