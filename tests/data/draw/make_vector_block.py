#!/usr/bin/python3
"""Writes vector_block.inc: a vector block of the sprite chunk (data version 4) built
with struct from the record layout, with what a reader must find in it: per shape the
triangle vertex count, the count with fringe and the textured flag; a gradient sampled
with the stop interpolation, also with stops a file may hold against the rule (out of
order, outside 0..255, at the ends of s32, equal), worked in Python's unbounded
integers; a collision mask expanded with numpy. Also writes the seeds
of the vector-data fuzz harness (fuzz/corpus/vector_data/).

Run: /usr/bin/python3 tests/data/draw/make_vector_block.py > tests/data/draw/vector_block.inc
"""
import os
import struct

import numpy as np

RED, GREEN, BLUE = 0xFF0000FF, 0xFF00FF00, 0xFFFF0000
MATRIX = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]


def words(*values):
    out = b""
    for v in values:
        out += struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF)
    return out


def sub_shape(fill, line, fill_verts, tris, colours=(), line_verts=(), line_tris=(), edges=(), line_edges=()):
    fill_offsets = [(0.5, 0.5)] * len(fill_verts) if edges else []
    line_offsets = [(0.5, 0.5)] * len(line_verts) if line_edges else []
    head = words(7, fill, line, len(fill_verts), len(colours), 0, len(tris), len(line_verts), len(line_tris),
                 len(edges), len(fill_offsets), len(line_edges), len(line_offsets))
    body = b"".join(words(float(x), float(y)) for x, y in fill_verts)
    body += words(*colours)
    body += b"".join(words(*t) for t in tris)
    body += b"".join(words(float(x), float(y)) for x, y in line_verts)
    body += b"".join(words(*t) for t in line_tris)
    body += b"".join(words(*e) for e in edges)
    body += b"".join(words(dx, dy) for dx, dy in fill_offsets)
    body += b"".join(words(*e) for e in line_edges)
    body += b"".join(words(dx, dy) for dx, dy in line_offsets)
    return head + body


def solid(colour):
    return words(1, colour)


def gradient(stops):
    out = words(2, 0, -1, *MATRIX, 0, 0, 0, len(stops))
    return out + b"".join(words(r, c) for r, c in stops)


def bitmap():
    return words(3, 0, 12, *MATRIX, 0, 0, 0)


def group(fills, lines, subs):
    return words(len(fills), len(lines), len(subs)) + b"".join(fills) + words(*lines) + b"".join(subs)


def shape(bounds, groups):
    return words(0, *[float(b) for b in bounds], len(groups)) + b"".join(groups)


SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10)]
TRIS = [(0, 1, 2), (0, 2, 3)]
EDGES = [(0, 1), (1, 2), (2, 3), (3, 0)]
STOPS = [(0, RED), (255, BLUE)]

shape0 = shape((0, 10, 0, 10), [group(
    [solid(RED), gradient(STOPS)], [GREEN],
    [sub_shape(0, 0, SQUARE, TRIS, line_verts=SQUARE, line_tris=TRIS, edges=EDGES, line_edges=EDGES[:2]),
     sub_shape(1, -1, SQUARE, TRIS[:1]),                          # gradient without colours: textured
     sub_shape(1, -1, SQUARE, TRIS[:1], colours=[RED] * 4),       # gradient with colours
     sub_shape(-1, -1, SQUARE, TRIS)])])                          # no style: not drawn
shape1 = shape((-5, 20, 2, 7), [group([bitmap(), words(9)], [], [sub_shape(0, -1, SQUARE, TRIS), sub_shape(1, -1, SQUARE, TRIS)])])
# shape1's second fill style is a kind that draws nothing (one word).
expected = [(3 * (2 + 2 + 1 + 1), 3 * (6 + 2 * 6), False), (3 * 2, 3 * 2, True)]
# Shape 0 is textured through its gradient without colours.
expected[0] = (expected[0][0], expected[0][1], True)

RUNS = bytes([0x83, 0x04, 0x80 | 20, 0x05])
MASK_W, MASK_H = 9, 2
block = words(3, 0, 0, 1, 2) + shape0 + shape1 + words(1, MASK_W, MASK_H, len(RUNS)) + RUNS + b"\0" * ((-len(RUNS)) % 4)


