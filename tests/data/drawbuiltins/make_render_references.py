#!/usr/bin/python3
"""Writes the reference rasters of the drawing built-in render tests: for each shape a
96 x 48 coverage image (one byte a pixel, 0..255) drawn by Pillow at 8 times the size
and averaged down, so that a pixel's value is the share of it the shape covers; and
the sprite frame of ../sprites/page.png cropped and scaled by Pillow."""
import math
import os

from PIL import Image, ImageDraw

W, H, S = 96, 48, 8
here = os.path.dirname(os.path.abspath(__file__))


def coverage(name, draw_fn):
    big = Image.new("L", (W * S, H * S), 0)
    draw_fn(ImageDraw.Draw(big))
    small = big.resize((W, H), Image.BOX)
    with open(os.path.join(here, name + ".cov"), "wb") as f:
        f.write(small.tobytes())


def scaled(points):
    return [(x * S, y * S) for x, y in points]


# draw_rectangle(6, 5, 29, 20, false): a filled rectangle covering pixels 6..29 and 5..20.
coverage("rectangle", lambda d: d.polygon(scaled([(6, 5), (30, 5), (30, 21), (6, 21)]), fill=255))

# A triangle strip of six vertices: two bands joined at the middle.
STRIP = [(4, 40), (10, 28), (20, 42), (28, 24), (40, 44), (50, 30)]


def strip(d):
    for i in range(len(STRIP) - 2):
        d.polygon(scaled(STRIP[i:i + 3]), fill=255)


coverage("strip", strip)

# Circles and triangles are moved by the legacy pixel offsets (1, 1); rectangles grow by
# them at their bottom-right corner, in whichever order the corners come; script-built
# primitives stay where they are given.
# draw_circle(40, 20, 14, false) at 64 segments: the polygon of its points.
coverage("circle", lambda d: d.polygon(
    scaled([(41 + 14 * math.cos(2 * math.pi * i / 64), 21 + 14 * math.sin(2 * math.pi * i / 64))
            for i in range(64)]), fill=255))

# draw_triangle(8, 4, 56, 10, 20, 44, 0).
coverage("triangle", lambda d: d.polygon(scaled([(9, 5), (57, 11), (21, 45)]), fill=255))

# The sprite frame: 12 x 10 at (4, 2) of the page, as it is and twice the size.
page = Image.open(os.path.join(here, "..", "sprites", "page.png")).convert("RGBA")
frame = page.crop((4, 2, 16, 12))
with open(os.path.join(here, "frame.rgba"), "wb") as f:
    f.write(frame.tobytes())
with open(os.path.join(here, "frame_x2.rgba"), "wb") as f:
    f.write(frame.resize((24, 20), Image.NEAREST).tobytes())
