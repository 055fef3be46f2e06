#!/usr/bin/python3
"""Writes particle_cases.inc for the liquid-particle tests:

- the bytes that physics_particle_get_data writes for flags 2 (x, y as f32) and for
  flags 31 (every item) over three particles, packed with Python's struct;
- the particles left on a 20 x 20 grid after each of a series of region deletes
  (circle, box, convex polygon), counted with shapely's point-in-shape test.

Run with Debian's /usr/bin/python3 (python3-shapely):
    /usr/bin/python3 tests/data/physics/make_particle_cases.py > tests/data/physics/particle_cases.inc
"""
import math
import struct

from shapely.geometry import MultiPoint, Point, box

print("// Made by make_particle_cases.py with Python's struct and shapely; do not edit.")

# Three particles: (flags, x, y, xv, yv, colour (red low), alpha, category).
particles = [(0, 12.5, 40.0, 0.0, 0.0, 0x0000FF, 1.0, 3),
             (1, -8.0, 7.25, 0.0, 0.0, 0x00FF00, 0.5, 5),
             (6, 100.0, 0.5, 0.0, 0.0, 0xFF8040, 0.0, -2)]
print("struct ParticleSpec { unsigned flags; float x, y, xv, yv; unsigned colour; float alpha; int category; };")
print("const ParticleSpec kParticles[] = {")
for p in particles:
    print("    {%d, %r, %r, %r, %r, 0x%06X, %r, %d}," % p)
print("};")


def dump(flags):
    out = b""
    for f, x, y, xv, yv, colour, alpha, category in particles:
        if flags & 1:
            out += struct.pack("<I", f)
        if flags & 2:
            out += struct.pack("<ff", x, y)
        if flags & 4:
            out += struct.pack("<ff", xv, yv)
        if flags & 8:
            r, g, b = colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF
            a = int(alpha * 255)
            out += struct.pack("<I", a << 24 | r << 16 | g << 8 | b)
        if flags & 16:
            out += struct.pack("<i", category)
    return out


for flags in (2, 31):
    data = dump(flags)
    print("const unsigned char kDataFlags%d[] = {%s};" % (flags, ", ".join("%d" % b for b in data)))

# The grid: particles at (10 i + 3, 10 j + 4), i, j in 0..19.
points = [(10 * i + 3, 10 * j + 4) for j in range(20) for i in range(20)]
deletes = [
    ("circle", [100.5, 100.5, 35.5]),
    ("box", [50.5, 150.5, 20.5, 12.5]),
    ("poly", [150.5, 20.5, 190.5, 30.5, 185.5, 80.5, 140.5, 60.5]),
    ("circle", [0.5, 0.5, 50.5]),
    ("poly", [20.5, 170.5, 60.5, 199.5, 5.5, 199.5]),
]
# 35 points, 70 numbers: a 32-gon about (165, 165), every grid point at least 0.78 from
# its edges, then three far corners. A region takes only its first 32 points, so the
# corners, which would take in many more particles, add none.
ring = [(round(165 + 25.4 * math.cos(2 * math.pi / 96 + 2 * math.pi * k / 32), 3),
         round(165 + 25.4 * math.sin(2 * math.pi / 96 + 2 * math.pi * k / 32), 3)) for k in range(32)]
ring += [(199.5, 130.5), (199.5, 199.5), (130.5, 199.5)]
deletes.append(("poly", [c for p in ring for c in p]))
print("struct RegionCase { const char* kind; std::vector<double> args; int left; };")
print("const RegionCase kRegions[] = {")
left = list(points)
for kind, args in deletes:
    if kind == "circle":
        shape = Point(args[0], args[1]).buffer(args[2], resolution=256)
        inside = lambda p, c=Point(args[0], args[1]), r=args[2]: c.distance(Point(p)) <= r
    elif kind == "box":
        shape = box(args[0] - args[2], args[1] - args[3], args[0] + args[2], args[1] + args[3])
        inside = lambda p, s=shape: s.covers(Point(p))
    else:
        shape = MultiPoint(list(zip(args[0::2], args[1::2]))[:32]).convex_hull
        inside = lambda p, s=shape: s.covers(Point(p))
    left = [p for p in left if not inside(p)]
    print('    {"%s", {%s}, %d},' % (kind, ", ".join(repr(a) for a in args), len(left)))
print("};")
