"""Background layers and city skylines: sprites 0-17 and 87-121.

Each layer tiles horizontally every WIDTH pixels (its outline is a sum of waves whose
periods divide the width, and everything drawn near an edge is drawn again one width
over), has its origin at (0, 0) and is transparent above its silhouette.
"""
import math

import numpy as np
from PIL import Image

from common import (INK, PALETTES, THEMES, add_sprite, canvas, conifer, draw, mix, rgb,
                    rng_for, shade, trunk_and_crown, windows)

WIDTH = 512
FAR_HEIGHT = 80
NEAR_HEIGHT = 64
SKYLINE_HEIGHT = 96

CITIES = ["aarhus", "amsterdam", "barcelona", "bergen", "berlin", "bremen", "bruessel",
          "darmstadt", "dresden", "duesseldorf", "frankfurt", "gibraltar", "goeteborg",
          "hamburg", "hannover", "helsinki", "kopenhagen", "mailand", "malmoe", "muenchen",
          "nuernberg", "oeresund", "oslo", "oulu", "paris", "prag", "reykjavik", "rom",
          "stavanger", "stockholm", "stuttgart", "tampere", "trondheim", "turku", "wien"]


def outline(rng, base, amplitude, waves, jagged=0.0):
    """Heights (pixels from the layer's top) of a seamless ridge, one per column."""
    x = np.arange(WIDTH)
    h = np.full(WIDTH, float(base))
    for _ in range(waves):
        cycles = rng.randint(1, 9)
        phase = rng.random() * 2 * math.pi
        h += amplitude * rng.uniform(0.3, 1.0) / math.sqrt(cycles) * np.sin(2 * math.pi * cycles * x / WIDTH + phase)
    if jagged:
        # Peaks: a triangle wave per mountain, periods dividing the width.
        for cycles in (rng.choice([3, 4, 5]), rng.choice([7, 8, 9, 11])):
            phase = rng.random()
            t = (x * cycles / WIDTH + phase) % 1.0
            h -= jagged * (1 - 2 * np.abs(t - 0.5)) * rng.uniform(0.5, 1.0)
    return np.clip(h, 2, None)


def fill_below(image, heights, colour, top_colour=None):
    """Fills every column from its height down, with a gradient towards top_colour."""
    w, h = image.size
    pixels = np.array(image)
    rows = np.arange(h)[:, None]
    mask = rows >= heights[None, :]
    base = np.array(colour, dtype=float)
    if top_colour is not None:
        top = np.array(top_colour, dtype=float)
        t = np.clip((rows - heights[None, :]) / 24.0, 0, 1)[..., None]
        col = top + (base - top) * t
    else:
        col = np.broadcast_to(base, (h, w, 4))
    pixels[mask] = col[mask] if col.ndim == 3 else col
    # A dark rim along the ridge keeps the silhouette readable against any sky.
    rim = (rows >= heights[None, :]) & (rows < heights[None, :] + 1)
    pixels[rim] = np.array(shade(colour, 0.7))
    return Image.fromarray(pixels.astype(np.uint8), "RGBA")


def wrapped(draw_one, x):
    """Draws something at x and once more a width over, so it crosses the seam whole."""
    for dx in (-WIDTH, 0, WIDTH):
        draw_one(x + dx)


def far_layer(theme, index):
    p = PALETTES[theme]
    rng = rng_for("far", index)
    image = canvas(WIDTH, FAR_HEIGHT)
    if theme == "city":
        return skyline(image, rng, p["far"], p["light"], dense=True)
    jag = {"alpen": 34, "fjord": 40, "snow": 30, "desert": 0, "coast": 0}.get(theme, 8)
    heights = outline(rng, FAR_HEIGHT * 0.55, 10 if jag else 14, 4, jag)
    image = fill_below(image, heights, p["far"], shade(p["far"], 1.2))
    if theme in ("alpen", "snow", "fjord"):
        # Snow caps on the peaks.
        pixels = np.array(image)
        rows = np.arange(FAR_HEIGHT)[:, None]
        cap = (rows >= heights[None, :]) & (rows < heights[None, :] + 7) & (heights[None, :] < FAR_HEIGHT * 0.42)
        pixels[cap] = np.array(p["accent"])
        image = Image.fromarray(pixels, "RGBA")
    return image


