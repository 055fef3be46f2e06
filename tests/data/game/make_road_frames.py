#!/usr/bin/python3
"""Rasterises recorded road frames with Pillow and numpy, independently of the runner:

    make_road_frames.py ASSETS_DIR FRAMES_DIR

ASSETS_DIR is the generated game art (build/<kind>/assets/game, with assets.json);
FRAMES_DIR holds one NAME.log.gz per frame, as road_frame_test writes them with
TW_ROAD_FRAMES_OUT set: one drawing call a line, its name and arguments (sprites by
index, colours as 0xBBGGRR integers). For each log it writes NAME.png, 320 x 224.

The calls are drawn the way an OpenGL rasteriser fills them: a pixel belongs to a
shape when its centre lies inside; textures are sampled at the nearest texel; sprites
and texts are blended over what is there by their alpha.
"""
import gzip
import json
import math
import os
import shlex
import sys

import numpy as np
from PIL import Image

W, H = 320, 224
FONT_SPRITE = 49
FONT_MAP = (" !\"'(),-./0123456789:;<=>?+*%\u00b0ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00c4\u00d6\u00dc[]@")


def rgb(colour):
    colour = int(colour)
    return (colour & 255, (colour >> 8) & 255, (colour >> 16) & 255)


class Sprites:
    def __init__(self, folder):
        with open(os.path.join(folder, "assets.json"), encoding="utf-8") as f:
            self.entries = json.load(f)["sprites"]
        self.folder = folder
        self.cache = {}

    def frames(self, index):
        """(strip as float RGBA array, frame width, frame count, origin)."""
        if index not in self.cache:
            entry = self.entries[index]
            strip = Image.open(os.path.join(self.folder, entry["strip"]["image"])).convert("RGBA")
            count = entry["strip"]["frames"]
            self.cache[index] = (np.asarray(strip, dtype=np.float64) / 255.0, strip.width // count, count,
                                 entry.get("origin", [0, 0]))
        return self.cache[index]


