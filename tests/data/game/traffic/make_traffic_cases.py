#!/usr/bin/python3
"""Writes traffic_cases.txt: figures of the traffic's lane geometry and set-up taken from
Python's own arithmetic, whose round() takes halves to the even neighbour as the
runtime's round does.

    lane_nearest <off> <lane>      round(off / (2/3) + 1) limited to 0..2
    lane_offset <lane> <offset>    (lane - 1) * 2/3, printed with repr
    trucks <count> <trucks>        round(count * 0.3)
"""
import os

STEP = 0.6666666666666666
here = os.path.dirname(os.path.abspath(__file__))
lines = []
for off in (-5.0, -1.0, -STEP, -0.5, -1 / 3, -0.3333, -0.2, 0.0, 0.2, 0.3333, 1 / 3, 0.5, STEP, 1.0, 5.0,
            -0.9999999, 0.9999999):
    lines.append(f"lane_nearest {off!r} {min(2, max(0, round(off / STEP + 1)))}")
for lane in (-1, 0, 1, 2, 3):
    lines.append(f"lane_offset {lane} {(lane - 1) * STEP!r}")
for count in range(0, 35):
    lines.append(f"trucks {count} {round(count * 0.3)}")
with open(os.path.join(here, "traffic_cases.txt"), "w") as out:
    out.write("\n".join(lines) + "\n")
