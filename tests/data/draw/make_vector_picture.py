#!/usr/bin/python3
"""Writes vector_picture.inc: a vector block (data version 4, one shape) of solid
triangulated polygons and outline triangles, written with struct from the record
layout, and the same triangles rasterised by pycairo (no anti-aliasing) into a
32 x 32 picture under the frame matrix the test draws with.

Run: /usr/bin/python3 tests/data/draw/make_vector_picture.py > tests/data/draw/vector_picture.inc
"""
import math
import struct

import cairo

W = H = 32
SCALE, ANGLE, X, Y = 1.5, 30.0, 16.0, 14.0
RED, GREEN, BLUE = 0xFF2020E0, 0xFF30C040, 0xFFD06010   # 0xAABBGGRR


def words(*values):
    return b"".join(struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def fan(cx, cy, r, n):
    verts = [(cx, cy)] + [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]
    tris = [(0, 1 + k, 1 + (k + 1) % n) for k in range(n)]
    return verts, tris


def sub_shape(fill, line, fill_verts, tris, line_verts=(), line_tris=()):
    head = words(0, fill, line, len(fill_verts), 0, 0, len(tris), len(line_verts), len(line_tris), 0, 0, 0, 0)
    body = b"".join(words(float(x), float(y)) for x, y in fill_verts) + b"".join(words(*t) for t in tris)
    body += b"".join(words(float(x), float(y)) for x, y in line_verts) + b"".join(words(*t) for t in line_tris)
    return head + body


hexagon = fan(-3.0, -2.0, 6.0, 6)
quad = ([(0.0, 0.0), (8.0, 0.0), (8.0, 7.0), (0.0, 7.0)], [(0, 1, 2), (0, 2, 3)])
bar = ([(-8.0, 6.0), (6.0, 6.0), (6.0, 8.0), (-8.0, 8.0)], [(0, 1, 2), (0, 2, 3)])
subs = [sub_shape(0, -1, *hexagon), sub_shape(1, -1, *quad), sub_shape(-1, 0, [], [], *bar)]
group = words(2, 1, len(subs)) + words(1, RED) + words(1, GREEN) + words(BLUE) + b"".join(subs)
shape = words(0, -9.0, 8.0, -8.0, 8.0, 1) + group
block = words(1, 0, 1) + shape + words(0)


def rgba(c):
    return (c & 255) / 255, ((c >> 8) & 255) / 255, ((c >> 16) & 255) / 255, (c >> 24) / 255


surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
ctx = cairo.Context(surface)
ctx.set_antialias(cairo.ANTIALIAS_NONE)
# The frame matrix: scale, then rotate (x' = cos x + sin y, y' = -sin x + cos y, so a
# positive angle turns counter-clockwise on a y-down screen), then translate.
a = math.radians(ANGLE)
ctx.set_matrix(cairo.Matrix(SCALE * math.cos(a), -SCALE * math.sin(a), SCALE * math.sin(a), SCALE * math.cos(a), X, Y))
for (verts, tris), colour in ((hexagon, RED), (quad, GREEN), (bar, BLUE)):
    ctx.set_source_rgba(*rgba(colour))
    for t in tris:
        ctx.move_to(*verts[t[0]])
        ctx.line_to(*verts[t[1]])
        ctx.line_to(*verts[t[2]])
        ctx.close_path()
        ctx.fill()
surface.flush()
data = surface.get_data()
stride = surface.get_stride()
pixels = []
for y in range(H):
    row = []
    for x in range(W):
        b, g, r, al = data[y * stride + 4 * x: y * stride + 4 * x + 4]
        row.append("{%d, %d, %d, %d}" % (r, g, b, al))
    pixels.append("    {" + ", ".join(row) + "},")

print("// Made by make_vector_picture.py (struct and pycairo).")
print("constexpr uint8_t kPictureBlock[] = {%s};" % ", ".join(str(b) for b in block))
print("constexpr float kPictureScale = %r, kPictureAngle = %r, kPictureX = %r, kPictureY = %r;" % (SCALE, ANGLE, X, Y))
print("constexpr int kPictureSize = %d;" % W)
print("constexpr uint8_t kPicturePixels[%d][%d][4] = {" % (H, W))
print("\n".join(pixels))
print("};")