class Canvas:
    def __init__(self, sprites):
        self.image = np.zeros((H, W, 3))
        self.sprites = sprites
        self.colour = 0xFFFFFF
        self.precision = 24
        self.halign = 0
        self.vertices = []

    # ------------------------------------------------------------ shapes
    def polygon(self, points, colour):
        """Fills a convex polygon given in surface coordinates: the pixels whose centres
        (x + 0.5, y + 0.5) lie inside or on its edges, as a fan of triangles."""
        for i in range(1, len(points) - 1):
            self.triangle(points[0], points[i], points[i + 1], colour)

    def triangle(self, a, b, c, colour):
        area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if area == 0:
            return
        x0 = max(0, int(math.floor(min(a[0], b[0], c[0]) - 0.5)))
        x1 = min(W - 1, int(math.ceil(max(a[0], b[0], c[0]))))
        y0 = max(0, int(math.floor(min(a[1], b[1], c[1]) - 0.5)))
        y1 = min(H - 1, int(math.ceil(max(a[1], b[1], c[1]))))
        if x0 > x1 or y0 > y1:
            return
        px, py = np.meshgrid(np.arange(x0, x1 + 1) + 0.5, np.arange(y0, y1 + 1) + 0.5)
        sign = 1 if area > 0 else -1

        def edge(p, q):
            return ((q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])) * sign

        inside = (edge(a, b) >= 0) & (edge(b, c) >= 0) & (edge(c, a) >= 0)
        self.image[y0:y1 + 1, x0:x1 + 1][inside] = np.array(rgb(colour)) / 255.0

    def rectangle(self, x1, y1, x2, y2, colour):
        """Fills the pixels whose centres lie between the corners (the far edges excluded)."""
        xs = np.arange(W) + 0.5
        ys = np.arange(H) + 0.5
        cols = (xs >= min(x1, x2)) & (xs < max(x1, x2))
        rows = (ys >= min(y1, y2)) & (ys < max(y1, y2))
        self.image[np.ix_(rows, cols)] = np.array(rgb(colour)) / 255.0

    def circle(self, x, y, r, colour):
        n = self.precision
        points = [(x + r * math.cos(2 * math.pi * i / n), y + r * math.sin(2 * math.pi * i / n)) for i in range(n)]
        self.polygon(points, colour)

    # ------------------------------------------------------------ textures
    def part(self, spr, frm, left, top, width, height, x, y, xscale, yscale, colour, alpha):
        strip, fw, count, _ = self.sprites.frames(spr)
        frm = int(frm) % count
        x2, y2 = x + width * xscale, y + height * yscale
        xs = np.arange(W) + 0.5
        ys = np.arange(H) + 0.5
        cols = np.nonzero((xs >= min(x, x2)) & (xs < max(x, x2)))[0]
        rows = np.nonzero((ys >= min(y, y2)) & (ys < max(y, y2)))[0]
        if len(cols) == 0 or len(rows) == 0:
            return
        u = left + (cols + 0.5 - x) / xscale
        v = top + (rows + 0.5 - y) / yscale
        u = np.clip(np.floor(u), 0, fw - 1).astype(int) + frm * fw
        v = np.clip(np.floor(v), 0, strip.shape[0] - 1).astype(int)
        texels = strip[np.ix_(v, u)]
        tint = np.array(rgb(colour)) / 255.0
        a = texels[..., 3:4] * alpha
        region = self.image[np.ix_(rows, cols)]
        self.image[np.ix_(rows, cols)] = texels[..., :3] * tint * a + region * (1 - a)

    def sprite(self, spr, frm, x, y, xscale=1.0, yscale=1.0, colour=0xFFFFFF, alpha=1.0):
        strip, fw, _, origin = self.sprites.frames(spr)
        self.part(spr, frm, 0, 0, fw, strip.shape[0], x - origin[0] * xscale, y - origin[1] * yscale, xscale, yscale,
                  colour, alpha)

    def text(self, x, y, text, xscale, yscale, colour, alpha):
        strip, fw, _, _ = self.sprites.frames(FONT_SPRITE)
        width = len(text) * fw * xscale
        x0 = x - (width / 2 if self.halign == 1 else width if self.halign == 2 else 0)
        for i, ch in enumerate(text):
            glyph = FONT_MAP.find(ch)
            if glyph < 0:
                continue
            self.part(FONT_SPRITE, glyph, 0, 0, fw, strip.shape[0], x0 + i * fw * xscale, y, xscale, yscale, colour,
                      alpha)

    # ------------------------------------------------------------ the log
    def run(self, line):
        words = shlex.split(line)
        name, a = words[0], words[1:]
        n = [float(w) if i_is_number(w) else w for w in a]
        if name == "draw_primitive_begin":
            self.vertices = []
        elif name == "draw_vertex_colour":
            self.vertices.append((n[0], n[1], n[2]))
        elif name == "draw_primitive_end":
            v = self.vertices
            for i in range(len(v) - 2):
                self.polygon([(p[0], p[1]) for p in v[i:i + 3]], v[i + 2][2])
        elif name == "draw_rectangle_colour":
            self.rectangle(n[0], n[1], n[2], n[3], n[4])
        elif name == "draw_set_colour":
            self.colour = n[0]
        elif name == "draw_set_circle_precision":
            self.precision = max(4, min(64, int(n[0]) // 4 * 4))
        elif name == "draw_set_halign":
            self.halign = int(n[0])
        elif name == "draw_circle":
            self.circle(n[0], n[1], n[2], self.colour)
        elif name == "draw_circle_colour":
            self.circle(n[0], n[1], n[2], n[4])
        elif name == "draw_sprite":
            self.sprite(int(n[0]), n[1], n[2], n[3])
        elif name == "draw_sprite_ext":
            self.sprite(int(n[0]), n[1], n[2], n[3], n[4], n[5], n[7], n[8])
        elif name == "draw_sprite_part_ext":
            self.part(int(n[0]), *n[1:])
        elif name == "draw_text_transformed_colour":
            self.text(n[0], n[1], a[2], n[3], n[4], n[6], n[10])
        else:
            sys.exit(f"make_road_frames: no rasterisation for {name}")


def i_is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


def main(assets, frames):
    sprites = Sprites(assets)
    for name in sorted(os.listdir(frames)):
        if not name.endswith(".log.gz"):
            continue
        canvas = Canvas(sprites)
        with gzip.open(os.path.join(frames, name), "rt", encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    canvas.run(line.rstrip("\n"))
        picture = np.clip(np.round(canvas.image * 255), 0, 255).astype(np.uint8)
        Image.fromarray(picture, "RGB").save(os.path.join(frames, name[:-7] + ".png"), optimize=True)


if __name__ == "__main__":
    main(*sys.argv[1:])
