#!/usr/bin/python3
"""Writes util_cases.txt: the game's shared helpers called with edge values, and what
Python (math, round, str, len) gives for them, one case per line:
    name arg... = result
Each value is one token: r:<hex float> a real, b:0 or b:1 a bool, s:<hex of the UTF-8
bytes> a text ("s:-" the empty one), u undefined, a:<token>,<token>... an array ("a:"
empty). A call lists only the arguments it passes.

The rules the helpers follow, as Python computes them here:
- comparisons of numbers within 0.00001 count as equal, and a number is less than
  another only when smaller by more than that; undefined equals undefined and is
  neither equal to nor less than a number; min, max and clamp compare plain reals;
- race times cut their tenth from the double's own fraction, so 61.3 s (fraction
  0.29999999999999716) shows 1'01"2;
- the text of a whole real is its digits, of any other real two decimals; a text's
  length counts its characters.

Run from this folder: /usr/bin/python3 make_util_cases.py > util_cases.txt
"""
import math

EPSILON = 0.00001
METRES_PER_SPEED_UNIT = 305 / 3.6


class Undefined:
    pass


U = Undefined()


def lt(a, b):
    if a is U or b is U:
        return False
    return b - a > EPSILON


def eq(a, b):
    if a is U or b is U:
        return a is b
    return abs(a - b) <= EPSILON


def text_of(x):
    if isinstance(x, str):
        return x
    if x == math.floor(x):
        return str(int(x))
    return "%.2f" % x


# ---------------------------------------------------------------- the helpers

def approach(value, target, step):
    return min(value + step, target) if lt(value, target) else max(value - step, target)


def sign_nz(x=U):
    return -1.0 if lt(x, 0) else 1.0


def pct_between(value, low=U, high=U):
    if eq(high, low):
        return 0.0
    return min(max((value - low) / (high - low), 0.0), 1.0)


def ease_in(a, b, t):
    return a + (b - a) * math.pow(t, 2)


def ease_out(a, b, t):
    return a + (b - a) * (1 - math.pow(1 - t, 2))


def ease_in_out(a, b, t):
    return a + (b - a) * (0.5 - 0.5 * math.cos(t * math.pi))


def race_time(seconds):
    t = max(0.0, seconds)
    whole = math.floor(t)
    return math.floor(t / 60), whole % 60, math.floor((t - whole) * 10)


def fmt_time(seconds):
    m, s, t = race_time(seconds)
    return f"{m}'{s:02d}\"{t}"


def fmt_time_plain(seconds):
    m, s, t = race_time(seconds)
    return f"{m}:{s:02d},{t}"


def speed_kmh(speed):
    return float(math.floor(speed / 12000 * 305))


def units_to_km(distance):
    return distance * METRES_PER_SPEED_UNIT / 12000 / 1000


def num_pad(number, width=U):
    s = str(math.floor(abs(number)))
    while lt(len(s), width):
        s = "0" + s
    return s


def count_true(items):
    if not isinstance(items, list):
        return 0.0
    return float(sum(1 for x in items if float(x) > 0.5))


def px_width(text, scale):
    return len(text_of(text)) * 6 * scale


# ---------------------------------------------------------------- cases

# Race times: the rows the game's texts were designed around, values whose double lies
# just under a tenth, sums of race steps as the race adds them, and large times.
race_steps = 0.0
for _ in range(3678):                             # 61.3 s in steps of 1/60 s
    race_steps += 1 / 60
TIMES = [83.45, 5, 0.05, -5, 59.99, 61.3, 3600, 6000, 360000, 0.3, 0.7, 1.1, 4.35, 12.9, 99.9,
         119.95, 599.99, 0.1 + 0.2, 59.9994, 59.9996, race_steps, 1e-9, 3599.95]