def near_layer(theme, index):
    p = PALETTES[theme]
    rng = rng_for("near", index)
    image = canvas(WIDTH, NEAR_HEIGHT)
    if theme == "city":
        return skyline(image, rng, p["near"], p["light"], dense=False, low=True)
    heights = outline(rng, NEAR_HEIGHT * 0.6, 6, 3)
    image = fill_below(image, heights, p["near"], shade(p["near"], 1.15))
    d = draw(image)
    snow = theme == "snow"
    count = {"forest": 44, "fjord": 36, "alpen": 22, "lake": 26, "autumn": 30, "snow": 20}.get(theme, 0)
    for k in range(count):
        x = int(k * WIDTH / count + rng.randint(0, WIDTH // count - 1))
        base = int(heights[x % WIDTH]) + rng.randint(6, 12)
        size = rng.randint(14, 24)
        if theme in ("fjord", "alpen", "snow") or (theme == "forest" and k % 3):
            wrapped(lambda cx: conifer(d, cx, base, size + 6, size - 2, p["leaf"], p["trunk"], snow), x)
        else:
            leaf = p["leaf"] if theme != "autumn" else [p["leaf"], p["accent"], rgb("a83a1a")][k % 3]
            wrapped(lambda cx: trunk_and_crown(d, cx, base, 6, size // 2, leaf, p["trunk"],
                                               rng_for(f"near-tree-{index}", k)), x)
    if theme == "coast":
        # Dunes with sea grass tufts.
        for k in range(40):
            x = k * WIDTH // 40 + 3
            y = int(heights[x]) + 3
            wrapped(lambda cx: d.line([cx, y, cx - 2, y - 5], fill=p["leaf"]), x)
            wrapped(lambda cx: d.line([cx + 1, y, cx + 3, y - 4], fill=p["leaf"]), x)
    if theme == "desert":
        for k in range(12):
            x = k * WIDTH // 12 + rng.randint(0, 30)
            y = int(heights[x % WIDTH]) + 8
            wrapped(lambda cx: cactus(d, cx, y, 14, p["leaf"]), x)
    return image


def cactus(d, cx, base, h, colour):
    d.rectangle([cx - 2, base - h, cx + 2, base], fill=colour, outline=INK)
    d.rectangle([cx - 6, base - h * 2 // 3, cx - 3, base - h // 3], fill=colour, outline=INK)
    d.rectangle([cx + 3, base - h * 3 // 4, cx + 6, base - h // 2], fill=colour, outline=INK)


def skyline(image, rng, colour, lit, dense, low=False, features=0):
    """Buildings across the whole width, each drawn wrapped across the seam."""
    w, h = image.size
    d = draw(image)
    x = 0
    dark = shade(colour, 0.8)
    while x < WIDTH:
        bw = rng.randint(14, 34)
        bh = rng.randint(h // 4, h - 24) if not low else rng.randint(h // 5, h // 2)
        if dense and rng.random() < 0.3:
            bh = min(h - 24, bh + 20)
        top = h - bh
        tint = mix(colour, shade(colour, 1.3), rng.random() * 0.5)
        roof = rng.random()

        def building(cx, bw=bw, top=top, tint=tint, roof=roof, seed=rng.random()):
            d.rectangle([cx, top, cx + bw - 1, h - 1], fill=tint, outline=INK)
            if roof < 0.2:
                d.polygon([(cx, top), (cx + bw // 2, top - bw // 2), (cx + bw - 1, top)], fill=tint, outline=INK)
            elif roof < 0.35:
                d.rectangle([cx + bw // 2 - 1, top - 8, cx + bw // 2 + 1, top], fill=tint, outline=INK)
            wrng = rng.__class__(seed)
            windows(d, cx + 3, top + 4, cx + bw - 3, h - 3, lit, dark, wrng, chance=0.45)

        for dx in (-WIDTH, 0, WIDTH):
            building(x + dx)
        x += bw + rng.randint(-4, 6)
    # Landmark silhouettes that make each city its own.
    for k in range(features):
        fx = rng.randint(20, WIDTH - 60)
        kind = rng.choice(["spire", "dome", "tower", "twin", "mast"])
        fw = rng.randint(16, 28)
        fh = rng.randint(h // 2, h - 8)
        for dx in (-WIDTH, 0, WIDTH):
            landmark_silhouette(d, fx + dx, h, fw, fh, kind, shade(colour, 1.1), lit)
    return image


def landmark_silhouette(d, x, h, fw, fh, kind, colour, lit):
    top = h - fh
    if kind == "spire":
        d.rectangle([x, top + fh // 3, x + fw, h - 1], fill=colour, outline=INK)
        d.polygon([(x, top + fh // 3), (x + fw // 2, top), (x + fw, top + fh // 3)], fill=colour, outline=INK)
    elif kind == "dome":
        d.rectangle([x, top + fh // 3, x + fw, h - 1], fill=colour, outline=INK)
        d.pieslice([x - 2, top, x + fw + 2, top + fh * 2 // 3], 180, 360, fill=colour, outline=INK)
    elif kind == "tower":
        d.rectangle([x + fw // 2 - 2, top, x + fw // 2 + 2, h - 1], fill=colour, outline=INK)
        d.ellipse([x + fw // 2 - 6, top + fh // 5, x + fw // 2 + 6, top + fh // 5 + 10], fill=colour, outline=INK)
        d.point([x + fw // 2, top], fill=rgb("ff3030"))
    elif kind == "twin":
        d.rectangle([x, top, x + fw // 3, h - 1], fill=colour, outline=INK)
        d.rectangle([x + fw * 2 // 3, top + 6, x + fw, h - 1], fill=colour, outline=INK)
    else:
        d.line([x + fw // 2, top, x + fw // 2, h - 1], fill=colour, width=2)
        d.line([x, h - 1, x + fw // 2, top + fh // 3, x + fw, h - 1], fill=colour, width=1)
        d.point([x + fw // 2, top], fill=lit)


def skyline_sprite(city, index):
    rng = rng_for("skyline", index)
    # Dusk silhouettes: each city a little different in hue.
    hue = mix(rgb("3a3466"), rgb("5a3a5a"), rng.random())
    image = canvas(WIDTH, SKYLINE_HEIGHT)
    return skyline(image, rng, hue, rgb("ffd870"), dense=True, features=3)


def build():
    for i, theme in enumerate(THEMES):
        add_sprite(i, f"spr_bg_far_{theme}", [far_layer(theme, i)], (0, 0), f"far background, {theme}")
        add_sprite(9 + i, f"spr_bg_near_{theme}", [near_layer(theme, 9 + i)], (0, 0), f"near background, {theme}")
    for k, city in enumerate(CITIES):
        add_sprite(87 + k, f"spr_skyline_{city}", [skyline_sprite(city, 87 + k)], (0, 0), f"skyline, {city}")
