#!/usr/bin/env python3
"""Checks the cups table as the game holds it against the cups' figures.

Usage: python3 tests/game/check_cup_profiles.py BOUNDS.json PROFILES.json

BOUNDS.json is tests/data/game/cup_bounds.json (per cup its name and description key;
per stage its words and values, and the least and greatest value and count of zeros
of its curves and slopes; each cup's first-stage profiles in full). PROFILES.json is
what the game's cups table holds: {"cups": [{"name", "desc", "names", "themes",
"water", "features", "hills", "shapes": [{"step", "curves", "slopes"}, ...]}, ...]},
numbers written so that they read back as the same doubles. Prints one line per fault, then a summary;
exits 1 on any fault. Also checks what the cups' descriptions say of single stages
(where a profile reaches its extremes, its runs of zeros, its sharpest bends).
"""

import json
import sys

POINTS = 144
STAGES = 15
FLAT = ("NORDICS", range(9, 16))  # stages whose slopes are all 0


# What the cups' descriptions say of single stages besides their figures, as (cup,
# stage, array, what, test of the 144 values).
def held_at(value, indices):
    """value at exactly these indices."""
    want = set(indices)
    return lambda v: {i for i, x in enumerate(v) if x == value} == want


def at(pairs):
    return lambda v: all(v[i] == x for i, x in pairs.items())


def zero_run(first, last):
    """a run of zeros from first to last, not longer."""
    return lambda v: (all(v[i] == 0 for i in range(first, last + 1)) and (first == 0 or v[first - 1] != 0)
                      and (last == len(v) - 1 or v[last + 1] != 0))


def longest_zero_run(n):
    def test(v):
        longest = run = 0
        for x in v:
            run = run + 1 if x == 0 else 0
            longest = max(longest, run)
        return longest == n
    return test


def magnitude_at_least(limit, count):
    return lambda v: sum(1 for x in v if abs(x) >= limit) == count


def big_only_at(limit, pairs):
    return lambda v: {i: x for i, x in enumerate(v) if abs(x) >= limit} == pairs


# Positions are indices from 0: the swing is the 71st to 75th value, Rome's run the 42nd to 56th.
GIBRALTAR_SWING = {70: -2.621, 71: -3.475, 72: -5.791, 73: -2.741, 74: -1.987}
FACTS = [
    ("USA", 1, "slopes", "-0.45 at 67-69", held_at(-0.45, range(67, 70))),
    ("USA", 1, "slopes", "0.45 at 97 and 139", held_at(0.45, (97, 139))),
    ("USA", 2, "slopes", "-0.45 at 38 and 125", held_at(-0.45, (38, 125))),
    ("USA", 8, "slopes", "0.45 at 27, 28, 30-59", held_at(0.45, [27, 28] + list(range(30, 60)))),
    ("USA", 8, "slopes", "-0.45 at 83-87, 89-111", held_at(-0.45, list(range(83, 88)) + list(range(89, 112)))),
    ("GERMANY", 5, "curves", "zeros 111-122", zero_run(111, 122)),
    ("GERMANY", 7, "curves", "ends in three zeros", zero_run(141, 143)),
    ("GERMANY", 13, "curves", "extremes at 65 and 8", at({65: -6.357, 8: 5.997})),
    ("GERMANY", 13, "slopes", "extremes at 59 and 17", at({59: -0.287, 17: 0.237})),
    ("NORDICS", 1, "curves", "zeros 62-65", zero_run(62, 65)),
    ("NORDICS", 1, "curves", "ends in 27 zeros", zero_run(117, 143)),
    ("NORDICS", 7, "curves", "ends on -6.399", at({143: -6.399})),
    ("EUROPE", 5, "curves", "-6 at 127", at({127: -6})),
    ("EUROPE", 13, "curves", "the swing at 71-75", big_only_at(1.5, GIBRALTAR_SWING)),
    ("EUROPE", 13, "curves", "zero runs up to 14", longest_zero_run(14)),
    ("EUROPE", 13, "slopes", "ends in two zeros", zero_run(142, 143)),
    ("EUROPE", 15, "curves", "zeros 42-56", zero_run(41, 55)),
    ("EUROPE", 15, "curves", "ends in four zeros", zero_run(140, 143)),
]
# Curve values of magnitude 5 or more, per stage; no other stage of the two cups has one.
BIG_CURVES = {"GERMANY": {10: 7, 13: 4, 6: 3, 11: 1, 15: 1}, "EUROPE": {6: 8, 5: 4, 13: 1}}
for cup, counts in BIG_CURVES.items():
    for stage in range(1, 16):
        n = counts.get(stage, 0)
        FACTS.append((cup, stage, "curves", f"{n} values of magnitude 5 or more", magnitude_at_least(5, n)))


