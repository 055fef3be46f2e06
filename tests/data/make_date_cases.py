#!/usr/bin/env python3
"""Writes date_cases.txt: dates made from parts and taken apart again, by
Python's datetime and zoneinfo, in UTC and in Europe/Berlin:
    zone y mo d h mi s = date | year month day hour minute second weekday day_of_year days_in_month leap
The date is (seconds since 1970 + 0.5) / 86400 + 25569 as a hexadecimal float;
weekday counts from 0 for Sunday, day_of_year from 1. Hours stay clear of the
daylight-saving changes, where the local time is ambiguous.

Run from this folder: python3 make_date_cases.py > date_cases.txt
"""
import calendar
import random
from datetime import datetime, timezone
from zoneinfo import ZoneInfo


def main():
    rng = random.Random(137)
    print("# zone y mo d h mi s = date | year month day hour minute second weekday yday mdays leap")
    print("# Made by make_date_cases.py.")
    fixed = [(1970, 1, 1, 0, 0, 0), (2000, 2, 29, 12, 30, 45), (2024, 12, 31, 23, 59, 59), (2100, 3, 1, 6, 0, 1),
             (1999, 1, 6, 5, 30, 0), (1999, 1, 7, 5, 30, 0), (2026, 7, 14, 14, 7, 3), (1969, 12, 31, 23, 59, 59)]
    cases = fixed + [(rng.randint(1971, 2090), rng.randint(1, 12), rng.randint(1, 28), rng.choice([0, 1, 5, 12, 18, 23]),
                      rng.randint(0, 59), rng.randint(0, 59)) for _ in range(14)]
    for zone in ("UTC", "Europe/Berlin"):
        tz = timezone.utc if zone == "UTC" else ZoneInfo(zone)
        for y, mo, d, h, mi, s in cases:
            if zone != "UTC" and (y, mo, d) < (1970, 1, 2):
                continue
            t = datetime(y, mo, d, h, mi, s, tzinfo=tz)
            seconds = int(t.timestamp())
            date = (seconds + 0.5) / 86400 + 25569
            parts = [y, mo, d, h, mi, s, t.isoweekday() % 7, t.timetuple().tm_yday,
                     calendar.monthrange(y, mo)[1], int(calendar.isleap(y))]
            print(zone, y, mo, d, h, mi, s, "=", date.hex(), "|", *parts)


if __name__ == "__main__":
    main()
