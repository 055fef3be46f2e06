#!/usr/bin/python3
"""Peer side of bench_image_decode: writes a 1024 x 1024 RGBA PNG texture page and a
1024 x 1024 JPEG into the given folder, times Pillow's decode of each (the best mean
of several rounds) and prints "png_ms=<ms> jpeg_ms=<ms>"."""
import os
import sys
import time

import numpy as np
from PIL import Image

folder = sys.argv[1]
rng = np.random.default_rng(7)
side = 1024
y, x = np.mgrid[0:side, 0:side]
# A page-like picture: smooth shapes, hard edges and a little noise, some transparency.
rgb = np.stack([(x * 3 + y) % 256, (np.hypot(x - 512, y - 512) * 2) % 256, ((x // 64 + y // 64) % 2) * 200 + 20], -1)
rgb = np.clip(rgb + rng.integers(-6, 7, rgb.shape), 0, 255).astype(np.uint8)
alpha = np.where((x // 128 + y // 128) % 3 == 0, 0, 255).astype(np.uint8)
png = os.path.join(folder, "page.png")
jpg = os.path.join(folder, "photo.jpg")
Image.fromarray(np.dstack([rgb, alpha]), "RGBA").save(png)
Image.fromarray(rgb, "RGB").save(jpg, quality=90)


def best_ms(path, mode):
    best = float("inf")
    for _ in range(5):
        n = 5
        start = time.perf_counter()
        for _ in range(n):
            with Image.open(path) as im:
                im.convert(mode).load()
        best = min(best, (time.perf_counter() - start) / n * 1000)
    return best


print(f"png_ms={best_ms(png, 'RGBA'):.3f} jpeg_ms={best_ms(jpg, 'RGBA'):.3f}")
