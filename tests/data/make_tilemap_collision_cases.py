#!/usr/bin/python3
"""Writes tilemap_collision_cases.txt: a small tilemap over a tileset whose collision
sprite has a mask per tile, and for points, rectangles, ellipses and lines whether they
meet a tile. Run with Debian's /usr/bin/python3 (Pillow from python3-pil, numpy).

The tiles are laid out as shown by Pillow: each tile's mask cut from the sprite and
mirrored, flipped and turned with Image.transpose, pasted at its cell. The sampling
rules are then applied in room pixels over that picture, so nothing here goes through
texture corners:
- rectangle: the pixel centres of the rectangle's overlap with each cell, its start
  rounded down and its end up, cells the rectangle misses (right edge left of the
  cell, bottom above it, or the cell's bottom at or above its top) left out;
- ellipse: the same centres that lie in or on the ellipse of the rectangle, cells whose
  right edge is at or left of its left edge left out;
- line: the segment (ordered by x) clipped to each cell's column, parts wholly above or
  below the cell left out, then one sample per whole step of the longer axis (from the
  truncated start on x, from the start itself on y), each reading the pixel of the
  cell that holds it, a point on the cell's right or bottom edge reading the last one;
- point: the tile pixel nearest its offset into its cell (ties to even, kept in it).
Without precise masks a rectangle meets every cell it covers, an ellipse a cell when one
whole point from the cell's start (rounded down) to its end (rounded up) lies in or on
it, and a line a cell when, at a whole step of its longer axis inside the cell, the
other coordinate lies within the cell, ends included (a point line: the point in it).

Each rule runs twice, with exact fractions and with numpy's single precision in the
order the runtime computes; a case whose answers differ (a sample on an ellipse's rim,
a line rounding onto a pixel edge) is left out.

Each case gives two answers: against the masks (precise) and against whole tiles (box)."""
import math
import random
from fractions import Fraction
from pathlib import Path

import numpy as np
from PIL import Image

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

