#!/usr/bin/python3
"""Writes track_decompositions.inc for tests/sequence/track_eval_test.cpp: world
matrices made with numpy in float32 from scale, rotation and translation (row
vectors: scale, then rotation, then translation), some mirrored, with the angle and
scales an instance takes from them: the angle from numpy's arctan2 of the first row,
turned for the room's downward y axis, the scales the rows' lengths (np.hypot), and
for a mirrored matrix (negative np.linalg.det of the 2 x 2 part) either y's scale
negated (when the angle already equals the track's rotation) or the angle turned by
-180 and x's scale negated.

Run from this folder: /usr/bin/python3 make_track_decompositions.py > track_decompositions.inc
"""
import numpy as np


def world(sx, sy, degrees, x, y):
    a = np.float32(np.float32(degrees) * np.float32(3.14159265358979) / np.float32(180))
    c, s = np.cos(a, dtype=np.float32), np.sin(a, dtype=np.float32)
    S = np.diag(np.array([sx, sy, 1, 1], dtype=np.float32))
    R = np.identity(4, dtype=np.float32)
    R[0, 0], R[0, 1], R[1, 0], R[1, 1] = c, -s, s, c
    T = np.identity(4, dtype=np.float32)
    T[3, 0], T[3, 1] = x, y
    return (S @ R @ T).astype(np.float32)


def decompose(m, rotation):
    angle = np.float32(np.arctan2(m[0, 1], m[0, 0])) * np.float32(-57.2957764)
    xs = np.hypot(m[0, 0], m[0, 1])
    ys = np.hypot(m[1, 0], m[1, 1])
    if np.linalg.det(m[:2, :2].astype(np.float64)) < 0:
        if abs(angle - np.float32(rotation)) <= 0.0001:
            ys = -ys
        else:
            angle = angle - np.float32(180)
            xs = -xs
    return angle, xs, ys


def g(v):
    return repr(float(v)) + "f"


def main():
    rng = np.random.default_rng(24115)
    # (x scale, y scale, degrees, rotation the track evaluated)
    cases = [(-1, 1, 0, 0), (1, -1, 0, 0), (2, 3, 30, 30), (-2, 1, 45, 45), (1.5, -0.5, -60, 10)]
    for _ in range(30):
        sx = rng.choice([-1, 1]) * rng.uniform(0.25, 3)
        sy = rng.choice([-1, 1]) * rng.uniform(0.25, 3)
        deg = rng.uniform(-170, 170)
        cases.append((sx, sy, deg, deg if rng.uniform() < 0.5 else 0.0))
    print("// Made by make_track_decompositions.py (numpy, float32); do not edit.")
    print("// The matrix's 16 elements, the track's rotation, then angle, x scale, y scale.")
    print("static const float kTrackDecompositions[][20] = {")
    for sx, sy, deg, rotation in cases:
        m = world(sx, sy, deg, rng.uniform(-300, 300), rng.uniform(-300, 300))
        angle, xs, ys = decompose(m, rotation)
        vals = list(m.reshape(16)) + [rotation, angle, xs, ys]
        print("    {" + ", ".join(g(v) for v in vals) + "},")
    print("};")


if __name__ == "__main__":
    main()