def sample(stops, t):
    t = max(0, min(255, t))
    if len(stops) == 1 or t < stops[0][0]:
        return stops[0][1]
    nxt = next((i for i in range(1, len(stops)) if stops[i][0] >= t), None)
    if nxt is None:
        return stops[-1][1]
    (r0, c0), (r1, c1) = stops[nxt - 1], stops[nxt]
    f = 0 if r1 == r0 else ((t - r0) * 256) // (r1 - r0)
    return sum(((((c0 >> s) & 255) * (256 - f)) // 256 + (f * ((c1 >> s) & 255)) // 256) << s for s in (0, 8, 16, 24))


def mask_bits():
    pixels = []
    for b in RUNS:
        pixels += [b >> 7] * ((b & 0x7F) + 1)
    stride = (MASK_W + 7) // 8 * 8
    pixels = (pixels + [0] * (stride * MASK_H))[:stride * MASK_H]
    return np.packbits(np.array(pixels, dtype=np.uint8)).tolist()


print("// Made by make_vector_block.py: a version-4 vector block and what it holds.")
print("#pragma once")
print("constexpr uint8_t kVectorBlock[] = {%s};" % ", ".join(str(b) for b in block))
print("constexpr int32_t kVectorFrames[] = {0, 0, 1};")
print("struct ShapeCounts { int32_t tris, withFringe; bool textured; };")
print("constexpr ShapeCounts kShapeCounts[] = {%s};" % ", ".join("{%d, %d, %s}" % (a, b, "true" if c else "false") for a, b, c in expected))
print("constexpr uint32_t kGradientStops[2][2] = {{0, 0x%08Xu}, {255, 0x%08Xu}};" % (RED, BLUE))
print("constexpr int kGradientT[] = {-4, 0, 1, 64, 128, 200, 255, 300};")
print("constexpr uint32_t kGradientSamples[] = {%s};" % ", ".join("0x%08Xu" % sample(STOPS, t) for t in (-4, 0, 1, 64, 128, 200, 255, 300)))
ODD_COLOURS = (0x80E0C0A0, 0x10205080, 0xFF7F01FE)
ODD_STOPS = [
    ("out of order", [200, 100, 255]),
    ("outside 0..255", [-1000, 1000]),
    ("ends of s32", [-2**31, 2**31 - 1]),
    ("s32 end between", [0, -2**31, 255]),
    ("equal ratios", [10, 10, 20]),
]
ODD_T = (-7, 0, 5, 10, 15, 100, 150, 220, 255)
print("struct OddGradient { const char* name; int count; int32_t ratios[3]; uint32_t samples[%d]; };" % len(ODD_T))
print("constexpr uint32_t kOddColours[] = {%s};" % ", ".join("0x%08Xu" % c for c in ODD_COLOURS))
print("constexpr int kOddT[] = {%s};" % ", ".join(str(t) for t in ODD_T))
print("constexpr OddGradient kOddGradients[] = {")
for name, ratios in ODD_STOPS:
    stops = list(zip(ratios, ODD_COLOURS))
    print('    {"%s", %d, {%s}, {%s}},' % (name, len(ratios), ", ".join("%d" % r if r > -2**31 else "INT32_MIN" for r in ratios),
                                           ", ".join("0x%08Xu" % sample(stops, t) for t in ODD_T)))
print("};")
print("constexpr uint8_t kMaskRuns[] = {%s};" % ", ".join(str(b) for b in RUNS))
print("constexpr uint32_t kMaskW = %d, kMaskH = %d;" % (MASK_W, MASK_H))
print("constexpr uint8_t kMaskBits[] = {%s};" % ", ".join(str(b) for b in mask_bits()))

seeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "fuzz", "corpus", "vector_data")
os.makedirs(seeds, exist_ok=True)
for name, data in {"version4_two_shapes": bytes([4]) + block, "version3_one_shape": bytes([3]) + shape0 + words(0),
                   "cut_in_shape": bytes([4]) + block[:120], "index_past_vertices": bytes([3]) + shape0.replace(
                       words(0, 1, 2), words(0, 1, 9), 1) + words(0)}.items():
    with open(os.path.join(seeds, name), "wb") as f:
        f.write(data)