shown_tiles = Image.new("1", (W, H), 0)
full = np.zeros((MH, MW), dtype=bool)          # cells that show a tile
for r in range(MH):
    for c in range(MW):
        value = cells[r][c]
        index = value & 0x7FFFF
        shown = FRAMES[index] if index < len(FRAMES) else 0
        if shown == 0:
            continue
        full[r, c] = True
        u, v = (shown % PER_ROW) * (TW + SEPX), (shown // PER_ROW) * (TH + SEPY)
        tile = sprite.crop((u, v, u + TW, v + TH))
        if value & MIRROR:
            tile = tile.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        if value & FLIP:
            tile = tile.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        if value & ROTATE:
            tile = tile.transpose(Image.Transpose.ROTATE_270)   # a quarter turn clockwise
        shown_tiles.paste(tile, (OX + c * TW, OY + r * TH))
solid = np.array(shown_tiles, dtype=bool)     # [y, x]


class Rules:
    """The sampling rules over one number type: Fraction, or numpy's float32."""

    def __init__(self, number):
        self.n = number

    def cell_range(self, x1, y1, x2, y2):
        n = self.n
        c0 = max(0, math.floor((min(x1, x2) - n(OX)) / n(TW)))
        c1 = min(MW - 1, math.floor((max(x1, x2) - n(OX)) / n(TW)))
        r0 = max(0, math.floor((min(y1, y2) - n(OY)) / n(TH)))
        r1 = min(MH - 1, math.floor((max(y1, y2) - n(OY)) / n(TH)))
        return [(c, r) for c in range(c0, c1 + 1) for r in range(r0, r1 + 1) if full[r, c]]

    def cell_box(self, c, r):
        n = self.n
        left, top = n(OX + c * TW), n(OY + r * TH)
        return left, top, left + n(TW), top + n(TH)

    def centres(self, lo, hi):
        """Pixel centres from lo rounded down while below hi rounded up."""
        start, end = math.floor(lo), math.ceil(hi)
        return [self.n(i) + self.n(1) / self.n(2) for i in range(start, end)]

    def meets_cell(self, c, r, t, rt, b):
        left, top, _, bottom = self.cell_box(c, r)
        return not (rt < left or b < top or bottom <= t)

    def rect(self, x1, y1, x2, y2, precise):
        l, t, rt, b = min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)
        for c, r in self.cell_range(x1, y1, x2, y2):
            if not precise:
                return True
            if not self.meets_cell(c, r, t, rt, b):
                continue
            left, top, right, bottom = self.cell_box(c, r)
            for X in self.centres(max(l, left), min(rt, right)):
                for Y in self.centres(max(t, top), min(b, bottom)):
                    if left <= X < right and top <= Y < bottom and solid[math.floor(Y), math.floor(X)]:
                        return True
        return False

    def in_ellipse(self, X, Y, l, t, rt, b):
        n = self.n
        cx, cy, rx, ry = (l + rt) / n(2), (t + b) / n(2), (rt - l) / n(2), (b - t) / n(2)
        ex, ey = (X - cx) / rx, (Y - cy) / ry
        return ex * ex + ey * ey <= n(1)

    def ellipse(self, x1, y1, x2, y2, precise):
        l, t, rt, b = min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)
        for c, r in self.cell_range(x1, y1, x2, y2):
            left, top, right, bottom = self.cell_box(c, r)
            if not precise:
                for i in range(math.floor(max(left, l)), math.ceil(min(right, rt)) + 1):
                    for j in range(math.floor(max(top, t)), math.ceil(min(bottom, b)) + 1):
                        if self.in_ellipse(self.n(i), self.n(j), l, t, rt, b):
                            return True
                continue
            if right <= l or not self.meets_cell(c, r, t, rt, b):
                continue
            for X in self.centres(max(l, left), min(rt, right)):
                for Y in self.centres(max(t, top), min(b, bottom)):
                    if (left <= X < right and top <= Y < bottom and self.in_ellipse(X, Y, l, t, rt, b) and
                            solid[math.floor(Y), math.floor(X)]):
                        return True
        return False

    def line(self, x1, y1, x2, y2, precise):
        if x2 < x1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        for c, r in self.cell_range(x1, y1, x2, y2):
            if (self.line_in_cell if precise else self.line_on_quad)(c, r, x1, y1, x2, y2):
                return True
        return False

    def line_on_quad(self, c, r, x1, y1, x2, y2):
        left, top, right, bottom = self.cell_box(c, r)
        if x1 == x2 and y1 == y2:
            return left <= x1 < right and top <= y2 < bottom

        def along(a0, b0, a1, b1, lo, hi, blo, bhi):
            if a1 < a0:
                a0, b0, a1, b1 = a1, b1, a0, b0
            slope = (b1 - b0) / (a1 - a0)
            for i in range(int(max(a0, lo)), int(min(a1, hi)) + 1):
                if blo <= b0 + (self.n(i) - a0) * slope <= bhi:
                    return True
            return False

        if abs(x2 - x1) >= abs(y2 - y1):
            return along(x1, y1, x2, y2, left, right, top, bottom)
        return along(y1, x1, y2, x2, top, bottom, left, right)

    def line_in_cell(self, c, r, x1, y1, x2, y2):
        n = self.n
        left, top, right, bottom = self.cell_box(c, r)
        if right <= x1:
            return False
        ax, ay, bx, by = x1, y1, x2, y2
        if x1 != x2:
            slope = (y2 - y1) / (x2 - x1)
            if ax < left:
                ax, ay = left, y1 + (left - x1) * slope
            if bx > right:
                bx, by = right, y1 + (right - x1) * slope
        if max(ay, by) < top or min(ay, by) > bottom:
            return False

        def pixel(X, Y):
            if not (left <= X <= right and top <= Y <= bottom):
                return False
            k = min(math.floor(X - left), TW - 1)
            m = min(math.floor(Y - top), TH - 1)
            return bool(solid[OY + r * TH + m, OX + c * TW + k])

        if ax == bx and ay == by:
            return pixel(bx, by)
        if abs(bx - ax) >= abs(by - ay):
            slope = (by - ay) / (bx - ax)
            return any(pixel(n(i), ay + (n(i) - ax) * slope)
                       for i in range(int(max(ax, left)), int(min(bx, right)) + 1))
        if by < ay:
            ax, ay, bx, by = bx, by, ax, ay
        slope = (bx - ax) / (by - ay)
        Y, end = max(ay, top), min(by, bottom)
        while Y <= end:
            if pixel(ax + (Y - ay) * slope, Y):
                return True
            Y = Y + n(1)
        return False

    def point(self, x, y, _x2, _y2, precise):
        n = self.n
        fc, fr = (x - n(OX)) / n(TW), (y - n(OY)) / n(TH)
        if not (fc >= 0 and fr >= 0 and fc < MW and fr < MH):
            return False
        c, r = int(fc), int(fr)
        if not full[r, c]:
            return False
        if not precise:
            return True
        left, top, _, _ = self.cell_box(c, r)
        k = min(max(int(round(x - left)), 0), TW - 1)   # round() ties to even, as the runtime
        m = min(max(int(round(y - top)), 0), TH - 1)
        return bool(solid[OY + r * TH + m, OX + c * TW + k])