def three_decimals(x):
    return float(f"{x:.3f}") == x


def check(bounds, game):
    faults = []
    arrays = 0

    def fault(where, text):
        faults.append(f"{where}: {text}")

    if [c["name"] for c in game["cups"]] != [c["name"] for c in bounds["cups"]]:
        fault("cups", "names or order differ")
        return faults, arrays
    seen = {}
    for cup_bounds, cup in zip(bounds["cups"], game["cups"]):
        if cup.get("desc") != cup_bounds["desc"]:
            fault(cup["name"], f"description key {cup.get('desc')}")
        for field, key in (("names", "name"), ("themes", "theme"), ("water", "water"), ("features", "feature"),
                           ("hills", "hills")):
            want = [stage["words"][key] for stage in cup_bounds["stages"]]
            if cup.get(field) != want:
                fault(f"{cup['name']} {field}", f"{cup.get(field)}, not {want}")
        if len(cup["shapes"]) != STAGES:
            fault(cup["name"], f"{len(cup['shapes'])} shapes")
            continue
        for s, (want, shape) in enumerate(zip(cup_bounds["stages"], cup["shapes"]), 1):
            if shape["step"] != 25:
                fault(f"{cup['name']} {s}", f"step {shape['step']}")
            for kind in ("curves", "slopes"):
                arrays += 1
                where = f"{cup['name']} stage {s} {kind}"
                values = shape[kind]
                if len(values) != POINTS or not all(isinstance(x, (int, float)) for x in values):
                    fault(where, f"{len(values)} values, or not all numbers")
                    continue
                figure = want[kind]
                if min(values) != figure["min"]:
                    fault(where, f"least {min(values)}, not {figure['min']}")
                if max(values) != figure["max"]:
                    fault(where, f"greatest {max(values)}, not {figure['max']}")
                zeros = sum(1 for x in values if x == 0)
                if zeros != figure["zeros"]:
                    fault(where, f"{zeros} zeros, not {figure['zeros']}")
                long = [x for x in values if not three_decimals(x)]
                if long:
                    fault(where, f"more than three decimals: {long[:3]}")
                if kind == "slopes" and values[0] != 0:
                    fault(where, f"starts at {values[0]}")
                flat = cup["name"] == FLAT[0] and s in FLAT[1]
                if kind == "slopes" and flat != all(x == 0 for x in values):
                    fault(where, "flat" if not flat else "not flat")
                if s == 1 and values != cup_bounds["stage_one"][kind]:
                    diff = [i for i, (a, b) in enumerate(zip(values, cup_bounds["stage_one"][kind])) if a != b]
                    fault(where, f"differs from the first stage's own profile at {diff[:5]}")
                key = tuple(values)
                if key in seen and not (kind == "slopes" and flat):
                    fault(where, f"equals {seen[key]}")
                seen.setdefault(key, where)
    shapes = {cup["name"]: cup["shapes"] for cup in game["cups"]}
    for cup, stage, kind, what, test in FACTS:
        values = shapes[cup][stage - 1][kind]
        if len(values) != POINTS or not test(values):
            fault(f"{cup} stage {stage} {kind}", f"not {what}")
    return faults, arrays


def main():
    with open(sys.argv[1]) as f:
        bounds = json.load(f)
    with open(sys.argv[2]) as f:
        game = json.load(f)
    faults, arrays = check(bounds, game)
    for line in faults:
        print(line)
    print(f"{arrays} arrays checked, {len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
