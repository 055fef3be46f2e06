#!/usr/bin/python3
"""Checks a frame drawn through one of the screen filters against Pillow and numpy.

    check_filter_frame.py overlay FILTER AMOUNT BASE.png OUT.png SPRITES_DIR
    check_filter_frame.py shader FILTER AMOUNT BASE.png OUT.png
    check_filter_frame.py window FILTER AMOUNT BASE.png OUT.png

overlay: OUT is BASE with the filter's overlay drawn over it at game resolution; the
expected picture is BASE with the filter's tile sprites (from the generated sprite PNGs)
tiled from the origin and composited at the filter's alphas with Pillow, plus the LCD
filter's additive green wash. shader: OUT is BASE drawn through the filter's shader
into the window, scaled; each source block of BASE (8 x 8 pixels of one colour) is
checked at the centre of its scaled copy against the filter's rule: channels snapped to
32 levels (16-bit) or the four greens by brightness (dot matrix), mixed in by AMOUNT.
window: BASE and OUT are the window read back without and with the shader pass; every
pixel of OUT is the filter's rule applied to the same pixel of BASE, and the pass is
visible (some pixel changed by more than the tolerance). Prints "ok" or what differs.
"""
import glob
import os
import sys

import numpy as np
from PIL import Image

TOLERANCE = 2        # 8-bit rounding of the GPU's blending


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(np.float64)


def sprite(folder, index):
    return Image.open(glob.glob(os.path.join(folder, "%03d_*.png" % index))[0]).convert("RGBA")


def tiled(base, tile, alpha):
    """Tiles the sprite from the origin over base at the given alpha (source-over)."""
    h, w = base.shape[:2]
    layer = Image.new("RGBA", (w, h))
    for y in range(0, h, tile.height):
        for x in range(0, w, tile.width):
            layer.paste(tile, (x, y))
    return once(base, layer, alpha)


def once(base, image, alpha):
    src = np.asarray(image).astype(np.float64)
    a = src[..., 3:4] / 255 * alpha
    return src[..., :3] * a + base * (1 - a)


def overlay(filter_id, amount, base, folder):
    a = min(max(amount, 0), 1)
    if filter_id in (1, 2):
        base = tiled(base, sprite(folder, 85), 0.34 * a)
    if filter_id == 1:
        base = once(base, sprite(folder, 139), 0.85 * a)
    if filter_id in (3, 5):
        base = tiled(base, sprite(folder, 64), 0.3 * a)
    if filter_id == 3:
        wash = np.array([0x3C, 0xFF, 0x5A], dtype=np.float64)   # 0x5AFF3C as R, G, B
        base = np.minimum(base + wash * 0.018 * a, 255)
    return base


GREENS = np.array([[0.059, 0.220, 0.059], [0.188, 0.384, 0.188], [0.545, 0.675, 0.059], [0.608, 0.737, 0.059]])


def shaded(filter_id, amount, colour):
    c = colour / 255
    if filter_id == 4:
        target = np.floor(c * 31 + 0.5) / 31
    else:
        light = float(np.dot(c, [0.299, 0.587, 0.114]))
        target = GREENS[int(np.floor(min(max(light, 0), 0.999) * 4))]
    return (c + (target - c) * min(max(amount, 0), 1)) * 255


def near_step(filter_id, colour):
    """Colours whose rule sits on a rounding edge, where the GPU may fall either way."""
    c = colour / 255
    if filter_id == 4:
        x = c * 31 + 0.5
        return bool(np.any(np.abs(x - np.round(x)) < 0.02))
    light = float(np.dot(c, [0.299, 0.587, 0.114])) * 4
    return abs(light - round(light)) < 0.02


def window(filter_id, amount, base, out):
    c = base / 255
    if filter_id == 4:
        x = c * 31 + 0.5
        target = np.floor(x) / 31
        edge = np.any(np.abs(x - np.round(x)) < 0.02, axis=2)
    else:
        light = c @ np.array([0.299, 0.587, 0.114])
        target = GREENS[np.floor(np.clip(light, 0, 0.999) * 4).astype(int)]
        edge = np.abs(light * 4 - np.round(light * 4)) < 0.02
    a = min(max(amount, 0), 1)
    want = (c + (target - c) * a) * 255
    off = (np.abs(out - want).max(axis=2) > TOLERANCE) & ~edge
    if off.any():
        y, x = np.argwhere(off)[0]
        return "pixel %d,%d: %s from %s, want %s" % (x, y, out[y, x], base[y, x], np.round(want[y, x]))
    if np.abs(out - base).max() <= TOLERANCE:
        return "the pass changed nothing"
    return "ok"


def main():
    kind, filter_id, amount = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    base, out = rgb(sys.argv[4]), rgb(sys.argv[5])
    if kind == "window":
        print(window(filter_id, amount, base, out))
        return
    if kind == "overlay":
        want = overlay(filter_id, amount, base, sys.argv[6])
        worst = np.abs(out - want).max()
        if worst > TOLERANCE:
            y, x = np.unravel_index(np.abs(out - want).max(axis=2).argmax(), out.shape[:2])
            print("pixel %d,%d: %s, want %s" % (x, y, out[y, x], np.round(want[y, x])))
            return
        print("ok")
        return
    scale = out.shape[1] / base.shape[1]
    checked = 0
    for by in range(0, base.shape[0], 8):
        for bx in range(0, base.shape[1], 8):
            colour = base[by + 4, bx + 4]
            if near_step(filter_id, colour):
                continue
            got = out[int((by + 4) * scale), int((bx + 4) * scale)]
            want = shaded(filter_id, amount, colour)
            if np.abs(got - want).max() > TOLERANCE:
                print("block %d,%d colour %s: %s, want %s" % (bx, by, colour, got, np.round(want)))
                return
            checked += 1
    print("ok" if checked > 100 else "only %d blocks checked" % checked)


if __name__ == "__main__":
    main()
