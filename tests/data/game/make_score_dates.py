#!/usr/bin/python3
"""A score entry's date text for a few days, made with Python's datetime and strftime:
day, month and the year modulo 100, each right-aligned in two characters (a blank, not
a zero, before one digit), joined by ".".
Writes tests/data/game/score_dates.txt, one "YYYY-MM-DD|text" line per day."""
import datetime
import pathlib

DAYS = [(2026, 3, 5), (2026, 12, 31), (2009, 1, 1), (2030, 10, 9), (2000, 2, 29)]

out = []
for y, m, d in DAYS:
    day = datetime.date(y, m, d)
    text = "%2d.%2d.%2d" % (day.day, day.month, int(day.strftime("%y")))
    out.append(f"{day.isoformat()}|{text}")
path = pathlib.Path(__file__).resolve().parent / "score_dates.txt"
path.write_text("\n".join(out) + "\n")
