#!/usr/bin/python3
"""Writes instance_tracks.inc for tests/sequence/instance_track_test.cpp: what an
instance driven by an instance track becomes, computed with numpy in float32.

The world matrix is the track's local matrix (scale, rotation, translation; row
vectors) times the element's (its scale, its rotation, its position). The instance
takes the matrix's translation, the angle of its first row turned for the room's
downward y axis and the rows' lengths as scales; a mirrored matrix (negative
determinant) negates y's scale when the angle equals the track's rotation, else turns
the angle by -180 and negates x's scale. Its blend colour is, per channel, the
truncated product of the track's colour multiply (a byte over 255), 255 and, when the
element's blend is not white, the element's channel over 255; its alpha the track's
alpha times the element's.

Run from this folder: /usr/bin/python3 make_instance_tracks.py > instance_tracks.inc
"""
import numpy as np

f32 = np.float32


def translation(x, y):
    m = np.identity(4, dtype=f32)
    m[3, 0], m[3, 1] = x, y
    return m


def scale(sx, sy):
    m = np.identity(4, dtype=f32)
    m[0, 0], m[1, 1] = sx, sy
    return m


def rotation(degrees):
    a = f32(f32(degrees) * f32(3.14159265358979) / f32(180))
    c, s = np.cos(a, dtype=f32), np.sin(a, dtype=f32)
    m = np.identity(4, dtype=f32)
    m[0, 0], m[0, 1], m[1, 0], m[1, 1] = c, -s, s, c
    return m


def decompose(m, rot):
    angle = f32(np.arctan2(m[0, 1], m[0, 0])) * f32(-57.2957764)
    xs = np.hypot(m[0, 0], m[0, 1])
    ys = np.hypot(m[1, 0], m[1, 1])
    if np.linalg.det(m[:2, :2].astype(np.float64)) < 0:
        if abs(angle - f32(rot)) <= 0.0001:
            ys = -ys
        else:
            angle = angle - f32(180)
            xs = -xs
    return angle, xs, ys


def blend(rgba, element_blend, element_alpha):
    out = 0
    for c in range(3):
        r = f32(rgba[c] / 255.0)
        if element_blend == 0xFFFFFF:
            v = r * f32(255)
        else:
            v = f32(f32((element_blend >> (8 * c)) & 0xFF) / f32(255)) * r * f32(255)
        out |= (int(v) & 0xFF) << (8 * c)
    return out, f32(rgba[3] / 255.0) * f32(element_alpha)


def g(v):
    return repr(float(v)) + "f"


def main():
    rng = np.random.default_rng(24115)
    # element (x, y, angle, x scale, y scale, blend, alpha), track (x, y, rotation,
    # x scale, y scale, colour multiply bytes r, g, b, a)
    cases = [
        ((0, 0, 0, -1, 1, 0xFFFFFF, 1), (0, 0, 0, 1, 1, 255, 255, 255, 255)),   # mirrored, no rotation
        ((100, 50, 0, 1, 1, 0xFFFFFF, 1), (10, 0, 0, 1, 1, 128, 255, 64, 128)),
        ((20, 30, 90, 2, 2, 0x80FF40, 0.5), (5, 7, 0, 1, 1, 255, 255, 255, 255)),
        ((0, 0, 0, 1, -1, 0xFFFFFF, 1), (3, 4, 30, 1, 1, 10, 20, 30, 40)),
    ]
    for _ in range(12):
        element = (rng.uniform(-200, 200), rng.uniform(-200, 200), rng.uniform(-170, 170),
                   rng.choice([-1, 1]) * rng.uniform(0.5, 2), rng.choice([-1, 1]) * rng.uniform(0.5, 2),
                   int(rng.integers(0, 0x1000000)), rng.uniform(0, 1))
        track = (rng.uniform(-100, 100), rng.uniform(-100, 100), rng.uniform(-170, 170),
                 rng.uniform(0.25, 3), rng.uniform(0.25, 3)) + tuple(int(v) for v in rng.integers(0, 256, 4))
        cases.append((element, track))
    print("// Made by make_instance_tracks.py (numpy, float32); do not edit.")
    print("struct InstanceTrackCase {")
    print("    float ex, ey, eangle, exscale, eyscale;")
    print("    unsigned eblend;")
    print("    float ealpha;")
    print("    float tx, ty, trotation, txscale, tyscale;")
    print("    unsigned tcolour;     // red in the low byte, alpha in the high one")
    print("    float x, y, angle, xscale, yscale;")
    print("    unsigned blend;")
    print("    float alpha;")
    print("};")
    print("static const InstanceTrackCase kInstanceTrackCases[] = {")
    for e, t in cases:
        ex, ey, ea, esx, esy, eb, eal = e
        tx, ty, tr, tsx, tsy = (f32(v) for v in t[:5])
        rgba = t[5:]
        ex, ey, ea, esx, esy, eal = (f32(v) for v in (ex, ey, ea, esx, esy, eal))
        root = translation(0, 0) @ scale(esx, esy) @ rotation(ea) @ translation(ex, ey)
        local = translation(0, 0) @ scale(tsx, tsy) @ rotation(tr) @ translation(tx, ty)
        world = (local @ root).astype(f32)
        angle, xs, ys = decompose(world, tr)
        b, a = blend(rgba, eb, eal)
        colour = rgba[0] | rgba[1] << 8 | rgba[2] << 16 | rgba[3] << 24
        vals = [g(ex), g(ey), g(ea), g(esx), g(esy), hex(eb) + "u", g(eal), g(tx), g(ty), g(tr), g(tsx), g(tsy),
                hex(colour) + "u", g(world[3, 0]), g(world[3, 1]), g(angle), g(xs), g(ys), hex(b) + "u", g(a)]
        print("    {" + ", ".join(vals) + "},")
    print("};")


if __name__ == "__main__":
    main()
