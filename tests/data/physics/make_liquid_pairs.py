#!/usr/bin/python3
"""Writes liquid_pairs.inc for the liquid grid's test: points (single precision) and
every pair closer than the reach, found by scipy's k-d tree (query_pairs), with the
pair's distance.

The points: a dense cluster around the origin (negative coordinates, cell edges),
two exact duplicates, and a few far points that stretch the grid's box of cells.

Run with Debian's /usr/bin/python3 (python3-scipy):
    /usr/bin/python3 tests/data/physics/make_liquid_pairs.py > tests/data/physics/liquid_pairs.inc
"""
import numpy as np
from scipy.spatial import cKDTree

REACH = 0.2
far = np.array([[1.0e5, 3.0], [-3.0e4, -2.0e4], [1.0e5, 3.1], [0.0, 7.5e4]])


def make(seed):
    cluster = np.random.default_rng(seed).uniform(-1.0, 1.0, size=(400, 2))
    return np.vstack([cluster, cluster[:2], far]).astype(np.float32).astype(np.float64)


def on_edge(points):
    """Whether a distance is too close to the reach for single precision to settle."""
    d = np.hypot(*(points[:, None, :] - points[None, :, :]).transpose(2, 0, 1))
    return bool(np.any(np.abs(d - REACH) < 5e-6))


seed = 96
while on_edge(make(seed)):
    seed += 1
points = make(seed)

tree = cKDTree(points)
pairs = sorted(tuple(sorted(p)) for p in tree.query_pairs(REACH))

print("// Made by make_liquid_pairs.py with scipy's cKDTree; do not edit.")
print("constexpr float kLiquidPairReach = %r;" % REACH)
print("const float kLiquidPairPoints[][2] = {")
for x, y in points:
    print("    {%rf, %rf}," % (float(np.float32(x)), float(np.float32(y))))
print("};")
print("struct LiquidPairCase { int a, b; double distance; };")
print("const LiquidPairCase kLiquidPairs[] = {")
for a, b in pairs:
    print("    {%d, %d, %r}," % (a, b, float(np.hypot(*(points[b] - points[a])))))
print("};")
