#!/usr/bin/env python3
"""Writes maths_builtin_vectors.txt: expected results of maths built-ins from
Python's math module (round ties to even through a 64-bit integer, floor, sqrt,
asin) and of the single-precision vector built-ins from numpy float32
(point_direction, lengthdir_x, lengthdir_y), one line per case:
    name arg... = result        (all as hexadecimal floats)

Run from this folder: python3 make_maths_builtin_vectors.py > maths_builtin_vectors.txt
"""
import math
import random

import numpy as np

f32 = np.float32
PI = f32(3.1415927)


def round_even(x):
    if math.isinf(x) or math.isnan(x):
        return x
    r = round(x)                      # Python rounds half to even
    r = max(-(2 ** 63), min(2 ** 63 - 1, r))
    return float(r)


def point_direction(x1, y1, x2, y2):
    dx, dy = f32(x2) - f32(x1), f32(y2) - f32(y1)
    if dx == 0:
        return f32(270) if dy > 0 else f32(90) if dy < 0 else f32(0)
    a = np.arctan2(dy, dx) * f32(180) / PI
    return f32(360) - a if a > 0 else -a


def snap(v):
    i = np.trunc(v)
    return i if abs(v - i) < f32(1e-4) else v


def lengthdir_x(length, direction):
    r = f32(direction) * PI / f32(180)
    return snap(f32(length) * np.cos(r))


def lengthdir_y(length, direction):
    r = f32(direction) * -PI / f32(180)
    return snap(f32(length) * np.sin(r))


def h(x):
    return float(x).hex()


def main():
    rng = random.Random(7)
    print("# name args... = result, as hexadecimal floats. Made by make_maths_builtin_vectors.py.")
    rounds = [0.5, 1.5, 2.5, -2.5, -0.5, -0.4, 3.5, 1e19, -1e19, 4503599627370495.5, 2.0 ** 62 + 2048,
              0.49999999999999994, -1234.5, 1234.5000000001]
    rounds += [rng.uniform(-1e6, 1e6) for _ in range(12)] + [rng.randint(-1000, 1000) + 0.5 for _ in range(8)]
    for x in rounds:
        print("round", h(x), "=", h(round_even(x)))
    for x in [2.5, -2.5, -0.0, 1e300, -1e-300] + [rng.uniform(-1e9, 1e9) for _ in range(10)]:
        print("floor", h(x), "=", h(np.floor(x)))  # IEEE floor: -0 stays -0
    for x in [0.0, 2.0, 1e-300, 1e300, 0.5] + [rng.uniform(0, 1e6) for _ in range(10)]:
        print("sqrt", h(x), "=", h(math.sqrt(x)))
    for x in [0.0, 0.5, -0.5, 1.0, -1.0, 0.25, 0.9999] + [rng.uniform(-1, 1) for _ in range(8)]:
        xf = float(f32(x))            # arcsin reads its argument at single precision
        print("arcsin", h(x), "=", h(math.asin(xf)))
    points = [(0, 0, 0, 0), (0, 0, 0, 5), (0, 0, -1, 0), (0, 0, 1, -1), (0, 0, 3, 4), (10, 10, -7, 2.5)]
    points += [tuple(round(rng.uniform(-500, 500), 3) for _ in range(4)) for _ in range(20)]
    for p in points:
        print("point_direction", " ".join(h(f32(v)) for v in p), "=", h(point_direction(*p)))
    dirs = [(10, 90), (10, 0), (1, 60), (5, 180), (5, 270), (3, 45), (100, 359.5), (1, -30)]
    dirs += [(round(rng.uniform(-300, 300), 2), round(rng.uniform(-720, 720), 2)) for _ in range(20)]
    for length, d in dirs:
        print("lengthdir_x", h(f32(length)), h(f32(d)), "=", h(lengthdir_x(length, d)))
        print("lengthdir_y", h(f32(length)), h(f32(d)), "=", h(lengthdir_y(length, d)))


if __name__ == "__main__":
    main()
