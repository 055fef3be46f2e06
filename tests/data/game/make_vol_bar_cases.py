#!/usr/bin/python3
"""Writes vol_bar_cases.txt: volume values and the ten-character bar Python draws for
them: the value clamped to 0..1, times 10, rounded half to even (Python's round), that
many "*" and "-" for the rest. One case per line: value bar.

Run from this folder: /usr/bin/python3 make_vol_bar_cases.py > vol_bar_cases.txt
"""
VALUES = [-1, 0, 0.04, 0.05, 0.15, 0.25, 0.3, 0.35, 0.45, 0.5, 0.55, 0.65, 0.75, 0.8, 0.85, 0.9, 0.95, 0.96, 1,
          1.5, 20]


def bar(value):
    n = round(min(max(value, 0.0), 1.0) * 10)
    return "".join("*" if i < n else "-" for i in range(10))


print("# value bar (make_vol_bar_cases.py)")
for v in VALUES:
    print(f"{v!r} {bar(v)}")
