#!/usr/bin/env python3
"""Writes random_builtin_vectors.txt: results of a fixed sequence of random
built-in calls, from the generator's start state and after random_set_seed,
computed from the published WELL512a algorithm (make_well512_vectors.py) and
the draw rules: random/random_range/choose one word, irandom/irandom_range two
(the second word's low 31 bits above the first).

Run from this folder: python3 make_random_builtin_vectors.py > random_builtin_vectors.txt
"""
from fractions import Fraction

from make_well512_vectors import Well512a, seed_plain

M64 = (1 << 64) - 1

# (built-in, arguments); each call's result is written after it.
CALLS = [
    ("random", [10.0]), ("irandom", [6]), ("choose", [3]), ("random_range", [5.0, -3.0]),
    ("irandom_range", [5, 2]), ("irandom", [-3]), ("irandom", [0]), ("random", [-2.5]),
    ("irandom_range", [-10, 10]), ("choose", [7]), ("random_range", [1.0, 1.0]), ("irandom", [1000000007]),
    ("irandom", [2 ** 40]), ("random", [1.0]), ("irandom_range", [-(2 ** 40), 2 ** 41]), ("choose", [1]),
]


def long_draw(g):
    w1 = g.next()
    w2 = g.next()
    return (w2 & 0x7FFFFFFF) << 32 | w1


def run(gen, name, args):
    if name == "random":
        return gen.next() / 2.0 ** 32 * args[0]
    if name == "random_range":
        a, b = args
        lo, span = (a, b - a) if a < b else (b, a - b)
        u = gen.next() / 2.0 ** 32
        # one rounding, as a fused multiply-add: exact product and sum, rounded once
        return float(Fraction(u) * Fraction(span) + Fraction(lo))
    if name == "irandom":
        n = args[0]
        m = n + 1 if n >= 0 else n - 1
        r = long_draw(gen)
        rem = r % abs(m)
        return float(-rem if m < 0 else rem)
    if name == "irandom_range":
        a, b = args
        lo, span = min(a, b), abs(a - b) + 1
        return float(lo + long_draw(gen) % span)
    if name == "choose":
        return float(gen.next() % args[0])
    raise ValueError(name)


def main():
    print("# start|seed s, then: built-in args... = result (choose: the index picked).")
    print("# Made by make_random_builtin_vectors.py.")
    for start in ("start", 0, 42, 4294967295, 123456789):
        gen = Well512a(seed_plain(0 if start == "start" else start))
        print("start" if start == "start" else "seed %d" % start)
        for name, args in CALLS:
            value = run(gen, name, args)
            print(name, " ".join(repr(a) for a in args), "=", value.hex())


if __name__ == "__main__":
    main()
