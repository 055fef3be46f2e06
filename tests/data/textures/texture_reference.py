#!/usr/bin/python3
"""Outside references for the texture tests, made with Pillow and numpy.

  mips IN.raw W H OUT.raw      levels 1.. of RGBA pixels by a 2 x 2 box filter (sums
                               floored), pairs along a side of 1, until 1 x 1
  page OUT.png W H SEED        an opaque RGBA page of random pixels
  affine PAGE.png CASES OUT.raw W H
                               each line of CASES: srcX srcY srcW srcH xOff yOff cropW
                               cropH xorig yorig x y xscale yscale angle; the page entry
                               drawn scaled and rotated onto a transparent W x H canvas,
                               sampled nearest by Image.transform
"""
import math
import sys

import numpy as np
from PIL import Image


def half(a):
    h, w = a.shape[:2]
    nh, nw = max(h // 2, 1), max(w // 2, 1)
    a = a.astype(np.uint32)
    if h > 1 and w > 1:
        b = a[:2 * nh, :2 * nw]
        s = b[0::2, 0::2] + b[0::2, 1::2] + b[1::2, 0::2] + b[1::2, 1::2]
        return (s // 4).astype(np.uint8)
    if h == 1:
        b = a[:, :2 * nw]
        return ((b[:, 0::2] + b[:, 1::2]) // 2).astype(np.uint8)
    b = a[:2 * nh]
    return ((b[0::2] + b[1::2]) // 2).astype(np.uint8)


def mips(src, w, h, out):
    a = np.fromfile(src, dtype=np.uint8).reshape(h, w, 4)
    levels = []
    while a.shape[0] > 1 or a.shape[1] > 1:
        a = half(a)
        levels.append(a.tobytes())
    with open(out, "wb") as f:
        f.write(b"".join(levels))


def page(out, w, h, seed):
    rng = np.random.default_rng(seed)
    a = rng.integers(0, 256, size=(h, w, 4), dtype=np.uint8)
    a[:, :, 3] = 255
    Image.fromarray(a, "RGBA").save(out)


def affine(page_png, cases, out, w, h):
    img = Image.open(page_png).convert("RGBA")
    result = []
    for line in open(cases):
        if not line.strip():
            continue
        sx, sy, sw, sh, xo_, yo_, cw, ch, xorig, yorig, x, y, xs, ys, angle = map(float, line.split())
        left, top = -xs * (xorig - xo_), -ys * (yorig - yo_)
        if abs(angle) < 0.001:
            s, c = 0.0, 1.0
        else:
            s, c = math.sin(angle), math.cos(angle)
        kx, ky = sw / cw, sh / ch
        # Output pixel (ox, oy) -> offset (dx, dy) = R^-1 (o - pos) -> page coordinates.
        data = (kx * c / xs, -kx * s / xs, sx + kx * (-c * x + s * y - left) / xs,
                ky * s / ys, ky * c / ys, sy + ky * (-s * x - c * y - top) / ys)
        drawn = np.asarray(img.transform((int(w), int(h)), Image.AFFINE, data, resample=Image.NEAREST))
        oy, ox = np.mgrid[0:int(h), 0:int(w)] + 0.5
        X, Y = ox - x, oy - y
        u = (c * X - s * Y - left) / xs
        v = (s * X + c * Y - top) / ys
        inside = (u >= 0) & (u < cw) & (v >= 0) & (v < ch)
        canvas = np.where(inside[:, :, None], drawn, 0).astype(np.uint8)
        result.append(canvas.tobytes())
    with open(out, "wb") as f:
        f.write(b"".join(result))


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "mips":
        mips(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif kind == "page":
        page(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif kind == "affine":
        affine(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.exit("unknown kind " + kind)
