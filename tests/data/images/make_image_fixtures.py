#!/usr/bin/python3
"""Makes the small image fixtures of the gfx tests with standard tools (Pillow,
ImageMagick, cjpeg, giflib's gif2rgb) and the table of what they decode to:
Pillow's RGBA for PNG and GIF, djpeg's output for JPEG (the same libjpeg), and the
16-bit PNGs' high bytes. Run with Debian's /usr/bin/python3 from anywhere; it rewrites
the files beside it and images_expected.inc. Deterministic (fixed seeds)."""
import os
import subprocess
import tempfile
import zlib

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20261212)
entries = []  # (file, width, height, rgba bytes)


def path(name):
    return os.path.join(HERE, name)


def smooth_rgb(w, h):
    """A gradient with mild noise: compresses small, exercises every channel."""
    y, x = np.mgrid[0:h, 0:w]
    r = (x * 255 // max(w - 1, 1))
    g = (y * 255 // max(h - 1, 1))
    b = ((x + y) * 97) % 256
    img = np.stack([r, g, b], axis=-1).astype(np.int32) + rng.integers(-12, 13, (h, w, 3))
    return np.clip(img, 0, 255).astype(np.uint8)


def add(name, rgba):
    h, w = rgba.shape[:2]
    entries.append((name, w, h, rgba.astype(np.uint8).tobytes()))


def pillow_rgba(name):
    return np.asarray(Image.open(path(name)).convert("RGBA"))


# ---------------------------------------------------------------- PNG
W, H = 13, 7
rgb = smooth_rgb(W, H)
alpha = rng.integers(0, 256, (H, W), dtype=np.uint8)
grey = rgb[:, :, 0]

Image.fromarray(grey, "L").save(path("png_grey8.png"))
Image.fromarray(np.stack([grey, alpha], -1), "LA").save(path("png_grey_alpha.png"))
Image.fromarray(rgb, "RGB").save(path("png_rgb.png"))
Image.fromarray(np.dstack([rgb, alpha]), "RGBA").save(path("png_rgba.png"))
Image.fromarray((grey > 128).astype(np.uint8) * 255, "L").convert("1").save(path("png_grey1.png"))

pal = Image.fromarray(rgb, "RGB").quantize(colors=16)
pal.save(path("png_palette4.png"), bits=4)
pal_t = pal.copy()
trns = bytes(int(v) for v in rng.integers(0, 256, 16))
pal_t.save(path("png_palette_trns.png"), transparency=trns)

for name in ["png_grey8.png", "png_grey_alpha.png", "png_rgb.png", "png_rgba.png", "png_grey1.png",
             "png_palette4.png", "png_palette_trns.png"]:
    add(name, pillow_rgba(name))

# 16-bit channels: the reader keeps each channel's high byte.
rgb16 = rng.integers(0, 65536, (H, W, 3), dtype=np.uint16)
with tempfile.TemporaryDirectory() as tmp:
    raw = os.path.join(tmp, "rgb16.raw")
    rgb16.astype(">u2").tofile(raw)
    subprocess.run(["/usr/bin/convert", "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"rgb:{raw}",
                    "-define", "png:exclude-chunks=date,time", f"png48:{path('png_rgb16.png')}"], check=True)
add("png_rgb16.png", np.dstack([(rgb16 >> 8).astype(np.uint8), np.full((H, W), 255, np.uint8)]))

grey16 = rng.integers(0, 65536, (H, W), dtype=np.uint16)
Image.fromarray(grey16.astype(np.uint16), "I;16").save(path("png_grey16.png"))
g8 = (grey16 >> 8).astype(np.uint8)
add("png_grey16.png", np.dstack([g8, g8, g8, np.full((H, W), 255, np.uint8)]))

# Adam7 interlacing, from ImageMagick.
subprocess.run(["/usr/bin/convert", path("png_rgba.png"), "-interlace", "PNG", "-define",
                "png:exclude-chunks=date,time", f"png32:{path('png_interlaced.png')}"], check=True)
add("png_interlaced.png", pillow_rgba("png_interlaced.png"))

# ---------------------------------------------------------------- JPEG
JW, JH = 40, 24
with tempfile.TemporaryDirectory() as tmp:
    ppm = os.path.join(tmp, "in.ppm")
    Image.fromarray(smooth_rgb(JW, JH), "RGB").save(ppm)
    variants = {
        "jpeg_420.jpg": [],
        "jpeg_grey.jpg": ["-grayscale"],
        "jpeg_progressive.jpg": ["-progressive", "-sample", "1x1"],
        "jpeg_restart.jpg": ["-restart", "1", "-sample", "2x1"],
    }
    for name, opts in variants.items():
        subprocess.run(["/usr/bin/cjpeg", *opts, "-outfile", path(name), ppm], check=True)
        out = os.path.join(tmp, "out.pnm")
        subprocess.run(["/usr/bin/djpeg", "-pnm", "-outfile", out, path(name)], check=True)
        img = np.asarray(Image.open(out).convert("RGB"))
        add(name, np.dstack([img, np.full(img.shape[:2], 255, np.uint8)]))

# ---------------------------------------------------------------- GIF
GW, GH = 11, 9
idx = rng.integers(0, 8, (GH, GW), dtype=np.uint8)
gif = Image.fromarray(idx, "P")
palette = [int(v) for v in rng.integers(0, 256, 8 * 3)]
gif.putpalette(palette)
gif.save(path("gif_transparent.gif"), transparency=3)
subprocess.run(["/usr/bin/convert", path("gif_transparent.gif"), "-interlace", "GIF",
                path("gif_interlaced.gif")], check=True)
with tempfile.TemporaryDirectory() as tmp:
    raw = os.path.join(tmp, "rgb.raw")
    smooth_rgb(GW, GH).tofile(raw)
    with open(path("gif_gif2rgb.gif"), "wb") as out:
        subprocess.run(["/usr/bin/gif2rgb", "-1", "-c", "4", "-s", str(GW), str(GH), raw], stdout=out, check=True)


def fill_transparent(rgba):
    """The fill rule: each transparent pixel in row order takes the integer mean colour
    of the opaque pixels of its 3 x 3 neighbourhood; its alpha stays 0."""
    out = rgba.astype(np.int64).copy()
    h, w = out.shape[:2]
    for y in range(h):
        for x in range(w):
            if out[y, x, 3] != 0:
                continue
            acc, n = [0, 0, 0], 0
            for ny in range(max(0, y - 1), min(h, y + 2)):
                for nx in range(max(0, x - 1), min(w, x + 2)):
                    if out[ny, nx, 3] != 0:
                        for c in range(3):
                            acc[c] += out[ny, nx, c]
                        n += 1
            if n:
                out[y, x, :3] = [a // n for a in acc]
    return out.astype(np.uint8)


for name in ["gif_transparent.gif", "gif_interlaced.gif", "gif_gif2rgb.gif"]:
    add(name, pillow_rgba(name))
entries.append(("gif_transparent.gif#fill", GW, GH, fill_transparent(pillow_rgba("gif_transparent.gif")).tobytes()))

# ---------------------------------------------------------------- table
with open(path("images_expected.inc"), "w") as f:
    f.write("// Made by make_image_fixtures.py: fixture file, decoded size, CRC-32 of the RGBA bytes,\n")
    f.write("// first pixel as a little-endian word. \"#fill\" means the GIF read with the fill flag.\n")
    for name, w, h, data in entries:
        first = int.from_bytes(data[:4], "little")
        f.write(f'{{"{name}", {w}, {h}, 0x{zlib.crc32(data):08X}u, 0x{first:08X}u}},\n')
print("\n".join(f"{n}: {os.path.getsize(path(n.split('#')[0]))} bytes" for n, *_ in entries))

# ---------------------------------------------------------------- DDS (header fields only)
subprocess.run(["/usr/bin/convert", "-size", "16x8", "gradient:red-blue", "-alpha", "set", "-define", "dds:compression=dxt5",
                "-define", "dds:mipmaps=4", f"dds:{path('dds_dxt5.dds')}"], check=True)
