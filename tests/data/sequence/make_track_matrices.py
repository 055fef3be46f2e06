#!/usr/bin/python3
"""Writes track_matrices.inc for tests/sequence/track_eval_test.cpp: the local matrix
of a track (translation by minus the origin, scale, rotation about z, translation to
the position; row vectors, so the product is taken in that order) as numpy computes it
in float32, for hand-picked and random values.

Run from this folder: /usr/bin/python3 make_track_matrices.py > track_matrices.inc
"""
import numpy as np


def translation(x, y):
    m = np.identity(4, dtype=np.float32)
    m[3, 0], m[3, 1] = x, y
    return m


def scale(sx, sy):
    m = np.identity(4, dtype=np.float32)
    m[0, 0], m[1, 1] = sx, sy
    return m


def rotation(degrees):
    a = np.float32(np.float32(degrees) * np.float32(3.14159265358979) / np.float32(180))
    c, s = np.cos(a, dtype=np.float32), np.sin(a, dtype=np.float32)
    m = np.identity(4, dtype=np.float32)
    m[0, 0], m[0, 1], m[1, 0], m[1, 1] = c, -s, s, c
    return m


def g(v):
    return repr(float(v)) + "f"


def main():
    rng = np.random.default_rng(24107)
    cases = [(5, 7, 2, 2, 0, 1, 1), (0, 0, 1, 1, 90, 0, 0), (10, -4, -1, 1, 30, 8, 2), (3, 3, 0.5, 4, -135, 0, 5)]
    for _ in range(24):
        cases.append(tuple(np.float32(v) for v in (rng.uniform(-500, 500), rng.uniform(-500, 500),
                                                   rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-720, 720),
                                                   rng.uniform(-64, 64), rng.uniform(-64, 64))))
    print("// Made by make_track_matrices.py (numpy, float32); do not edit.")
    print("// x, y, x scale, y scale, rotation, x origin, y origin, then the 16 elements.")
    print("static const float kTrackMatrices[][23] = {")
    for x, y, sx, sy, r, ox, oy in cases:
        m = translation(-ox, -oy) @ scale(sx, sy) @ rotation(r) @ translation(x, y)
        vals = [x, y, sx, sy, r, ox, oy] + list(m.astype(np.float32).reshape(16))
        print("    {" + ", ".join(g(v) for v in vals) + "},")
    print("};")


if __name__ == "__main__":
    main()
