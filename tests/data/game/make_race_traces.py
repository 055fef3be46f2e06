#!/usr/bin/python3
"""Writes race_traces.txt: the player car's figures as Python's floats, math.floor and
round (ties to even) give them, one case per line:
    name key=value ...
The driving rules are read from the car's design as plain arithmetic here: 60 steps a
second, comparisons of reals within 0.00001, a speed limited to its top after the
throttle's push and then pulled down at 10800 per second while above it.

- top: the top speed for a gear, a burning turbo and a vehicle's top factor;
- gas: a vehicle held on full throttle on a straight flat road from a standstill: the
  step of the upshift (0 none), the first step at its top speed, the speed after 10 s;
- spin: the steps a crash spin lasts for a spin factor (the step in which it reaches 0
  counted);
- outro: the steps until the car stands after the finish, from a speed;
- checkpoint and time bonus: the clock slice and points per difficulty.

Run from this folder: /usr/bin/python3 make_race_traces.py > race_traces.txt
"""
import math

EPS = 0.00001
DT = 1 / 60

# name, accel, top, spin: the six vehicles' factors.
VEHICLES = [("sport", 1, 1, 1), ("green", 1, 1, 1), ("police", 0.94, 0.95, 0.96),
            ("bike", 1.12, 0.94, 1.5), ("dmc", 0.92, 1.1, 0.96), ("v12", 1.12, 1.09, 1.14)]
SLICES = {0: 16, 1: 14, 2: 13}        # clock seconds per checkpoint, by difficulty
MULTS = {0: 1.0, 1: 1.2, 2: 1.35}     # score multiplier, by difficulty


def lt(a, b):
    return a - b < -EPS


def gt(a, b):
    return a - b > EPS


def ge(a, b):
    return not lt(a, b)


def le(a, b):
    return not gt(a, b)


def approach(a, b, d):
    return min(a + d, b) if lt(a, b) else max(a - d, b)


def top_speed(gear, turbo, top):
    base = 7440 if gear == 0 else 12000
    if turbo:
        base = base * 1.2
    return base * top


def gas_trace(accel, top):
    speed, gear, upshift, at_top, after10 = 0.0, 0, 0, 0, 0.0
    for step in range(1, 1801):
        if gear == 0 and gt(speed, 7440 * 0.94):
            gear, upshift = 1, step
        limit = top_speed(gear, False, top)
        a = 2857.142857142857 * (1.9 if gear == 0 else 1.0) * accel
        speed = min(max(speed + a * DT, 0), max(limit, 14640))
        if gt(speed, limit):
            speed = approach(speed, limit, DT * 10800)
        if at_top == 0 and gear == 1 and speed == limit:
            at_top = step
        if step == 600:
            after10 = speed
    return upshift, at_top, after10


def spin_steps(factor):
    spin, steps = factor * 1.9, 0
    while gt(spin, 0):
        spin -= DT
        steps += 1
    return steps


def outro_steps(speed):
    steps = 0
    while gt(speed, 0):
        speed = approach(speed, 0, DT * (12000 * 0.34))
        if lt(speed, 48):
            speed = 0
        steps += 1
    return steps


def main():
    print("# name key=value ... Made by make_race_traces.py.")
    for gear in (0, 1):
        for turbo in (0, 1):
            for top in sorted({v[2] for v in VEHICLES}):
                print(f"top gear={gear} turbo={turbo} top={top!r} speed={top_speed(gear, turbo, top)!r}")
    for index, (name, accel, top, _) in enumerate(VEHICLES):
        upshift, at_top, after10 = gas_trace(accel, top)
        print(f"gas vehicle={index} upshift={upshift} at_top={at_top} speed10={after10!r}")
    for index, (_, _, _, spin) in enumerate(VEHICLES):
        print(f"spin vehicle={index} seconds={spin * 1.9!r} steps={spin_steps(spin)}")
    for speed in (12000, 7440, 14400, 47):
        print(f"outro speed={speed} steps={outro_steps(float(speed))}")
    for difficulty in (0, 1, 2):
        points = round(5000 * MULTS[difficulty])
        print(f"checkpoint difficulty={difficulty} seconds={SLICES[difficulty]} points={points}")
    for difficulty, left in ((2, 12.9), (0, 12.9), (1, 0.5), (2, 59.99)):
        bonus = math.floor(math.floor(left) * 300 * MULTS[difficulty])
        print(f"bonus difficulty={difficulty} left={left!r} points={bonus}")


main()
