#!/usr/bin/python3
"""Writes filter_table.inc: a 16 x 16 test image of 4 x 4 blocks, and what a tint filter
and a 3 x 3 box blur make of it, computed with numpy. The layer test draws the same
blocks on Mesa, runs the filters through the filter host with shaders of its own and
compares the read-back pixels with these rows.

Run: /usr/bin/python3 tests/data/layers/make_filter_table.py > tests/data/layers/filter_table.inc
"""
import numpy as np

N = 16
TINT = np.array([0.5, 1.0, 0.25])


def block_colour(bx, by):
    # Every block differs from its neighbours in every channel.
    return (bx * 64 + 32, by * 64 + 32, (bx + by) * 30 + 10)


def image():
    img = np.zeros((N, N, 3), dtype=np.float64)
    for y in range(N):
        for x in range(N):
            img[y, x] = block_colour(x // 4, y // 4)
    return img


def tint(img):
    return np.floor(img * TINT + 0.5)


def box_blur(img):
    # Edges repeat their outer pixels (the surface sampler clamps).
    padded = np.pad(img, ((1, 1), (1, 1), (0, 0)), mode="edge")
    out = np.zeros_like(img)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            out += padded[1 + dy:1 + dy + N, 1 + dx:1 + dx + N]
    return np.floor(out / 9.0 + 0.5)


def rows(name, img):
    print("constexpr uint8_t %s[%d][%d][3] = {" % (name, N, N))
    for y in range(N):
        cells = ", ".join("{%d, %d, %d}" % tuple(int(v) for v in img[y, x]) for x in range(N))
        print("    {%s}," % cells)
    print("};")


print("// Made by make_filter_table.py (numpy); rows top to bottom, red, green, blue.")
print("constexpr int kFilterSize = %d;" % N)
print("constexpr float kTint[3] = {%s};" % ", ".join(repr(float(v)) + "f" for v in TINT))
img = image()
rows("kSourcePixels", img)
rows("kTintedPixels", tint(img))
rows("kBlurredPixels", box_blur(img))
