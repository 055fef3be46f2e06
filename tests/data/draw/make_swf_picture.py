#!/usr/bin/python3
"""Writes swf_picture.inc: SWF streams written with struct from the record layout, and
what their frames look like, made without the runner:

- kSWFBlock (data version 6): frame 0 is a red square clipped by a disc-shaped mask
  (clip depth 5) and a green bar past the mask's depth, drawn under a colour
  transform; pycairo rasterises the same triangles with the disc as clip.
- frame 1 is a quad with a three-stop linear gradient fill and a quad with a repeating
  4 x 4 bitmap fill; numpy samples the gradient's 256 texels (the stop interpolation
  written out here) and the bitmap at each pixel centre, as nearest sampling does.
- kSWFV4Block: a version 4 stream (first word's top bit clear: nine-word sub-shape
  headers, no fringe data); kSWFV8Block: version 8, where a bitmap is a reference to a
  page entry and a gradient carries its page entry index.

Also writes the seeds of the SWF fuzz harness (fuzz/corpus/swf_data/).

Run: /usr/bin/python3 tests/data/draw/make_swf_picture.py > tests/data/draw/swf_picture.inc
"""
import math
import os
import struct

import cairo
import numpy as np

W = H = 32
RED, GREEN = 0xFF2020E0, 0xFF30C040                      # 0xAABBGGRR
STOPS = [(0, 0xFF0000FF), (128, 0xFF00FF00), (255, 0xFFFF0000)]   # red, green, blue
BITMAP = [[0xFF000000 | (0xFF if (x + y) % 2 else 0x30) << (8 * ((x + 2 * y) % 3)) for x in range(4)] for y in range(4)]
GREEN_MUL, GREEN_ADD = (128, 256, 256, 256), (50, 0, 0, 0)


def words(*values):
    return b"".join(struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def matrix(p0, p1, p2, p3, p4, p5):
    return words(float(p0), float(p1), float(p2), float(p3), float(p4), float(p5), 0, 0, 0)


IDENTITY = (1, 0, 0, 0, 1, 0)


def sub_shape(version, fill, line, verts, tris):
    head = [0, fill, line, len(verts), 0, 0, len(tris), 0, 0]
    if version >= 5:
        head += [0, 0]
    if version >= 6:
        head += [0, 0]
    return words(*head) + b"".join(words(float(x), float(y)) for x, y in verts) + b"".join(words(*t) for t in tris)


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], [(0, 1, 2), (0, 2, 3)]


def fan(cx, cy, r, n):
    verts = [(cx, cy)] + [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]
    return verts, [(0, 1 + k, 1 + (k + 1) % n) for k in range(n)]


def shape_item(version, cid, fill_style, polygon):
    xs = [x for x, _ in polygon[0]]
    ys = [y for _, y in polygon[0]]
    group = words(1, 0, 1) + fill_style + sub_shape(version, 0, -1, *polygon)
    return words(1, cid, float(min(xs)), float(max(xs)), float(min(ys)), float(max(ys)), 1) + group


def solid(colour):
    return words(1, colour)


def gradient(version, m, tpe=-1):
    head = words(2, 0) + (words(tpe) if version >= 8 else b"")
    return head + matrix(*m) + words(len(STOPS)) + b"".join(words(r, c) for r, c in STOPS)


def bitmap_fill(bitmap_id, m):
    return words(3, 0, bitmap_id) + matrix(*m)


