#!/usr/bin/env python3
"""Writes string_builtin_cases.txt: random UTF-8 strings (English, German and
French letters, digits, punctuation and white space) with what Python 3's str
gives for the string built-ins, in character indices:
    op s [sub [new]] = expected
Strings are the hex of their UTF-8 bytes ("-" for the empty string); split
results are the pieces' hex joined by ","; numbers are decimal.

length: len(s); pos/last_pos: find/rfind + 1; count: overlapping occurrences;
replace/replace_all: str.replace once or always; split: str.split(sub);
trim, trim_start, trim_end: strip/lstrip/rstrip over the runtime's white-space
set; upper/lower: per character, where Python's mapping gives one character.

Run from this folder: python3 make_string_builtin_cases.py > string_builtin_cases.txt
"""
import random

WHITE = ("".join(chr(c) for c in range(0x09, 0x0E)) + " \u0085\u00a0\u1680\u180e"
         + "".join(chr(c) for c in range(0x2000, 0x200E)) + "\u2028\u2029\u202f\u205f\u2060\u3000\ufeff")
LETTERS = ("abcdefghijklmnopqrstuvwxyzABCXYZ" "äöüÄÖÜß" "éèêëàâçîïôùûÿœæÉÈÇŒÀ")
OTHER = "0123456789,.-#€"
SPACES = " \t\n\u00a0\u2003\u3000\ufeff"


def hx(s):
    return s.encode("utf-8").hex() if s else "-"


def overlapping(s, sub):
    return sum(1 for i in range(len(s)) if s.startswith(sub, i))


def one_to_one(s, f):
    out = []
    for c in s:
        m = f(c)
        out.append(m if len(m) == 1 else c)
    return "".join(out)


def random_text(rng, n):
    pool = LETTERS * 3 + OTHER + SPACES
    return "".join(rng.choice(pool) for _ in range(n))


def main():
    rng = random.Random(2026)
    print("# op s [sub [new]] = expected. Made by make_string_builtin_cases.py.")
    for _ in range(24):
        s = random_text(rng, rng.randint(0, 9))
        if rng.random() < 0.5:
            s = "".join(rng.choice(SPACES) for _ in range(rng.randint(0, 2))) + s + \
                "".join(rng.choice(SPACES) for _ in range(rng.randint(0, 2)))
        if s and rng.random() < 0.7:
            i = rng.randrange(len(s))
            sub = s[i:i + rng.randint(1, 2)]
        else:
            sub = random_text(rng, rng.randint(1, 2))
        new = random_text(rng, rng.randint(0, 3))
        print("length", hx(s), "=", len(s))
        print("pos", hx(s), hx(sub), "=", s.find(sub) + 1)
        print("last_pos", hx(s), hx(sub), "=", s.rfind(sub) + 1)
        print("count", hx(s), hx(sub), "=", overlapping(s, sub))
        print("replace", hx(s), hx(sub), hx(new), "=", hx(s.replace(sub, new, 1)))
        print("replace_all", hx(s), hx(sub), hx(new), "=", hx(s.replace(sub, new)))
        print("split", hx(s), hx(sub), "=", ",".join(hx(p) for p in s.split(sub)))
        print("trim", hx(s), "=", hx(s.strip(WHITE)))
        print("trim_start", hx(s), "=", hx(s.lstrip(WHITE)))
        print("trim_end", hx(s), "=", hx(s.rstrip(WHITE)))
        print("upper", hx(s), "=", hx(one_to_one(s, str.upper)))
        print("lower", hx(s), "=", hx(one_to_one(s, str.lower)))


if __name__ == "__main__":
    main()
