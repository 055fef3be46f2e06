#!/usr/bin/python3
"""Writes convex_hulls.inc: random sprite frames (their opaque pixels) with the convex
hull shapely gives for those pixel positions, relative to a random origin, and its area.

Run with Debian's /usr/bin/python3 (python3-shapely):
    /usr/bin/python3 tests/data/make_convex_hulls.py > tests/data/convex_hulls.inc
"""
import random

from shapely.geometry import MultiPoint

rng = random.Random(8125)
print("// Made by make_convex_hulls.py from shapely's convex_hull; do not edit.")
print("// {width, height, x origin, y origin, {opaque x, y, ...}, {hull x, y, ...}, area}")
for case in range(60):
    w, h = rng.randint(1, 24), rng.randint(1, 24)
    kind = case % 4
    pixels = set()
    if kind == 0:                                   # scattered
        for _ in range(rng.randint(1, 30)):
            pixels.add((rng.randrange(w), rng.randrange(h)))
    elif kind == 1:                                 # a filled disc
        cx, cy, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.5, max(w, h) / 2)
        pixels = {(x, y) for x in range(w) for y in range(h) if (x - cx) ** 2 + (y - cy) ** 2 <= r * r}
        if not pixels:
            pixels.add((rng.randrange(w), rng.randrange(h)))
    elif kind == 2:                                 # a line of pixels
        x0, y0 = rng.randrange(w), rng.randrange(h)
        if rng.random() < 0.5:
            pixels = {(x, y0) for x in range(x0, w)}
        else:
            pixels = {(x0, y) for y in range(y0, h)}
    else:                                           # dense noise
        pixels = {(x, y) for x in range(w) for y in range(h) if rng.random() < 0.6}
        if not pixels:
            pixels.add((0, 0))
    xo, yo = rng.randint(-4, w + 4), rng.randint(-4, h + 4)
    pts = sorted(pixels)
    hull = MultiPoint([(x - xo, y - yo) for x, y in pts]).convex_hull
    if hull.geom_type == "Polygon":
        ring = list(hull.exterior.coords)[:-1]
        area = hull.area
    elif hull.geom_type == "LineString":
        ring = list(hull.coords)
        area = 0.0
    else:
        ring = [(hull.x, hull.y)]
        area = 0.0
    flat_pixels = ", ".join(f"{x}, {y}" for x, y in pts)
    flat_hull = ", ".join(f"{x:g}, {y:g}" for x, y in ring)
    print(f"{{{w}, {h}, {xo}, {yo}, {{{flat_pixels}}}, {{{flat_hull}}}, {area!r}}},")
