#!/usr/bin/env python3
"""Judges one soak run (scripts/soak.sh) and plots its figures.

The run holds when the runner neither crashed nor hung, no sanitizer reported, no error
reached the error window (the CSV ends "# completed"), and memory and the handle counts
levelled off.

Levelling: a figure's level over the last half of the run against its level over the
first half (less its first tenth, the start-up and first screens), screen by screen (by the room each row was written in), taking the worst
room seen in both halves. Which screen the driver is on moves every figure up and
down (a race holds its track, its sounds play), so the halves are compared within a
room; a leak raises a figure in every room. The level is the peak, except for the
playing voices and the collector's live objects, judged by their floor over the
whole half, every room together. Voices come and go with every skid and a room may
have one row in a half, taken mid-skid; one that never stops raises the floor
everywhere. The live objects (gc_live) are what the last collection of every
generation kept, which moves with the screen it ran on; what leaks raises the floor.
The collector's whole count (gc_objects) is plotted and printed, not judged: between
collections it holds garbage too, so any row says more about when the last
collection ran than about what it keeps. A handle count may also end one above its
first-half level; a leak adds one per visit, far more than that.

A run of 20 minutes or more allows 2 % on every figure. A shorter one (the 3-minute
CI run) keeps 2 % for the handle counts but allows memory to double and the
collector's live objects 50 %: in a few minutes the allocator is still reaching the
high-water mark of the garbage between full collections (its pages are kept), and
the few full collections may all have run on one stage, whose track holds more or
fewer live objects than another's. What such a run stops on is a handle leak or runaway growth;
LeakSanitizer at its exit finds what nothing holds, and the hour-long runs judge the
rest.
Step times are reported, never judged: the machine may be loaded.
"""
import argparse
import csv
import sys

MEMORY = ["rss_kb", "tracked_kb"]
HANDLES = ["gc_live", "instances", "textures", "surfaces", "sounds", "voices", "buffers", "ds"]
SHOWN = ["bucket_pages_kb", "bucket_used_kb", "gc_objects"]   # printed and plotted, not judged
SANITIZER_MARKS = ["ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"]


def read_run(path):
    rows, outcome = [], None
    try:
        with open(path, newline="") as f:
            lines = f.read().splitlines()
    except OSError:
        return rows, outcome
    data = [line for line in lines if not line.startswith("#")]
    for line in lines:
        if line.startswith("# "):
            outcome = line[2:]
    for row in csv.DictReader(data):
        rows.append({k: (v if k == "room" else float(v)) for k, v in row.items()})
    return rows, outcome


WHOLE = {"voices", "gc_live", "gc_objects"}   # floors of the whole half


def growth(rows, name):
    """(first-half level, last-half level, relative growth, room) of a figure in the
    room where it grew most, or None when no room was seen in both halves."""
    end = rows[-1]["seconds"]
    level = min if name in WHOLE else max
    worst = None
    rooms = ["every room"] if name in WHOLE else sorted({r["room"] for r in rows})
    for room in rooms:
        first = [r[name] for r in rows
                 if room in (r["room"], "every room") and end / 10 <= r["seconds"] < end / 2]
        last = [r[name] for r in rows if room in (r["room"], "every room") and r["seconds"] >= end / 2]
        if not first or not last:
            continue
        a, b = level(first), level(last)
        rel = (b - a) / a if a != 0 else (0.0 if b == 0 else float("inf"))
        if worst is None or (rel, b - a) > (worst[2], worst[1] - worst[0]):
            worst = (a, b, rel, room)
    return worst


