#!/usr/bin/env python3
"""Writes well512_vectors.txt: the first outputs of the WELL512a generator
(Panneton, L'Ecuyer and Matsumoto's WELL512a, as published in Chris Lomont's
"Random Number Generation" note) after each of the runner's two seeding rules.

Run from this folder: python3 make_well512_vectors.py > well512_vectors.txt
"""

M32 = 0xFFFFFFFF
DRAWS = 40        # more than two trips round the 16 words


def seed_plain(seed):
    """Each word is the next 16-bit result of the MSVC-style LCG, chained."""
    x = seed & M32
    words = []
    for _ in range(16):
        x = ((x * 214013 + 2531011) & M32) >> 16
        words.append(x)
    return words


def seed_ext(seed):
    """Each word is the LCG's full state with the top bit cleared."""
    x = seed & M32
    words = []
    for _ in range(16):
        x = (x * 214013 + 2531011) & M32
        words.append(x & 0x7FFFFFFF)
    return words


class Well512a:
    def __init__(self, words):
        self.s = list(words)
        self.i = 0

    def next(self):
        s, i = self.s, self.i
        a = s[i]
        c = s[(i + 13) & 15]
        b = (a ^ c ^ (a << 16) ^ (c << 15)) & M32
        c = s[(i + 9) & 15]
        c = (c ^ (c >> 11)) & M32
        a = s[i] = b ^ c
        d = (a ^ ((a << 5) & 0xDA442D20)) & M32
        i = (i + 15) & 15
        a = s[i]
        s[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & M32
        self.i = i
        return s[i]


def main():
    print("# kind seed: the first %d outputs of WELL512a after InitRandom (plain)" % DRAWS)
    print("# or InitRandomExt (ext) with that signed 32-bit seed. Made by make_well512_vectors.py.")
    for kind, rule in (("plain", seed_plain), ("ext", seed_ext)):
        for seed in (0, 1, 12345, -1, 2147483647, -2147483648):
            gen = Well512a(rule(seed))
            outs = [gen.next() for _ in range(DRAWS)]
            print(kind, seed, " ".join(str(v) for v in outs))


if __name__ == "__main__":
    main()
