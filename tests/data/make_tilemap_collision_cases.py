#!/usr/bin/python3
"""Writes tilemap_collision_cases.txt: a small tilemap over a tileset whose collision
sprite has a mask per tile, and for points, rectangles, ellipses and lines whether they
meet a tile, found by drawing each shape with Pillow's ImageDraw over an image of the
tilemap's solid pixels. Run with Debian's /usr/bin/python3 (Pillow from python3-pil).

Each case gives two answers: against the masks (precise) and against whole tiles (box).
Ellipses whose answer depends on how their rim is drawn, and lines that pass exactly
half-way between two pixels, are left out: rasterisers may round those either way."""
import random
from fractions import Fraction
from pathlib import Path
from PIL import Image, ImageDraw

random.seed(20261212)
TW, TH, SEPX, SEPY = 8, 8, 1, 0
PER_ROW, SLOTS = 3, 6
SW, SH = PER_ROW * (TW + SEPX), 2 * (TH + SEPY)
FRAMES = [0, 1, 2, 3, 2, 0]                   # tile 4 shows tile 2; tile 5 shows nothing
MW, MH = 6, 5
ELEM, LAYER = (3, 5), (2, 1)
OX, OY = ELEM[0] + LAYER[0], ELEM[1] + LAYER[1]
W, H = 64, 56
MIRROR, FLIP, ROTATE = 1 << 28, 1 << 29, 1 << 30

sprite = Image.new("1", (SW, SH), 0)
for slot in range(1, SLOTS):
    u, v = (slot % PER_ROW) * (TW + SEPX), (slot // PER_ROW) * (TH + SEPY)
    for y in range(TH):
        for x in range(TW):
            # Lopsided blobs, so that every mirror, flip and turn is told apart.
            if random.random() < (0.75 if x + 2 * y < 9 else 0.15):
                sprite.putpixel((u + x, v + y), 1)

cells = []
for r in range(MH):
    row = []
    for c in range(MW):
        index = random.choice([0, 0, 1, 2, 3, 4, 5, 6])
        bits = random.choice([0, MIRROR, FLIP, ROTATE, MIRROR | FLIP, MIRROR | ROTATE, FLIP | ROTATE,
                              MIRROR | FLIP | ROTATE])
        row.append(index | bits | (random.randrange(4) << 19 if index else 0))  # unused bits ignored
    cells.append(row)

precise = Image.new("1", (W, H), 0)
box = Image.new("1", (W, H), 0)
for r in range(MH):
    for c in range(MW):
        value = cells[r][c]
        index = value & 0x7FFFF
        shown = FRAMES[index] if index < len(FRAMES) else 0
        if shown == 0:
            continue
        u, v = (shown % PER_ROW) * (TW + SEPX), (shown // PER_ROW) * (TH + SEPY)
        tile = sprite.crop((u, v, u + TW, v + TH))
        if value & MIRROR:
            tile = tile.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        if value & FLIP:
            tile = tile.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        if value & ROTATE:
            tile = tile.transpose(Image.Transpose.ROTATE_270)   # a quarter turn clockwise
        at = (OX + c * TW, OY + r * TH)
        precise.paste(tile, at)
        box.paste(1, (at[0], at[1], at[0] + TW, at[1] + TH))


def meets(draw_shape, solid):
    shape = Image.new("1", (W, H), 0)
    draw_shape(ImageDraw.Draw(shape))
    return any(shape.getpixel((x, y)) and solid.getpixel((x, y)) for y in range(H) for x in range(W))


def ellipse_points(x1, y1, x2, y2, limit):
    cx, cy, a, b = (x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2 + 0.5, (y2 - y1) / 2 + 0.5
    return lambda d: [d.point((x, y), 1) for y in range(H) for x in range(W)
                      if ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2 <= limit]


def line_has_tie(x1, y1, x2, y2):
    n = max(abs(x2 - x1), abs(y2 - y1))
    return n > 0 and any((x1 + Fraction((x2 - x1) * i, n)).denominator == 2 or
                         (y1 + Fraction((y2 - y1) * i, n)).denominator == 2 for i in range(n + 1))


cases = []
# Mostly over the map, some past its edges.
coord = lambda limit: random.randint(OX - 6, OX + MW * TW + 5) if limit == W else random.randint(OY - 6, OY + MH * TH + 5)
for _ in range(200):
    x, y = coord(W), coord(H)
    inside = 0 <= x < W and 0 <= y < H
    cases.append(("point", x, y, x, y, int(inside and bool(precise.getpixel((x, y)))),
                  int(inside and bool(box.getpixel((x, y))))))
for _ in range(120):
    x1, y1 = coord(W), coord(H)
    x2, y2 = x1 + random.randint(0, 6) * random.choice([-1, 1]), y1 + random.randint(0, 6) * random.choice([-1, 1])
    r = [min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)]
    cases.append(("rect", x1, y1, x2, y2, int(meets(lambda d: d.rectangle(r, fill=1), precise)),
                  int(meets(lambda d: d.rectangle(r, fill=1), box))))
kept = 0
while kept < 200:
    x1, y1 = coord(W), coord(H)
    x2, y2 = x1 + random.randint(2, 14), y1 + random.randint(2, 14)
    answers = []
    for solid in (precise, box):
        drawn = meets(lambda d: d.ellipse([x1, y1, x2, y2], fill=1, outline=1), solid)
        if {drawn, meets(ellipse_points(x1, y1, x2, y2, 0.88), solid), meets(ellipse_points(x1, y1, x2, y2, 1.0), solid)} != {drawn}:
            break
        answers.append(int(drawn))
    else:
        flip = random.random() < 0.3              # corners given the other way round
        cases.append(("ellipse", *((x2, y2, x1, y1) if flip else (x1, y1, x2, y2)), *answers))
        kept += 1
kept = 0
while kept < 160:
    x1, y1 = coord(W), coord(H)
    x2, y2 = x1 + random.randint(-20, 20), y1 + random.randint(-20, 20)
    if line_has_tie(x1, y1, x2, y2):
        continue
    cases.append(("line", x1, y1, x2, y2, int(meets(lambda d: d.line([x1, y1, x2, y2], fill=1), precise)),
                  int(meets(lambda d: d.line([x1, y1, x2, y2], fill=1), box))))
    kept += 1

out = [f"# Made by {Path(__file__).name}; tilemap collision cases drawn with Pillow.",
       f"tile {TW} {TH} {SEPX} {SEPY}",
       f"frames {' '.join(map(str, FRAMES))}",
       f"sprite {SW} {SH}"]
out += ["mask " + "".join(str(sprite.getpixel((x, y))) for x in range(SW)) for y in range(SH)]
out.append(f"map {MW} {MH} {ELEM[0]} {ELEM[1]} {LAYER[0]} {LAYER[1]}")
out += ["cells " + " ".join(f"{v:08x}" for v in row) for row in cells]
out.append("# shape x1 y1 x2 y2 precise-hit box-hit")
out += [" ".join(map(str, case)) for case in cases]
Path(__file__).with_name("tilemap_collision_cases.txt").write_text("\n".join(out) + "\n")
