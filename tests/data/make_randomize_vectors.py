#!/usr/bin/env python3
"""Writes randomize_vectors.txt: for a wall clock fixed at a whole second, the
seed randomize() takes (the time in microseconds since 1970, its two 32-bit
halves summed and XORed with the low half rotated by 16 bits) and the first
random(1) drawn after the generator is seeded with it the extended way
(make_well512_vectors.py).

Run from this folder: python3 make_randomize_vectors.py > randomize_vectors.txt
"""
from make_well512_vectors import Well512a, seed_ext

M32 = 0xFFFFFFFF

# Seconds since 1970: the epoch, a minute, a day, 2001, 2023, the last 32-bit
# second, the first after it, and 2100.
SECONDS = [0, 59, 86400, 1000000000, 1700000000, 2147483647, 2147483648, 4102444800]


def seed_of(seconds):
    t = seconds * 1000000
    lo, hi = t & M32, (t >> 32) & M32
    return ((hi + lo) & M32) ^ (((lo >> 16) | (lo << 16)) & M32)


def main():
    print("# seconds seed first-random(1): randomize() under a fixed wall clock.")
    print("# Made by make_randomize_vectors.py.")
    for seconds in SECONDS:
        seed = seed_of(seconds)
        signed = seed - (1 << 32) if seed & 0x80000000 else seed
        first = Well512a(seed_ext(signed)).next() / 2.0 ** 32
        print(seconds, seed, first.hex())


if __name__ == "__main__":
    main()
