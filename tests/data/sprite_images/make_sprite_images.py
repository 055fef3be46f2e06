#!/usr/bin/python3
"""Makes the image strips the sprite-loading tests add as sprites (PNG and JPEG by
Pillow, GIF by ImageMagick) and sprite_images_expected.inc: for each case the frames
Pillow decodes, cut into equal strips, after the background removal and edge
smoothing the case asks for; and, for the background loader, each frame's crop to
its visible pixels and the frames' common bounds. Run with Debian's /usr/bin/python3;
it rewrites the files beside it. Deterministic."""
import os
import subprocess

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


# ---------------------------------------------------------------- the images

# 10 x 4, cut into 3 frames of 3 columns (the last column unused). Magenta is the
# background (the bottom-left pixel); the rest has a few partly transparent pixels.
MAGENTA = (255, 0, 255, 255)
strip = np.zeros((4, 10, 4), np.uint8)
strip[:, :] = MAGENTA
strip[1, 1] = (255, 255, 255, 255)
strip[1:3, 4] = (10, 200, 30, 128)
strip[0, 5] = (0, 0, 250, 255)
strip[2, 6:9] = (90, 60, 30, 255)
strip[3, 9] = (1, 2, 3, 4)
Image.fromarray(strip, "RGBA").save(path("strip.png"))

# 12 x 5 on a transparent ground, 3 frames of 4: what the background loader crops.
sparse = np.zeros((5, 12, 4), np.uint8)
sparse[1, 1] = (200, 10, 10, 255)
sparse[3, 2] = (10, 200, 10, 90)
sparse[0:2, 6] = (10, 10, 200, 255)
sparse[4, 11] = (250, 250, 250, 1)
Image.fromarray(sparse, "RGBA").save(path("sparse.png"))

# A JPEG strip of 2 frames; JPEG data has no alpha.
y, x = np.mgrid[0:5, 0:12]
jpeg = np.stack([x * 20, y * 50, (x * y * 7) % 256], -1).astype(np.uint8)
Image.fromarray(jpeg, "RGB").save(path("strip.jpg"), quality=90)

# A GIF strip of 2 frames with a transparent colour, written by ImageMagick.
gif = np.zeros((3, 8, 4), np.uint8)
gif[:, :] = (0, 0, 0, 0)
gif[1, 1:3] = (255, 0, 0, 255)
gif[0, 5] = (0, 255, 0, 255)
gif[2, 6] = (0, 0, 255, 255)
Image.fromarray(gif, "RGBA").save("/tmp/sprite_images_gif_source.png")
subprocess.run(["/usr/bin/convert", "/tmp/sprite_images_gif_source.png", path("strip.gif")], check=True)
os.remove("/tmp/sprite_images_gif_source.png")


def decoded(name):
    return np.asarray(Image.open(path(name)).convert("RGBA")).astype(np.uint32)


# ---------------------------------------------------------------- clean-up rules


def packed(rgba):
    """Pixels as u32: red in bits 0-7, alpha in 24-31."""
    return rgba[..., 0] | rgba[..., 1] << 8 | rgba[..., 2] << 16 | rgba[..., 3] << 24


def remove_background(p):
    h, w = p.shape
    back = p[h - 1, 0] & 0xFFFFFF
    p = np.where((p & 0xFFFFFF) == back, back, p)
    # Transparent pixels take the colour of their first opaque neighbour, scanning in
    # place (a pixel recoloured earlier stays transparent, so never serves).
    for yy in range(h):
        for xx in range(w):
            if p[yy, xx] >> 24 != 0:
                continue
            for nx, ny in ((xx - 1, yy), (xx + 1, yy), (xx, yy - 1), (xx, yy + 1)):
                if 0 <= nx < w and 0 <= ny < h and p[ny, nx] > 0xFFFFFF:
                    p[yy, xx] = p[ny, nx] & 0xFFFFFF
                    break
    return p


def smooth_edges(p):
    h, w = p.shape
    for yy in range(h):
        for xx in range(w):
            if p[yy, xx] >> 24 != 0:
                continue
            for ny in range(max(yy - 1, 0), min(yy + 2, h)):
                for nx in range(max(xx - 1, 0), min(xx + 2, w)):
                    if p[ny, nx] >> 24 >= 32:
                        p[ny, nx] -= 0x20000000
    return p


def frames_of(name, count, remove_back, smooth):
    p = packed(decoded(name)).astype(np.int64)
    if remove_back:
        p = p | 0xFF000000  # the converting form makes every pixel opaque first
        p = remove_background(p)
        if smooth:
            p = smooth_edges(p)
    fw = p.shape[1] // count
    return fw, p.shape[0], [p[:, k * fw:(k + 1) * fw] for k in range(count)]


def crops(name, count):
    """Each frame's entry (x, y, w, h, x offset, y offset) and the common bounds."""
    a = decoded(name)[..., 3]
    fw = a.shape[1] // count
    entries, box = [], [None, None, None, None]  # left, top, right, bottom
    for k in range(count):
        ys, xs = np.nonzero(a[:, k * fw:(k + 1) * fw])
        left, right, top, bottom = xs.min(), xs.max(), ys.min(), ys.max()
        entries.append((k * fw + left, top, right - left + 1, bottom - top + 1, left, top))
        box = [min(v, b) if b is not None else v for v, b in zip((left, top), box[:2])] + \
              [max(v, b) if b is not None else v for v, b in zip((right, bottom), box[2:])]
    return fw, entries, box


# ---------------------------------------------------------------- the table

cases = [
    ("strip.png", 3, False, False),
    ("strip.png", 3, True, False),
    ("strip.png", 3, True, True),
    ("strip.png", 3, False, True),   # smoothing needs background removal
    ("strip.png", 0, False, False),  # 0 frames load the image whole
    ("sparse.png", 3, False, False),
    ("strip.jpg", 2, False, False),
    ("strip.gif", 2, False, False),
    ("strip.gif", 2, True, True),
]
out = ["// Made by make_sprite_images.py from Pillow's decoding of the strips beside it.", ""]
rows = []
for n, (name, count, rb, sm) in enumerate(cases):
    fw, h, frames = frames_of(name, max(count, 1), rb, sm)
    values = ", ".join("0x%08X" % v for f in frames for v in f.flatten())
    out.append("const uint32_t kPixels%d[] = {%s};" % (n, values))
    rows.append('    {"%s", %d, %s, %s, %d, %d, %d, kPixels%d},' %
                (name, count, str(rb).lower(), str(sm).lower(), max(count, 1), fw, h, n))
out.append("")
out.append("const StripCase kStripCases[] = {")
out += rows
out.append("};")
out.append("")
crop_rows = []
for name, count in (("sparse.png", 3), ("strip.gif", 2)):
    fw, entries, box = crops(name, count)
    for k, e in enumerate(entries):
        crop_rows.append('    {"%s", %d, %d, {%s}, {%s}},' % (name, count, k, ", ".join(str(int(v)) for v in e),
                                                           ", ".join(str(int(v)) for v in box)))
out.append("const CropCase kCropCases[] = {")
out += crop_rows
out.append("};")
with open(path("sprite_images_expected.inc"), "w") as f:
    f.write("\n".join(out) + "\n")
