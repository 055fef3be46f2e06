#!/usr/bin/python3
# The sums and products of half-precision values for the half_add and half_mul cases in
# tests/files/buffer_elements_test.cpp, as numpy's float16 rounds them.
import numpy as np

cases = [(0x3C00, 0x3C00), (0x3E00, 0x4000), (0x7BFF, 0x7BFF), (0x0001, 0x0001), (0x3C00, 0xBC00),
         (0x7BFF, 0x0001), (0x3555, 0x3555), (0x0400, 0x3800), (0xC000, 0x3C01)]
for a, b in cases:
    ha = np.array([a], dtype=np.uint16).view(np.float16)[0]
    hb = np.array([b], dtype=np.uint16).view(np.float16)[0]
    with np.errstate(all="ignore"):
        s = np.array([ha + hb], dtype=np.float16).view(np.uint16)[0]
        p = np.array([ha * hb], dtype=np.float16).view(np.uint16)[0]
    print("        {0x%04X, 0x%04X, 0x%04X, 0x%04X}," % (a, b, s, p))