CASES = [
    ("approach", [10, 12, 5]), ("approach", [10, 4, 3]), ("approach", [3, 3, 1]), ("approach", [0, 10, -2]),
    ("approach", [5, 5.000005, 1]), ("approach", [0.25, 1, 0.5]), ("approach", [-3.5, -10, 2.25]),
    ("sign_nz", [0]), ("sign_nz", [-0.000001]), ("sign_nz", [-0.5]), ("sign_nz", [-0.00002]), ("sign_nz", [7]),
    ("sign_nz", []),
    ("pct_between", [5, 10, 0]), ("pct_between", [15, 0, 10]), ("pct_between", [-1, 0, 10]),
    ("pct_between", [3, 2, 2]), ("pct_between", [0.3, 0.1, 0.7]), ("pct_between", [3, 2, 2.000001]),
    ("pct_between", [3]),
    ("ease_in", [0, 10, 0.5]), ("ease_in", [0, 10, 2]), ("ease_in", [0, 10, -1]), ("ease_in", [3, -7, 0.3]),
    ("ease_out", [0, 10, 0.5]), ("ease_out", [0, 10, 2]), ("ease_out", [0, 10, -1]), ("ease_out", [3, -7, 0.3]),
    ("ease_in_out", [0, 10, 0]), ("ease_in_out", [0, 10, 1]), ("ease_in_out", [0, 10, 0.5]),
    ("ease_in_out", [0, 10, 2]), ("ease_in_out", [0, 10, 0.25]), ("ease_in_out", [-2600, 0, 0.7]),
    ("ease_in_out", [0, 1, 1 / 3]),
    ("speed_kmh", [12000]), ("speed_kmh", [7440]), ("speed_kmh", [11999]), ("speed_kmh", [39.34]),
    ("speed_kmh", [-1]), ("speed_kmh", [39.35]), ("speed_kmh", [24000.5]), ("speed_kmh", [0]),
    ("units_to_km", [12000]), ("units_to_km", [1000000]), ("units_to_km", [200]), ("units_to_km", [141639.34]),
    ("units_to_km", [0.5]),
    ("num_pad", [7, 2]), ("num_pad", [-7.9, 3]), ("num_pad", [123, 2]), ("num_pad", [5, 0]), ("num_pad", [0, 2]),
    ("num_pad", [5]), ("num_pad", [59.999, 2]), ("num_pad", [1234567, 9]), ("num_pad", [3, 2.000001]),
    ("count_true", [[True, False, 1, 0.5, 0.6]]), ("count_true", [[]]), ("count_true", [4]),
    ("count_true", [[0.500001, 0.5, 0.49999, 2, True, False, 0]]),
    ("px_width", ["SCORE", 1]), ("px_width", ["SCORE", 2]), ("px_width", [12, 1]), ("px_width", [2.5, 1]),
    ("px_width", ["", 3]), ("px_width", ["score", 1]), ("px_width", ["ÄÖÜ°", 1]), ("px_width", ["A\nB", 2]),
    ("px_width", [-1.25, 0.5]),
    ("im_browser", []), ("auf_mobil", []), ("lan_moeglich", []),
] + [("fmt_time", [t]) for t in TIMES] + [("fmt_time_plain", [t]) for t in TIMES]

RESULTS = {
    "approach": approach, "sign_nz": sign_nz, "pct_between": pct_between, "ease_in": ease_in,
    "ease_out": ease_out, "ease_in_out": ease_in_out, "fmt_time": fmt_time, "fmt_time_plain": fmt_time_plain,
    "speed_kmh": speed_kmh, "units_to_km": units_to_km, "num_pad": num_pad, "count_true": count_true,
    "px_width": px_width, "im_browser": lambda: 0.0, "auf_mobil": lambda: 0.0, "lan_moeglich": lambda: True,
}


def token(x):
    if x is U:
        return "u"
    if isinstance(x, bool):
        return "b:" + str(int(x))
    if isinstance(x, (int, float)):
        return "r:" + float(x).hex()
    if isinstance(x, str):
        return "s:" + (x.encode("utf-8").hex() if x else "-")
    if isinstance(x, list):
        return "a:" + ",".join(token(v) for v in x)
    raise TypeError(x)


def main():
    assert METRES_PER_SPEED_UNIT == 84.72222222222221
    assert ease_in_out(0, 10, 0.5) == 4.999999999999999
    assert fmt_time(61.3) == "1'01\"2" and fmt_time(59.99) == "0'59\"9"
    print("# name arg... = result; r: real (hex), b: bool, s: UTF-8 hex, u: undefined, a: array. "
          "Made by make_util_cases.py.")
    for name, args in CASES:
        print(name, *(token(a) for a in args), "=", token(RESULTS[name](*args)))


if __name__ == "__main__":
    main()
