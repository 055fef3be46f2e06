#!/usr/bin/env python3
"""Writes utf8_cases.txt: random valid UTF-8 texts with what Python's str says about
them (code points, find, reverse find, ordering, case-blind equality, white space).

Run from this folder: python3 make_utf8_cases.py > utf8_cases.txt

Texts are written as hex bytes ("-" for the empty text), code points as hex.
  text  TEXT CP,CP,...            the code points of TEXT, in order
  find  TEXT PART OFFSET          byte offset of TEXT.find(PART), or -1
  rfind TEXT A B OFFSET           byte offset of the later of TEXT.rfind(chr(A)) and
                                  TEXT.rfind(chr(B)), or -1
  cmp   A B SIGN                  sign of the comparison of A and B
  ncmp  A B N SIGN                the same for the first max(N, 1) code points
  icmp  A B EQUAL                 1 when A and B are equal after lower-casing each code
                                  point on its own (simple one-to-one mapping)
  space CP CP ...                 every code point for which str.isspace() is true
"""

import random

rng = random.Random(20240611)

EDGES = [0x01, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0xD7FF, 0xE000]


def random_char():
    r = rng.random()
    if r < 0.05:
        return chr(rng.choice(EDGES))
    if r < 0.40:
        return chr(rng.randint(0x20, 0x7E))
    if r < 0.65:
        return chr(rng.randint(0x80, 0x7FF))
    if r < 0.85:
        while True:
            c = rng.randint(0x800, 0xFFFF)
            if not 0xD800 <= c <= 0xDFFF:
                return chr(c)
    return chr(rng.randint(0x10000, 0x10FFFF))


def random_text(lo, hi, alphabet=None):
    n = rng.randint(lo, hi)
    if alphabet:
        return "".join(rng.choice(alphabet) for _ in range(n))
    return "".join(random_char() for _ in range(n))


def hx(s):
    return s.encode("utf-8").hex() or "-"


def byte_offset(s, i):
    return -1 if i < 0 else len(s[:i].encode("utf-8"))


def sign(a, b):
    return (a > b) - (a < b)


# A few characters of each length, so that searches hit and miss at every size.
SMALL = ["a", "b", "c", "/", "\u00e9", "\u00c0", "\u0100", "\u20ac", "\u3000", "\uffff",
         "\U0001d11e", "\U00010000"]


def case_alphabet():
    """Letters whose one-to-one case mapping has been fixed for decades, and some
    characters without case."""
    ranges = [(0x41, 0x5A), (0x61, 0x7A), (0xC0, 0xDE), (0xDF, 0xFE), (0x391, 0x3A9),
              (0x3B1, 0x3C9), (0x400, 0x44F), (0x30, 0x39), (0x4E00, 0x4E10)]
    out = []
    for lo, hi in ranges:
        for c in map(chr, range(lo, hi + 1)):
            if c in "\u00d7\u00f7" or c == "\u03a2":
                continue
            if len(c.lower()) == 1 and len(c.upper()) == 1 and c.upper().lower() == c.lower():
                out.append(c)
    return out


def main():
    print("# Made by make_utf8_cases.py from Python's str; see that script for the fields.")

    for _ in range(60):
        s = random_text(0, 24)
        print("text", hx(s), ",".join("%x" % ord(c) for c in s) or "-")

    for _ in range(60):
        s = random_text(0, 16, SMALL)
        if s and rng.random() < 0.6:
            i = rng.randint(0, len(s) - 1)
            part = s[i:i + rng.randint(1, 4)]
        else:
            part = random_text(1, 3, SMALL)
        print("find", hx(s), hx(part), byte_offset(s, s.find(part)))

    for _ in range(40):
        s = random_text(0, 16, SMALL)
        a, b = (ord(rng.choice(SMALL)) for _ in range(2))
        i = max(s.rfind(chr(a)), s.rfind(chr(b)))
        print("rfind", hx(s), "%x" % a, "%x" % b, byte_offset(s, i))

    def variant(a):
        """A text close to a: equal, a prefix, longer, or one character changed."""
        r = rng.random()
        if r < 0.2 or not a:
            return a + random_text(0, 3)
        if r < 0.4:
            return a[:rng.randint(0, len(a) - 1)]
        i = rng.randint(0, len(a) - 1)
        c = ord(a[i])
        near = [d for d in (c - 1, c + 1, c ^ 0x40, c + 0x1000, 0x7F, 0x80, 0xFFFF, 0x10000)
                if 0 < d <= 0x10FFFF and not 0xD800 <= d <= 0xDFFF]
        return a[:i] + chr(rng.choice(near)) + a[i + 1:]

    for _ in range(40):
        a = random_text(0, 8)
        b = a if rng.random() < 0.15 else variant(a)
        print("cmp", hx(a), hx(b), sign(a, b))

    for _ in range(30):
        a = random_text(0, 8)
        b = variant(a)
        n = rng.randint(-2, len(a) + 2)
        m = max(n, 1)
        print("ncmp", hx(a), hx(b), n, sign(a[:m], b[:m]))

    letters = case_alphabet()
    for _ in range(40):
        a = random_text(0, 10, letters)
        b = "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in a)
        if a and rng.random() < 0.4:
            i = rng.randint(0, len(a) - 1)
            b = b[:i] + rng.choice(letters) + b[i + 1:]
        if rng.random() < 0.1:
            b = b[:-1]
        equal = len(a) == len(b) and all(x.lower() == y.lower() for x, y in zip(a, b))
        print("icmp", hx(a), hx(b), int(equal))

    print("space", " ".join("%x" % c for c in range(0x110000) if chr(c).isspace()))


if __name__ == "__main__":
    main()
