#!/usr/bin/python3
"""Copies the cup and stage figures out of the game's design text into committed files,
once, by hand; the tests read only the copies.

    /usr/bin/python3 tests/data/game/extract_cup_figures.py CUPS.md STAGES.md

CUPS.md is the text of the four cups (each with its table of stage-shape figures and
its first stage's profile in full), STAGES.md the text of the stage rules (the pyramid
and the traffic table, the time and multiplier rules). Writes, beside this script:

- cup_bounds.json: each cup's name and description key; per stage, its name, theme,
  water side, landmark and hill factor, and the least and greatest value and the count
  of zeros of its curves and of its slopes; each cup's first-stage profiles;
- stage_rules.inc: rows of C++ initialisers for the stage-rule test: the pyramid
  (stage, level, level's first stage), the fork table (stage, side, next), the difficulty table (mode, difficulty, share, slice, start,
  multiplier), the traffic table (difficulty, level, cars) and the shaping of an
  unshaped stage by level (level, curviness, hill factor).
"""
import json
import os
import re
import sys

CUPS = ("USA", "GERMANY", "NORDICS", "EUROPE")
HERE = os.path.dirname(os.path.abspath(__file__))


def section(text, title):
    start = text.index(title)
    end = text.find("\n# ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def number(cell):
    cell = cell.strip()
    return int(cell) if re.fullmatch(r"-?\d+", cell) else float(cell)


def cups(text):
    out = []
    for n, cup in enumerate(CUPS):
        part = section(text, f": Cup {cup}\n")
        rows = re.findall(r"^\| (\d+) \| 25 \|(.*)\|\s*$", part, re.M)
        if [int(r[0]) for r in rows] != list(range(1, 16)):
            raise SystemExit(f"{cup}: shape table not found")
        stages = []
        for _, rest in rows:
            cells = [number(c) for c in rest.split("|")]
            if len(cells) != 6:
                raise SystemExit(f"{cup}: a shape row has {len(cells)} figures")
            stages.append({
                "curves": {"min": cells[0], "max": cells[1], "zeros": cells[2]},
                "slopes": {"min": cells[3], "max": cells[4], "zeros": cells[5]},
            })
        first = {}
        for kind in ("curves", "slopes"):
            line = re.search(r"^Stage 1 `" + kind + r"`: (.*)$", part, re.M).group(1).rstrip(". ")
            first[kind] = [number(v) for v in line.split(",")]
            if len(first[kind]) != 144:
                raise SystemExit(f"{cup}: first stage {kind} has {len(first[kind])} values")
        words = re.findall(r'^\| (\d+) \| "([A-Z ]+)" \| "(\w+)" \| (-?\d) \| "(\w+)" \| ([\d.]+) \|\s*$', part, re.M)
        if [int(w[0]) for w in words] != list(range(1, 16)):
            raise SystemExit(f"{cup}: stage table not found")
        for stage, (_, name, theme, water, feature, hills) in zip(stages, words):
            stage["words"] = {"name": name, "theme": theme, "water": number(water), "feature": feature,
                              "hills": number(hills)}
        desc = re.search(r'its `desc` is "(\w+)"|and `desc` "(\w+)"', part)
        out.append({"name": cup, "desc": desc.group(1) or desc.group(2), "stages": stages, "stage_one": first})
    return out


def bounds_json(table):
    """The figures as JSON, one line per stage and per first-stage profile."""
    cups_text = []
    for cup in table:
        stages = ",\n".join("    " + json.dumps(stage) for stage in cup["stages"])
        first = ",\n".join(f"    {json.dumps(kind)}: {json.dumps(values)}" for kind, values in cup["stage_one"].items())
        cups_text.append(f' {{"name": {json.dumps(cup["name"])}, "desc": {json.dumps(cup["desc"])},\n'
                         f'  "stages": [\n{stages}\n  ],\n'
                         f'  "stage_one": {{\n{first}\n  }}}}')
    return '{"cups": [\n' + ",\n".join(cups_text) + "\n]}\n"


def by_difficulty(part, name):
    """The three values of a rule given as 'a for difficulty 0, b for difficulty 1, c
    for any other value; d in a LAN race'."""
    line = re.search(r"^- `" + name + r"`, no arguments: (.*)$", part, re.M).group(1)
    m = re.search(r"([\d.]+) for difficulty 0, ([\d.]+) for difficulty 1, ([\d.]+) for any other value; "
                  r"([\d.]+) in a LAN race", line)
    return [number(x) for x in m.groups()]


def rules(text):
    part = section(text, ": Stage record and stage rules\n")
    # the pyramid: level | start | stages
    levels = []
    for level, start, stages in re.findall(r"^\| (\d) \| (\d+) \| ([\d, ]+) \|\s*$", part, re.M):
        levels.append([int(s) for s in stages.split(",")])
        assert levels[-1][0] == int(start)
    assert [len(l) for l in levels] == [1, 2, 3, 4, 5], levels
    forks = []
    for level, stages in enumerate(levels):
        for pos, stage in enumerate(stages):
            for side in (0, 1):
                forks.append((stage, side, levels[level + 1][pos + side] if level < 4 else -1))
    share = by_difficulty(part, "stage_time_share")
    mult = by_difficulty(part, "stage_score_mult")
    m = re.search(r"`stage_time_slice`, no arguments: .*?: (\d+), (\d+) and (\d+) for difficulties 0, 1 and 2 "
                  r"\((\d+) in a LAN race\)", part)
    slices = [int(x) for x in m.groups()]
    m = re.search(r"`stage_time_start`, no arguments: `stage_time_slice` \+ (\d+) seconds \((\d+), (\d+), (\d+)\)",
                  part)
    extra, starts = int(m.group(1)), [int(x) for x in m.groups()[1:]]
    times = []
    for difficulty in range(3):
        times.append((0, difficulty, share[difficulty], slices[difficulty], starts[difficulty], mult[difficulty]))
    for difficulty in range(3):
        times.append((2, difficulty, share[3], slices[3], slices[3] + extra, mult[3]))
    traffic = []
    for difficulty, cells in re.findall(r"^\| (\d) \| (\d+ \| \d+ \| \d+ \| \d+ \| \d+) \|\s*$", part, re.M):
        for level, cars in enumerate(cells.split("|")):
            traffic.append((int(difficulty), level, int(cars)))
    assert len(traffic) == 15, traffic
    m = re.search(r"By level, `curviness` is ([\d.]+), ([\d.]+), ([\d.]+), ([\d.]+) and ([\d.]+), and the factor "
                  r"applied to the stage's hill value is ([\d.]+), ([\d.]+), ([\d.]+), ([\d.]+) and ([\d.]+);", part)
    figures = [number(x) for x in m.groups()]
    shaping = [(level, figures[level], figures[5 + level]) for level in range(5)]
    return levels, forks, times, traffic, shaping


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cup_text = f.read()
    with open(sys.argv[2], encoding="utf-8") as f:
        stage_text = f.read()
    with open(os.path.join(HERE, "cup_bounds.json"), "w") as f:
        f.write(bounds_json(cups(cup_text)))
    levels, forks, times, traffic, shaping = rules(stage_text)
    with open(os.path.join(HERE, "stage_rules.inc"), "w") as f:
        f.write("// Written by extract_cup_figures.py from the stage rules' own tables.\n")
        f.write("#ifdef STAGE_LEVEL\n")
        for level, stages in enumerate(levels):
            for stage in stages:
                f.write("STAGE_LEVEL(%d, %d, %d)\n" % (stage, level, stages[0]))
        f.write("#endif\n#ifdef STAGE_FORK\n")
        for row in forks:
            f.write("STAGE_FORK(%d, %d, %d)\n" % row)
        f.write("#endif\n#ifdef STAGE_TIME\n")
        for row in times:
            f.write("STAGE_TIME(%d, %d, %r, %d, %d, %r)\n" % row)
        f.write("#endif\n#ifdef STAGE_TRAFFIC\n")
        for row in traffic:
            f.write("STAGE_TRAFFIC(%d, %d, %d)\n" % row)
        f.write("#endif\n#ifdef STAGE_SHAPING\n")
        for row in shaping:
            f.write("STAGE_SHAPING(%d, %r, %r)\n" % row)
        f.write("#endif\n")


if __name__ == "__main__":
    main()
