"""Roadside props, landmarks, water sprites and easter eggs.

The road draws these anchored at their bottom centre and ignores the origin, so every
one stands on its bottom row; the origin is set to the bottom centre all the same. At
scale 1 the road's half-width is about 147 sprite pixels: a tree is about 100 pixels
tall, a landmark 150 to 220.
"""
import math

from common import (INK, WHITE, add_sprite, box, canvas, conifer, draw, mix, rgb, rng_for,
                    shade, shaded_box, trunk_and_crown, windows)
from pixel_font import draw_text, text_width

STONE = rgb("b8b0a0")
BRICK = rgb("a8503a")
ROOF = rgb("7a2e26")
COPPER = rgb("5aa08a")
GLASS = rgb("7ab0d8")
STEEL = rgb("8a96a4")
DARK = rgb("3a3a48")
LIT = rgb("ffe080")
UNLIT = rgb("3c4660")
GRASS = rgb("4a8a3a")
WATER = rgb("3a78b8")


def prop(index, name, w, h, painter, frames=1, role=""):
    images = []
    for f in range(frames):
        image = canvas(w, h)
        painter(draw(image), image, f, rng_for(name, f))
        images.append(image)
    add_sprite(index, name, images, (w // 2, h - 1), role)


# ---------------------------------------------------------------- small props

def billboard(label, colour):
    def paint(d, image, f, rng):
        w, h = image.size
        for x in (10, w - 14):
            box(d, x, h // 2, x + 3, h - 1, STEEL)
        shaded_box(d, 0, 4, w - 1, h // 2 + 4, colour)
        text = label[f] if isinstance(label, list) else label
        draw_text(image, (w - text_width(text, 2)) // 2, 14, text, WHITE, 2, INK)
    return paint


def bushes(d, image, f, rng):
    w, h = image.size
    for k in range(4):
        cx = 6 + k * (w - 12) // 3
        r = rng.randint(7, 10)
        d.ellipse([cx - r, h - 2 * r, cx + r, h - 1], fill=GRASS, outline=INK)
        d.ellipse([cx - r // 2, h - 2 * r + 2, cx, h - r], fill=shade(GRASS, 1.3))


def house(d, image, f, rng):
    w, h = image.size
    wall = [rgb("e8d8b0"), rgb("c84a3a"), rgb("d8e0e8")][f]
    roof = [ROOF, rgb("3a3a3a"), rgb("3a5a8a")][f]
    shaded_box(d, 10, h // 2, w - 11, h - 1, wall)
    d.polygon([(4, h // 2 + 1), (w // 2, 6), (w - 5, h // 2 + 1)], fill=roof, outline=INK)
    for x in range(18, w - 20, 16):
        box(d, x, h // 2 + 10, x + 8, h // 2 + 20, LIT if rng.random() < 0.5 else GLASS)
    box(d, w // 2 - 6, h - 22, w // 2 + 6, h - 1, rgb("6a4028"))


def cactus(d, image, f, rng):
    w, h = image.size
    green = rgb("4e9a3a")
    shaded_box(d, w // 2 - 6, 6, w // 2 + 6, h - 1, green)
    shaded_box(d, 4, h // 3, w // 2 - 6, h // 3 + 8, green)
    shaded_box(d, 4, h // 3 - 18, 12, h // 3 + 8, green)
    shaded_box(d, w // 2 + 6, h // 2, w - 5, h // 2 + 8, green)
    shaded_box(d, w - 13, h // 2 - 14, w - 5, h // 2 + 8, green)


def banner(texts, colours):
    def paint(d, image, f, rng):
        w, h = image.size
        for x in (2, w - 10):
            shaded_box(d, x, 0, x + 7, h - 1, STEEL)
        shaded_box(d, 10, 6, w - 11, 40, colours[f])
        for x in range(14, w - 14, 12):
            d.rectangle([x, 8, x + 5, 10], fill=WHITE if (x // 12) % 2 else INK)
        text = texts[f]
        draw_text(image, (w - text_width(text, 3)) // 2, 15, text, WHITE, 3, INK)
    return paint


def grandstand(d, image, f, rng):
    w, h = image.size
    for row in range(6):
        y = h - 10 - row * 10
        shaded_box(d, row * 6, y, w - 1 - row * 6, y + 10, rgb("9098a8"))
        for x in range(row * 6 + 3, w - row * 6 - 3, 5):
            d.rectangle([x, y + 2, x + 2, y + 5], fill=[rgb("e04040"), rgb("4060e0"), rgb("f0d040"), WHITE][rng.randint(0, 3)])
    box(d, 0, 0, w - 1, 8, rgb("c03030"))


def lamp_post(d, image, f, rng):
    w, h = image.size
    d.rectangle([w // 2 - 1, 8, w // 2 + 1, h - 1], fill=DARK, outline=INK)
    d.line([w // 2, 8, w - 3, 8], fill=DARK, width=2)
    d.ellipse([w - 8, 6, w - 1, 13], fill=LIT, outline=INK)
    d.rectangle([w // 2 - 4, h - 6, w // 2 + 4, h - 1], fill=DARK, outline=INK)


def lighthouse(d, image, f, rng):
    w, h = image.size
    for k in range(8):
        y0 = 24 + k * (h - 28) // 8
        y1 = 24 + (k + 1) * (h - 28) // 8
        inset = (h - y1) // 14
        d.rectangle([w // 2 - 12 + 10 - inset, y0, w // 2 + 12 - 10 + inset, y1],
                    fill=rgb("d83030") if k % 2 else WHITE, outline=INK)
    box(d, w // 2 - 9, 12, w // 2 + 9, 24, LIT)
    d.polygon([(w // 2 - 11, 12), (w // 2, 2), (w // 2 + 11, 12)], fill=DARK, outline=INK)
    box(d, 2, h - 5, w - 3, h - 1, rgb("a09080"))


def rock(colour, wide=False):
    def paint(d, image, f, rng):
        w, h = image.size
        points = []
        for k in range(12):
            a = math.pi + k * math.pi / 11
            r = (0.75 + 0.25 * rng.random())
            points.append((w / 2 + math.cos(a) * (w / 2 - 2) * r, h - 1 + math.sin(a) * (h - 4) * r))
        d.polygon(points, fill=colour, outline=INK)
        for k in range(6):
            x = rng.randint(w // 5, w * 4 // 5)
            y = rng.randint(h // 3, h - 6)
            d.line([x, y, x + rng.randint(-8, 8), y + rng.randint(4, 12)], fill=shade(colour, 0.7))
        d.polygon(points[3:7] + [(w / 2, h / 2)], fill=shade(colour, 1.15))
    return paint


def mesa(d, image, f, rng):
    w, h = image.size
    red = rgb("b8583a")
    d.polygon([(0, h - 1), (30, 20), (w - 40, 16), (w - 1, h - 1)], fill=red, outline=INK)
    for y in range(28, h, 12):
        d.line([20, y, w - 20, y], fill=shade(red, 0.8))
    d.line([30, 20, w - 40, 16], fill=shade(red, 1.3))


def windmill(d, image, f, rng):
    w, h = image.size
    cx, cy = w // 2, 30
    d.polygon([(cx - 10, h - 1), (cx - 6, cy), (cx + 6, cy), (cx + 10, h - 1)], fill=rgb("e8e0d0"), outline=INK)
    for k in range(4):
        a = f * math.pi / 8 + k * math.pi / 2
        d.line([cx, cy, cx + math.cos(a) * 28, cy + math.sin(a) * 28], fill=rgb("c8c0b0"), width=4)
    d.ellipse([cx - 3, cy - 3, cx + 3, cy + 3], fill=DARK)


def christmas(d, image, f, rng):
    w, h = image.size
    if f == 2:
        d.ellipse([w // 2 - 14, h - 28, w // 2 + 14, h - 1], fill=WHITE, outline=INK)
        d.ellipse([w // 2 - 10, h - 46, w // 2 + 10, h - 26], fill=WHITE, outline=INK)
        d.polygon([(w // 2, h - 37), (w // 2 + 8, h - 35), (w // 2, h - 34)], fill=rgb("f08020"))
        d.rectangle([w // 2 - 8, h - 54, w // 2 + 8, h - 46], fill=INK)
        return
    conifer(d, w // 2, h - 1, h - 4, w - 8, rgb("2c6a3c"), rgb("5a3a22"), snow=f == 1)
    for k in range(9):
        x = rng.randint(w // 4, w * 3 // 4)
        y = rng.randint(h // 4, h - 16)
        d.ellipse([x - 2, y - 2, x + 2, y + 2], fill=[rgb("e03030"), rgb("f0d040"), rgb("3070e0")][k % 3])
    d.polygon([(w // 2, 0), (w // 2 + 3, 6), (w // 2 - 3, 6)], fill=rgb("f0d040"))


def city_block(tall, colours):
    def paint(d, image, f, rng):
        w, h = image.size
        top = 6 if tall else h // 3
        face = colours[f % len(colours)]
        shaded_box(d, 4, top + (f * 7) % 20, w - 5, h - 1, face)
        windows(d, 10, top + (f * 7) % 20 + 8, w - 10, h - 14, LIT, UNLIT, rng, (7, 9), (4, 5), 0.5)
        if tall and f % 2 == 0:
            d.line([w // 2, 0, w // 2, top + (f * 7) % 20], fill=STEEL, width=2)
        box(d, w // 2 - 8, h - 14, w // 2 + 8, h - 1, DARK)
    return paint


def neon_sign(d, image, f, rng):
    w, h = image.size
    d.rectangle([w // 2 - 2, 40, w // 2 + 2, h - 1], fill=DARK, outline=INK)
    box(d, 2, 2, w - 3, 40, rgb("20102a"))
    draw_text(image, 8, 8, "NEON", rgb("ff4fa0"), 2)
    draw_text(image, 8, 24, "BAR", rgb("4ff0ff"), 2)


def palm(d, image, f, rng):
    w, h = image.size
    lean = 6 if f else -6
    for k in range(12):
        y = h - 1 - k * (h - 30) // 12
        x = w // 2 + lean * k // 12
        d.ellipse([x - 4, y - 6, x + 4, y], fill=rgb("8a6238"), outline=INK)
    tx, ty = w // 2 + lean, 26
    for k in range(7):
        a = math.pi * (0.9 + k * 1.2 / 6)
        ex, ey = tx + math.cos(a) * 28, ty + math.sin(a) * 16 + 10
        d.line([tx, ty, (tx + ex) / 2, ty - 8, ex, ey], fill=rgb("2f8a3a"), width=4)


def leafy_tree(leaves):
    def paint(d, image, f, rng):
        w, h = image.size
        leaf = leaves[f]
        trunk_and_crown(d, w // 2, h - 1, h // 3, w // 2 - 6, leaf, rgb("5a3a22"), rng, snow=leaf == "snow")
    return paint


def snowy_or_plain_tree(d, image, f, rng):
    w, h = image.size
    if f == 0:
        trunk_and_crown(d, w // 2, h - 1, h // 3, w // 2 - 6, rgb("2e7a34"), rgb("5a3a22"), rng)
    else:
        conifer(d, w // 2, h - 1, h - 4, w - 6, rgb("2c5a44"), rgb("4e3a2a"), snow=True)


def nordic_tree(d, image, f, rng):
    w, h = image.size
    conifer(d, w // 2, h - 1, h - 4, w - 6, rgb("24523c"), rgb("4a3628"), snow=f == 1)


def bridge(d, image, f, rng):
    w, h = image.size
    colour = rgb("d84030") if f == 0 else rgb("e0e4e8")
    shaded_box(d, w // 2 - 8, 4, w // 2 + 8, h - 1, colour)
    box(d, w // 2 - 10, 20, w // 2 + 10, 26, colour)
    for k in range(1, 8):
        d.line([w // 2, 8 + k * 4, w // 2 - k * 12, h - 40], fill=shade(colour, 0.8))
        d.line([w // 2, 8 + k * 4, w // 2 + k * 12, h - 40], fill=shade(colour, 0.8))
    box(d, 0, h - 42, w - 1, h - 36, STEEL)


def boulder(d, image, f, rng):
    rock(rgb("8a8680"))(d, image, f, rng)


def buoy(d, image, f, rng):
    w, h = image.size
    d.polygon([(w // 2 - 8, h - 6), (w // 2 - 4, 8), (w // 2 + 4, 8), (w // 2 + 8, h - 6)], fill=rgb("e03a2a"), outline=INK)
    box(d, w // 2 - 6, 16, w // 2 + 6, 20, WHITE)
    d.ellipse([w // 2 - 3, 0, w // 2 + 3, 6], fill=LIT, outline=INK)
    d.ellipse([1, h - 8, w - 2, h - 1], fill=WATER)


def ship(d, image, f, rng):
    w, h = image.size
    d.polygon([(4, h - 20), (w - 4, h - 20), (w - 14, h - 1), (14, h - 1)], fill=rgb("2a3a5a"), outline=INK)
    shaded_box(d, 30, h - 36, w - 30, h - 20, WHITE)
    windows(d, 34, h - 32, w - 34, h - 24, GLASS, GLASS, rng, (6, 6), (3, 3), 1.0)
    box(d, w // 2 - 4, h - 50, w // 2 + 4, h - 36, rgb("d83a2a"))


def sleigh(d, image, f, rng):
    w, h = image.size
    d.polygon([(24, 10), (w - 6, 10), (w - 2, 22), (26, 22)], fill=rgb("c02a2a"), outline=INK)
    d.line([20, 26, w - 2, 26], fill=rgb("d8b040"), width=2)
    d.ellipse([w - 18, 2, w - 8, 12], fill=rgb("c02a2a"), outline=INK)
    for x in (4, 14):
        d.ellipse([x, 10, x + 9, 18], fill=rgb("8a5a30"), outline=INK)
        d.line([x + 7, 10, x + 9, 4], fill=rgb("8a5a30"))
        d.line([x + 2, 18, x + 2, 24], fill=rgb("8a5a30"))
    d.line([12, 14, 24, 16], fill=INK)


def snow_pole(d, image, f, rng):
    w, h = image.size
    for y in range(0, h, 8):
        d.rectangle([w // 2 - 2, y, w // 2 + 2, min(h - 1, y + 7)], fill=rgb("e03030") if (y // 8) % 2 == 0 else WHITE)


def stone_marker(d, image, f, rng):
    w, h = image.size
    d.rounded_rectangle([w // 2 - 8, 4, w // 2 + 8, h - 1], 5, fill=rgb("d8d4cc"), outline=INK)
    box(d, w // 2 - 8, 8, w // 2 + 8, 13, rgb("e0a020"), None)


def vines(d, image, f, rng):
    w, h = image.size
    for row in range(3):
        y = h - 4 - row * 10
        d.line([0, y, w - 1, y], fill=rgb("6a4a2a"))
        for x in range(2, w - 2, 6):
            d.ellipse([x, y - 6 + row, x + 6, y], fill=rgb("3a7a2a"), outline=INK)
            if rng.random() < 0.3:
                d.point([x + 3, y - 2], fill=rgb("6a2a6a"))


def moose(d, image, f, rng):
    w, h = image.size
    brown = rgb("5a3a22")
    d.ellipse([12, 18, w - 18, 40], fill=brown, outline=INK)
    for x in (16, 24, w - 30, w - 22):
        d.rectangle([x, 36, x + 3, h - 1], fill=brown, outline=INK)
    d.polygon([(w - 20, 22), (w - 6, 16), (w - 2, 28), (w - 12, 30)], fill=brown, outline=INK)
    d.line([w - 14, 16, w - 20, 4, w - 24, 10], fill=rgb("c8b088"), width=2)
    d.line([w - 10, 16, w - 4, 4, w - 2, 10], fill=rgb("c8b088"), width=2)


def boathouse(d, image, f, rng):
    w, h = image.size
    if f == 0:
        shaded_box(d, 8, 20, w - 9, h - 10, rgb("a83a2a"))
        d.polygon([(4, 21), (w // 2, 4), (w - 5, 21)], fill=DARK, outline=INK)
        box(d, w // 2 - 10, h - 26, w // 2 + 10, h - 10, INK)
    else:
        for x in range(4, w - 4, 10):
            d.rectangle([x, h - 18, x + 2, h - 1], fill=rgb("6a4a2a"))
        box(d, 0, h - 22, w - 1, h - 18, rgb("8a6a4a"))
        d.polygon([(w // 2 - 20, h - 30), (w // 2 + 20, h - 30), (w // 2 + 14, h - 22), (w // 2 - 14, h - 22)],
                  fill=WHITE, outline=INK)
    d.rectangle([0, h - 8, w - 1, h - 1], fill=WATER)


def birds(d, image, f, rng):
    w, h = image.size
    flap = [(-4, -3), (-2, -1), (0, 1), (-2, -1)][f]
    for k in range(6):
        x = 6 + k * 12 + (k % 2) * 3
        y = 10 + (k * 7) % 14
        d.line([x - 5, y + flap[0], x, y, x + 5, y + flap[0]], fill=INK, width=1)


def chimney(d, image, f, rng):
    w, h = image.size
    d.polygon([(w // 2 - 10, h - 1), (w // 2 - 6, 10), (w // 2 + 6, 10), (w // 2 + 10, h - 1)], fill=BRICK, outline=INK)
    for y in range(20, h, 24):
        d.line([w // 2 - 8, y, w // 2 + 8, y], fill=WHITE)
    d.ellipse([w // 2 - 12, 0, w // 2 + 12, 12], fill=rgb("c8c8c8"))


# ---------------------------------------------------------------- water eggs

def duck(d, image, f, rng):
    w, h = image.size
    yellow = rgb("f8d838")
    d.ellipse([4, h // 2, w - 4, h - 2], fill=yellow, outline=INK)
    d.ellipse([w - 22, 2, w - 6, h // 2 + 4], fill=yellow, outline=INK)
    d.polygon([(w - 6, 10), (w - 1, 12), (w - 6, 14)], fill=rgb("f08020"))
    d.point([w - 11, 8], fill=INK)


def whale_tail(d, image, f, rng):
    w, h = image.size
    grey = rgb("4a5a6a")
    d.polygon([(w // 2 - 4, h - 1), (w // 2 - 2, h // 2), (4, 4), (w // 2, h // 2 - 6), (w - 4, 4),
               (w // 2 + 2, h // 2), (w // 2 + 4, h - 1)], fill=grey, outline=INK)
    d.ellipse([0, h - 8, w - 1, h - 1], fill=WATER)


def sea_serpent(d, image, f, rng):
    w, h = image.size
    green = rgb("3a9a5a")
    for k in range(3):
        x = 4 + k * 18
        d.arc([x, h // 3, x + 16, h + 6], 180, 360, fill=green, width=5)
    d.ellipse([w - 16, h // 3 - 10, w - 2, h // 3 + 4], fill=green, outline=INK)
    d.point([w - 6, h // 3 - 5], fill=INK)


def mermaid_rock(d, image, f, rng):
    w, h = image.size
    d.ellipse([2, h // 2, w - 3, h + 8], fill=rgb("7a7a7a"), outline=INK)
    d.ellipse([w // 2 - 5, 4, w // 2 + 5, 14], fill=rgb("f0c8a0"), outline=INK)
    d.polygon([(w // 2 - 4, 14), (w // 2 + 4, 14), (w // 2 + 8, h // 2 + 6), (w // 2 - 6, h // 2 + 6)],
              fill=rgb("3aa08a"), outline=INK)
    d.line([w // 2 - 5, 6, w // 2 - 8, 18], fill=rgb("e0a020"), width=2)


# ---------------------------------------------------------------- landmarks

def tower_with(top):
    """A tall slim tower with a top of the given kind (tv, wedding, giralda)."""
    def paint(d, image, f, rng):
        w, h = image.size
        cx = w // 2
        if top == "tv":
            d.polygon([(cx - 6, h - 1), (cx - 3, 30), (cx + 3, 30), (cx + 6, h - 1)], fill=rgb("c8ccd0"), outline=INK)
            d.ellipse([cx - 12, 34, cx + 12, 50], fill=rgb("c8ccd0"), outline=INK)
            box(d, cx - 10, 40, cx + 10, 44, GLASS)
            d.line([cx, 0, cx, 34], fill=rgb("d83030"), width=2)
        elif top == "wedding":
            shaded_box(d, cx - 14, 40, cx + 14, h - 1, BRICK)
            for k in range(5):
                x = cx - 14 + k * 6
                d.pieslice([x - 1, 26, x + 7, 46], 180, 360, fill=COPPER, outline=INK)
            d.rectangle([cx - 4, h - 60, cx + 4, h - 50], fill=rgb("e8e0d0"), outline=INK)
        else:
            shaded_box(d, cx - 14, 60, cx + 14, h - 1, rgb("d8b888"))
            shaded_box(d, cx - 10, 24, cx + 10, 60, rgb("e8d0a8"))
            d.polygon([(cx - 6, 24), (cx, 2), (cx + 6, 24)], fill=rgb("e8d0a8"), outline=INK)
            windows(d, cx - 10, 70, cx + 10, h - 10, UNLIT, UNLIT, rng, (8, 16), (3, 6), 1.0)
    return paint


def church(spires, dome=False, colour=STONE, roof=COPPER):
    def paint(d, image, f, rng):
        w, h = image.size
        shaded_box(d, 10, h // 2, w - 11, h - 1, colour)
        d.polygon([(10, h // 2), (w // 2, h // 2 - 24), (w - 11, h // 2)], fill=roof, outline=INK)
        for k in range(spires):
            cx = w // 2 if spires == 1 else 22 + k * (w - 44)
            shaded_box(d, cx - 9, h // 4, cx + 9, h - 1, colour)
            if dome:
                d.ellipse([cx - 11, h // 4 - 22, cx + 11, h // 4 + 6], fill=roof, outline=INK)
                d.line([cx, h // 4 - 34, cx, h // 4 - 22], fill=INK)
            else:
                d.polygon([(cx - 10, h // 4), (cx, 2), (cx + 10, h // 4)], fill=roof, outline=INK)
        for x in range(18, w - 18, 14):
            d.pieslice([x, h // 2 + 12, x + 8, h // 2 + 30], 180, 360, fill=UNLIT)
            d.rectangle([x, h // 2 + 21, x + 8, h // 2 + 32], fill=UNLIT)
        d.pieslice([w // 2 - 10, h - 30, w // 2 + 10, h - 1], 180, 360, fill=rgb("5a3a22"))
        d.rectangle([w // 2 - 10, h - 20, w // 2 + 10, h - 1], fill=rgb("5a3a22"), outline=INK)
    return paint


def big_dome(colour, dome_colour):
    def paint(d, image, f, rng):
        w, h = image.size
        shaded_box(d, 8, h * 2 // 3, w - 9, h - 1, colour)
        shaded_box(d, w // 2 - 30, h // 3, w // 2 + 30, h * 2 // 3, colour)
        d.ellipse([w // 2 - 34, h // 3 - 40, w // 2 + 34, h // 3 + 26], fill=dome_colour, outline=INK)
        d.rectangle([w // 2 - 6, h // 3 - 50, w // 2 + 6, h // 3 - 34], fill=dome_colour, outline=INK)
        windows(d, 14, h * 2 // 3 + 8, w - 14, h - 8, UNLIT, UNLIT, rng, (10, 12), (4, 7), 1.0)
    return paint


def gate(d, image, f, rng):
    w, h = image.size
    sand = rgb("d8c090")
    shaded_box(d, 4, 24, w - 5, 40, sand)
    for k in range(6):
        x = 10 + k * (w - 28) // 5
        shaded_box(d, x, 40, x + 8, h - 1, sand)
    d.polygon([(w // 2 - 20, 24), (w // 2, 8), (w // 2 + 20, 24)], fill=sand, outline=INK)
    d.rectangle([w // 2 - 8, 0, w // 2 + 8, 10], fill=COPPER, outline=INK)


def wave_hall(d, image, f, rng):
    w, h = image.size
    shaded_box(d, 6, h // 2, w - 7, h - 1, BRICK)
    points = [(6, h // 2)] + [(x, h // 2 - 30 - 18 * math.sin(x / w * math.pi * 3)) for x in range(6, w - 5, 8)] + [(w - 7, h // 2)]
    d.polygon(points, fill=GLASS, outline=INK)
    for x in range(10, w - 10, 8):
        d.line([x, h // 2 - 10, x, h // 2 - 2], fill=WHITE)
    windows(d, 12, h // 2 + 8, w - 12, h - 8, UNLIT, UNLIT, rng, (8, 10), (4, 5), 1.0)


def fortress(d, image, f, rng):
    w, h = image.size
    d.polygon([(0, h - 1), (30, h // 2), (w - 30, h // 2 + 4), (w - 1, h - 1)], fill=GRASS, outline=INK)
    shaded_box(d, 24, h // 3, w - 25, h // 2 + 6, rgb("e8e0d0"))
    shaded_box(d, w // 2 - 14, 8, w // 2 + 14, h // 3, rgb("e8e0d0"))
    for x in range(24, w - 24, 8):
        d.rectangle([x, h // 3 - 4, x + 4, h // 3], fill=rgb("e8e0d0"), outline=INK)
    d.polygon([(w // 2 - 16, 8), (w // 2, 0), (w // 2 + 16, 8)], fill=ROOF, outline=INK)


def twin_towers(d, image, f, rng):
    w, h = image.size
    shaded_box(d, 10, 30, w // 2 - 6, h - 1, GLASS)
    shaded_box(d, w // 2 + 6, 10, w - 11, h - 1, shade(GLASS, 0.8))
    windows(d, 14, 36, w // 2 - 10, h - 6, LIT, shade(GLASS, 0.7), rng, (5, 6), (2, 3), 0.4)
    windows(d, w // 2 + 10, 16, w - 14, h - 6, LIT, shade(GLASS, 0.6), rng, (5, 6), (2, 3), 0.4)
    d.polygon([(w // 2 + 6, 10), (w - 11, 0), (w - 11, 10)], fill=shade(GLASS, 0.8), outline=INK)


def castle(d, image, f, rng):
    w, h = image.size
    sand = rgb("c8905a")
    shaded_box(d, 10, h // 2, w - 11, h - 1, sand)
    for cx in (24, w - 24):
        shaded_box(d, cx - 12, h // 4, cx + 12, h - 1, sand)
        d.polygon([(cx - 14, h // 4), (cx, 4), (cx + 14, h // 4)], fill=ROOF, outline=INK)
    for x in range(10, w - 10, 8):
        d.rectangle([x, h // 2 - 5, x + 4, h // 2], fill=sand, outline=INK)


def town_hall(d, image, f, rng):
    w, h = image.size
    shaded_box(d, 6, h // 2 - 10, w - 7, h - 1, rgb("b86a4a"))
    d.polygon([(6, h // 2 - 10), (w // 2, 8), (w - 7, h // 2 - 10)], fill=rgb("b86a4a"), outline=INK)
    for k in range(5):
        d.polygon([(12 + k * 24, h // 2 - 10), (22 + k * 24, h // 2 - 30), (32 + k * 24, h // 2 - 10)],
                  fill=rgb("c87a5a"), outline=INK)
    windows(d, 14, h // 2, w - 14, h - 8, UNLIT, UNLIT, rng, (10, 12), (4, 7), 1.0)


def rock_of_gibraltar(d, image, f, rng):
    w, h = image.size
    d.polygon([(0, h - 1), (20, h // 2), (w // 3, 10), (w // 2, 4), (w - 40, h // 3), (w - 1, h - 1)],
              fill=rgb("a8a090"), outline=INK)
    d.polygon([(w // 3, 10), (w // 2, 4), (w // 2 + 10, h // 2), (w // 3 + 4, h // 2)], fill=rgb("c8c0b0"))
    d.polygon([(0, h - 1), (30, h - 30), (w - 30, h - 24), (w - 1, h - 1)], fill=GRASS, outline=INK)


def harbour(d, image, f, rng):
    w, h = image.size
    shaded_box(d, 20, 10, 28, h - 1, rgb("e0a020"))
    d.line([24, 10, w - 20, 10], fill=rgb("e0a020"), width=4)
    d.line([w - 40, 10, w - 40, 50], fill=INK)
    for k in range(6):
        x = 40 + (k % 3) * 34
        y = h - 20 - (k // 3) * 18
        shaded_box(d, x, y, x + 32, y + 17, [rgb("c03030"), rgb("3060c0"), rgb("30a050"), rgb("e08020")][k % 4])
    d.rectangle([0, h - 4, w - 1, h - 1], fill=rgb("707070"))


def cathedral(d, image, f, rng):
    church(2, colour=rgb("8a8a7a"), roof=rgb("4a6a5a"))(d, image, f, rng)
    w, h = image.size
    d.ellipse([w // 2 - 14, h // 2 + 2, w // 2 + 14, h // 2 + 30], fill=rgb("c04060"), outline=INK)
    d.line([w // 2 - 14, h // 2 + 16, w // 2 + 14, h // 2 + 16], fill=LIT)
    d.line([w // 2, h // 2 + 2, w // 2, h // 2 + 30], fill=LIT)


def onion_domes(d, image, f, rng):
    church(2, dome=True, colour=rgb("a8503a"), roof=COPPER)(d, image, f, rng)


def build():
    prop(20, "spr_board_germany", 90, 64, billboard("CUP!", rgb("d83030")), role="cup board, GERMANY")
    prop(21, "spr_board_cup", 90, 64, billboard(["USA", "NORD", "EURO", "RACE"], rgb("3050c0")), 4, "cup boards")
    prop(23, "spr_lm_bremen", 150, 130, town_hall, role="Bremen landmark")
    prop(24, "spr_roadside_row", 48, 28, bushes, role="close roadside row")
    prop(25, "spr_house", 96, 80, house, 3, "houses")
    prop(26, "spr_cactus", 44, 72, cactus, role="cactus")
    prop(33, "spr_banner_checkpoint", 246, 96, banner(["CHECKPOINT"], [rgb("2a8a3a")]), role="checkpoint banner")
    prop(34, "spr_lm_church", 110, 190, church(1), role="old-town church")
    prop(35, "spr_cliff", 150, 120, rock(rgb("8c8074")), role="rock / cliff")
    prop(36, "spr_harbour", 160, 120, harbour, role="harbour")
    prop(37, "spr_lm_darmstadt", 60, 180, tower_with("wedding"), role="Darmstadt landmark")
    prop(38, "spr_grandstand", 180, 80, grandstand, role="goal-area grandstand")
    prop(41, "spr_egg_duck", 40, 30, duck, role="water egg 0")
    prop(43, "spr_lm_dresden", 140, 170, big_dome(rgb("d8c8a8"), rgb("c8c0a8")), role="Dresden landmark")
    prop(44, "spr_lm_hamburg", 180, 130, wave_hall, role="Hamburg landmark")
    prop(45, "spr_lm_berlin", 180, 110, gate, role="Berlin landmark")
    prop(50, "spr_lm_salzburg", 170, 120, fortress, role="Salzburg landmark")
    prop(51, "spr_lm_frankfurt", 110, 220, twin_towers, role="Frankfurt landmark")
    prop(52, "spr_windmill", 64, 110, windmill, 4, "animated land prop")
    prop(53, "spr_banner_start_goal", 266, 96, banner(["START", "GOAL"], [rgb("c03030"), rgb("202020")]), 2,
         "start and goal banners")
    prop(54, "spr_lm_gibraltar", 200, 140, rock_of_gibraltar, role="Gibraltar rock")
    prop(55, "spr_egg_christmas", 50, 72, christmas, 3, "Christmas roadside")
    prop(56, "spr_lm_sevilla", 60, 200, tower_with("giralda"), role="Sevilla landmark")
    prop(57, "spr_lm_hannover", 150, 140, big_dome(rgb("d0b890"), COPPER), role="Hannover landmark")
    prop(59, "spr_city_big", 110, 200, city_block(True, [rgb("5a6a8a"), rgb("7a7a88"), rgb("4a5a6a"), rgb("8a6a5a")]), 4,
         "big-city buildings")
    prop(60, "spr_city_town", 100, 120, city_block(False, [rgb("d8c8a0"), rgb("c87860"), rgb("a8b8c8")]), 3,
         "town buildings")
    prop(63, "spr_lamp_post", 24, 100, lamp_post, role="lamp post")
    prop(65, "spr_lighthouse", 50, 150, lighthouse, role="lighthouse")
    prop(69, "spr_egg_mermaid", 40, 40, mermaid_rock, role="water egg 2")
    prop(70, "spr_mesa", 180, 100, mesa, role="mesa")
    prop(71, "spr_boathouse", 90, 56, boathouse, 2, "fjord and lake sprite")
    prop(72, "spr_moose", 70, 60, moose, role="northern sprite")
    prop(73, "spr_lm_muenchen", 110, 190, onion_domes, role="München landmark")
    prop(75, "spr_neon_sign", 80, 110, neon_sign, role="neon sign")
    prop(76, "spr_lm_nuernberg", 160, 120, castle, role="Nürnberg landmark")
    prop(77, "spr_palm", 64, 120, palm, 2, "palm")
    prop(78, "spr_tree", 64, 104, snowy_or_plain_tree, 2, "tree, plain and snowy")
    prop(80, "spr_bridge", 200, 120, bridge, 2, "bridge pylon")
    prop(81, "spr_lm_duesseldorf", 50, 220, tower_with("tv"), role="Düsseldorf landmark")
    prop(83, "spr_boulder", 60, 40, boulder, role="boulder")
    prop(84, "spr_buoy", 24, 36, buoy, role="near-water buoy")
    prop(86, "spr_ship", 120, 60, ship, role="far-water ship")
    prop(122, "spr_sleigh", 72, 30, sleigh, role="Christmas sky sleigh, facing right")
    prop(124, "spr_snow_pole", 12, 60, snow_pole, role="snow poles")
    prop(127, "spr_nordic_tree", 50, 110, nordic_tree, 2, "nordic tree, plain and snowy")
    prop(129, "spr_lm_trondheim", 170, 150, cathedral, role="Trondheim landmark")
    prop(130, "spr_glockner_marker", 28, 40, stone_marker, role="Glockner roadside marker")
    prop(132, "spr_lm_stuttgart", 50, 220, tower_with("tv"), role="Stuttgart landmark")
    prop(133, "spr_egg_serpent", 64, 40, sea_serpent, role="water egg 3")
    prop(134, "spr_chimney", 50, 180, chimney, role="city extra")
    prop(137, "spr_leafy_tree", 72, 104, leafy_tree([rgb("3a8a3a"), rgb("d8742a"), rgb("b8362a")]), 3,
         "deciduous tree, green and autumn")
    prop(140, "spr_vines", 100, 40, vines, role="vine rows")
    prop(141, "spr_egg_whale", 60, 40, whale_tail, role="water egg 1")
    prop(142, "spr_birds", 80, 30, birds, 4, "far animated flock")