def level_is_peak(name):
    return name not in WHOLE


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    minutes = [r["seconds"] / 60 for r in rows]
    panels = [
        ("memory (MB)", [("resident", "rss_kb"), ("tracked", "tracked_kb"), ("bucket pages", "bucket_pages_kb"),
                         ("bucket blocks in use", "bucket_used_kb")], 1 / 1024),
        ("collector", [("objects", "gc_objects"), ("live", "gc_live"), ("slot table", "gc_slots")], 1),
        ("handles", [(n, n) for n in ["instances", "textures", "surfaces", "sounds", "voices", "buffers", "ds"]], 1),
        ("step time (ms)", [("mean", "step_ms_mean"), ("worst", "step_ms_max")], 1),
    ]
    fig, axes = plt.subplots(len(panels), 1, figsize=(9, 11), sharex=True)
    for ax, (title, series, scale) in zip(axes, panels):
        for label, key in series:
            if key not in rows[0]:
                continue
            ax.plot(minutes, [r[key] * scale for r in rows], marker=".", label=label)
        ax.set_title(title)
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper left", fontsize="small", ncol=4)
    axes[-1].set_xlabel("minutes")
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--csv", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--status", type=int, required=True)
    p.add_argument("--png", required=True)
    p.add_argument("--minutes", type=float, required=True)
    p.add_argument("--hung", default="")
    a = p.parse_args()

    rows, outcome = read_run(a.csv)
    faults = []
    if a.hung:
        faults.append("hung: " + a.hung)
    try:
        with open(a.log, errors="replace") as f:
            log = f.read()
    except OSError:
        log = ""
    for mark in SANITIZER_MARKS:
        if mark in log:
            line = next(l for l in log.splitlines() if mark in l)
            faults.append("sanitizer: " + line.strip())
            break
    if a.status != 0 and not a.hung:
        what = f"killed by signal {a.status - 128}" if a.status > 128 else f"exit status {a.status}"
        faults.append("runner ended with " + what)
    if outcome is None:
        if not a.hung:
            faults.append("runner crashed: the CSV has no outcome line")
    elif outcome.startswith("error"):
        faults.append("script error reached the error window: " + outcome[len("error: "):])

    long_run = a.minutes >= 20
    print(f"soak: {len(rows)} rows, {rows[-1]['seconds'] / 60:.1f} min, {int(rows[-1]['frames'])} steps"
          if rows else "soak: no rows")
    if len(rows) >= 3:
        for name in MEMORY + HANDLES + SHOWN:
            if name not in rows[0]:
                continue
            g = growth(rows, name)
            if g is None:
                continue
            first, last, rel, room = g
            limit = 0.02 if long_run else 1.0 if name in MEMORY else 0.5 if name == "gc_live" else 0.02
            ok = name in SHOWN or rel < limit or (name in HANDLES and last - first <= 1)
            print(f"  {name:12} start {rows[0][name]:>10.0f}  end {rows[-1][name]:>10.0f}  "
                  f"{'peak' if level_is_peak(name) else 'floor'} first half {first:>10.0f}  last half {last:>10.0f}  growth {rel * 100:+6.2f} % ({room})"
                  + ("  (not judged)" if name in SHOWN else "" if ok else f"  (over {limit * 100:.0f} %)"))
            if not ok:
                faults.append(f"{name} did not level off in {room}: last-half level {last:.0f} against {first:.0f} "
                              f"({rel * 100:+.2f} %, limit {limit * 100:.0f} %)")
        means = [r["step_ms_mean"] for r in rows[1:]] or [0.0]
        print(f"  step time    mean {sum(means) / len(means):.2f} ms, worst mean {max(means):.2f} ms, "
              f"worst step {max(r['step_ms_max'] for r in rows):.1f} ms; quits ignored {int(rows[-1]['quits'])}")
    elif outcome is not None and not outcome.startswith("error"):
        faults.append("too few rows to judge levelling")
    if rows:
        try:
            plot(rows, a.png)
            print("  plot: " + a.png)
        except ImportError:
            faults.append("no matplotlib for the plot (scripts/setup-deps.sh installs python3-matplotlib)")
    if outcome is not None:
        print("  outcome: " + outcome)
    for fault in faults:
        print("soak: FAILED: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
