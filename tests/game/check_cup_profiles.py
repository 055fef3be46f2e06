#!/usr/bin/env python3
"""Checks the cups' road profiles as the game holds them against the cups' figures.

Usage: python3 tests/game/check_cup_profiles.py BOUNDS.json PROFILES.json

BOUNDS.json is tests/data/game/cup_bounds.json (per stage: least and greatest value
and count of zeros of its curves and slopes; each cup's first-stage profiles in full).
PROFILES.json is what the game's cups table holds: {"cups": [{"name": ..., "shapes":
[{"step": ..., "curves": [...], "slopes": [...]}, ...]}, ...]}, numbers written so
that they read back as the same doubles. Prints one line per fault, then a summary;
exits 1 on any fault.
"""

import json
import sys

POINTS = 144
STAGES = 15
FLAT = ("NORDICS", range(9, 16))  # stages whose slopes are all 0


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