EXACT, SINGLE = Rules(Fraction), Rules(np.float32)


def answers(shape, q):
    """(precise, box) answers, or None when the two number types disagree."""
    out = []
    for precise in (True, False):
        got = {getattr(rules, shape)(*[rules.n(v) for v in q], precise) for rules in (EXACT, SINGLE)}
        if len(got) != 1:
            return None
        out.append(int(got.pop()))
    return out


def coord(span_lo, span_hi, quarters):
    v = random.randint(span_lo, span_hi)
    return v + random.randrange(4) / 4 if quarters else v


# Mostly over the map, some past its edges; half on whole pixels, half on quarters.
X_LO, X_HI, Y_LO, Y_HI = OX - 6, OX + MW * TW + 5, OY - 6, OY + MH * TH + 5
cases = []


def add(shape, count, make):
    kept = 0
    while kept < count:
        q = make(kept % 2 == 1)
        got = answers(shape, q)
        if got is not None:
            cases.append((shape, *q, *got))
            kept += 1


def point(quarters):
    x, y = coord(X_LO, X_HI, quarters), coord(Y_LO, Y_HI, quarters)
    return (x, y, x, y)


def rect(quarters):
    x1, y1 = coord(X_LO, X_HI, quarters), coord(Y_LO, Y_HI, quarters)
    return (x1, y1, x1 + coord(0, 6, quarters) * random.choice([-1, 1]),
            y1 + coord(0, 6, quarters) * random.choice([-1, 1]))


def ellipse(quarters):
    x1, y1 = coord(X_LO, X_HI, quarters), coord(Y_LO, Y_HI, quarters)
    x2, y2 = x1 + coord(2, 14, quarters), y1 + coord(2, 14, quarters)
    return (x2, y2, x1, y1) if random.random() < 0.3 else (x1, y1, x2, y2)   # corners either way round


def line(quarters):
    x1, y1 = coord(X_LO, X_HI, quarters), coord(Y_LO, Y_HI, quarters)
    return (x1, y1, x1 + coord(-20, 20, quarters), y1 + coord(-20, 20, quarters))


add("point", 200, point)
add("rect", 120, rect)
add("ellipse", 200, ellipse)
add("line", 160, line)

out = [f"# Made by {Path(__file__).name}; tilemap collision cases over tiles laid out by Pillow.",
       f"tile {TW} {TH} {SEPX} {SEPY}",
       f"frames {' '.join(map(str, FRAMES))}",
       f"sprite {SW} {SH}"]
out += ["mask " + "".join(str(sprite.getpixel((x, y))) for x in range(SW)) for y in range(SH)]
out.append(f"map {MW} {MH} {ELEM[0]} {ELEM[1]} {LAYER[0]} {LAYER[1]}")
out += ["cells " + " ".join(f"{v:08x}" for v in row) for row in cells]
out.append("# shape x1 y1 x2 y2 precise-hit box-hit")
out += [" ".join(f"{v:g}" if isinstance(v, float) else str(v) for v in case) for case in cases]
Path(__file__).with_name("tilemap_collision_cases.txt").write_text("\n".join(out) + "\n")