def timeline_object(item, depth, clip, m, mul=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    return words(1, item, depth, clip, *mul, *add, 0.0, 0.0, 0.0, 0.0) + matrix(*m)


def stream(version, items, frames, bounds, head_version=True, masks=(), mask_size=(0, 0)):
    out = words(0x80000000, version) if head_version else words(0)
    out += words(len(items)) + b"".join(items)
    out += words(0, len(frames), *[float(b) for b in bounds], len(masks), *mask_size)
    for objects in frames:
        out += words(len(objects), 0.0, 0.0, 0.0, 0.0) + b"".join(objects)
    for runs in masks:
        out += words(len(runs)) + bytes(runs) + b"\0" * (-len(runs) % 4)
    return out


SQUARE = rect(0, 0, 600, 600)
DISC = fan(300, 300, 200, 16)
BAR = rect(0, 500, 600, 600)
QUAD = rect(0, 0, 400, 200)
GRADIENT_M = (32768 / 400, 0, -16384, 0, 0, 0)            # x 0..400 twips onto the gradient square
BITMAP_M = (0.05, 0, 0, 0, 0.05, 0)                       # twips to bitmap pixels

v = 6
raw = b"".join(words(c) for row in BITMAP for c in row)
items = [
    shape_item(v, 10, solid(RED), SQUARE),
    shape_item(v, 11, solid(0xFFFFFFFF), DISC),
    shape_item(v, 12, solid(GREEN), BAR),
    words(2, 7, 6, 4, 4, len(raw), 0, 0) + raw,
    shape_item(v, 13, gradient(v, GRADIENT_M), QUAD),
    shape_item(v, 14, bitmap_fill(7, BITMAP_M), QUAD),
]
frame0 = [timeline_object(1, 1, 5, (1, 0, 20, 0, 1, 20)), timeline_object(0, 3, 0, (1, 0, 20, 0, 1, 20)),
          timeline_object(2, 6, 0, (1, 0, 20, 0, 1, 20), GREEN_MUL, GREEN_ADD)]
frame1 = [timeline_object(4, 1, 0, (1, 0, 40, 0, 1, 40)), timeline_object(5, 2, 0, (1, 0, 40, 0, 1, 280))]
block = stream(v, items, [frame0, frame1], (0, 640, 0, 640))

v4 = stream(4, [shape_item(4, 1, solid(RED), SQUARE)], [[timeline_object(0, 1, 0, IDENTITY)]], (0, 600, 0, 600),
            head_version=False)
v8 = stream(8, [words(2, 7, 0, 0, 0, 3), shape_item(8, 2, bitmap_fill(7, BITMAP_M), QUAD),
                shape_item(8, 3, bitmap_fill(99, BITMAP_M), QUAD), shape_item(8, 4, gradient(8, GRADIENT_M, 1), QUAD)],
            [[timeline_object(1, 1, 0, IDENTITY)]], (-200, 400, 0, 300))
# A collision mask per frame as runs: 0x83 opens four set pixels, 0x04 five clear ones.
masked = stream(6, [shape_item(6, 1, solid(RED), rect(0, 0, 60, 60))], [[timeline_object(0, 1, 0, IDENTITY)]],
                (0, 60, 0, 60), masks=[[0x83, 0x04]], mask_size=(7, 9))


def transform(c, mul, add):
    out = 0
    for i in range(4):
        k = (c >> (8 * i)) & 255
        out |= max(0, min(255, add[i] + ((k * mul[i]) >> 8))) << (8 * i)
    return out


def rgba(c):
    return (c & 255) / 255, ((c >> 8) & 255) / 255, ((c >> 16) & 255) / 255, (c >> 24) / 255


def triangles(ctx, polygon, dx, dy):
    verts, tris = polygon
    for t in tris:
        ctx.move_to(*[(verts[t[0]][0] + dx) * 0.05, (verts[t[0]][1] + dy) * 0.05])
        for k in (1, 2):
            ctx.line_to((verts[t[k]][0] + dx) * 0.05, (verts[t[k]][1] + dy) * 0.05)
        ctx.close_path()


# Frame 0 through pycairo: the red square inside the disc, then the bar over it.
surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
ctx = cairo.Context(surface)
ctx.set_antialias(cairo.ANTIALIAS_NONE)
ctx.save()
triangles(ctx, DISC, 20, 20)
ctx.clip()
ctx.set_source_rgba(*rgba(RED))
triangles(ctx, SQUARE, 20, 20)
ctx.fill()
ctx.restore()
ctx.set_source_rgba(*rgba(transform(GREEN, GREEN_MUL, GREEN_ADD)))
triangles(ctx, BAR, 20, 20)
ctx.fill()
surface.flush()
data = np.frombuffer(surface.get_data(), np.uint8).reshape(H, surface.get_stride() // 4, 4)[:, :W]
frame0_pixels = data[:, :, [2, 1, 0, 3]]


# Frame 1 through numpy: the gradient's texels by the stop rule, sampled at pixel centres.
def sample(t):
    if t < STOPS[0][0]:
        return STOPS[0][1]
    nxt = next((k for k in range(1, len(STOPS)) if STOPS[k][0] >= t), None)
    if nxt is None:
        return STOPS[-1][1]
    (r0, c0), (r1, c1) = STOPS[nxt - 1], STOPS[nxt]
    f = 0 if r1 == r0 else ((t - r0) * 256) // (r1 - r0)
    return sum((((c0 >> s) & 255) * (256 - f) // 256 + f * ((c1 >> s) & 255) // 256) << s for s in (0, 8, 16, 24))


texels = np.array([[(sample(t) >> s) & 255 for s in (0, 8, 16, 24)] for t in range(256)], np.uint8)
frame1_pixels = np.zeros((H, W, 4), np.uint8)
cx = np.arange(W) + 0.5
cy = np.arange(H) + 0.5
for y in range(H):
    for x in range(W):
        sx, sy = cx[x] / 0.05 - 40, cy[y] / 0.05 - 40     # shape twips of the gradient quad
        if 0 <= sx < 400 and 0 <= sy < 200:
            u = (sx * GRADIENT_M[0] + GRADIENT_M[2]) / 32768 + 0.5
            frame1_pixels[y, x] = texels[min(255, max(0, int(math.floor(u * 256))))]
        by = cy[y] / 0.05 - 280
        if 0 <= sx < 400 and 0 <= by < 200:
            c = BITMAP[int(math.floor(by * 0.05)) % 4][int(math.floor(sx * 0.05)) % 4]
            frame1_pixels[y, x] = [(c >> s) & 255 for s in (0, 8, 16, 24)]


def table(name, pixels):
    rows = ["    {" + ", ".join("{%d, %d, %d, %d}" % tuple(int(v) for v in pixels[y, x]) for x in range(W)) + "}," for y in range(H)]
    return "constexpr uint8_t %s[%d][%d][4] = {\n%s\n};" % (name, H, W, "\n".join(rows))


def array(name, data):
    return "constexpr uint8_t %s[] = {%s};" % (name, ", ".join(str(b) for b in data))


seeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "fuzz", "corpus", "swf_data")
os.makedirs(seeds, exist_ok=True)
for name, data in (("version6_mask_and_fills", block), ("version4_short_headers", v4), ("version8_references", v8),
                   ("cut_in_dictionary", block[:200]), ("mask_runs", masked)):
    with open(os.path.join(seeds, name), "wb") as f:
        f.write(data)

print("// Made by make_swf_picture.py (struct, pycairo and numpy).")
print("#pragma once")
print(array("kSWFBlock", block))
print(array("kSWFV4Block", v4))
print(array("kSWFV8Block", v8))
print(array("kSWFMaskedBlock", masked))
print("constexpr int kSWFSize = %d;" % W)
print(table("kSWFFrame0", frame0_pixels))
print(table("kSWFFrame1", frame1_pixels))
