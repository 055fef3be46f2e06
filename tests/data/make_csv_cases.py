#!/usr/bin/python3
"""Writes csv_cases.inc: CSV texts and the grid each gives, read by Python's csv module.

The grid is one row per non-blank record, as wide as the first record; cells of short
records are None (the grid's initial real 0) and fields past the width are dropped.
Run with Debian's /usr/bin/python3 from this folder.
"""
import csv
import io

CASES = [
    ("rows ending in LF", b"a,b\nc,d\n"),
    ("rows ending in CR LF", b"a,b\r\nc,d\r\n"),
    ("rows ending in CR", b"a,b\rc,d"),
    ("blank lines skipped", b"a,b\n\n\nc,d"),
    ("quoted comma and line end", b'"x,y\nz",2\n3,4\n'),
    ("doubled quotes", b'"say ""hi""",b\n'),
    ("quoted values on their own lines", b'"one"\n"two"\n"three"\n'),
    ("wider and shorter rows", b"a,b\nc,d,e\nf\n"),
    ("trailing comma", b"a,b,\nc,d,e\n"),
    ("byte-order mark", b"\xef\xbb\xbfh1,h2\n1.5,2\n"),
    ("spaces kept", b" a , b \n"),
    ("empty quoted field", b'"",x\n,\n'),
    ("utf-8 text", "é,ü\n日本,語\n".encode()),
]
EMPTY = [
    ("empty file", b""),
    ("only a byte-order mark", b"\xef\xbb\xbf"),
    ("only blank lines", b"\n\r\n\r\r\n"),
]


def c_string(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


def grid(data):
    text = data.decode("utf-8-sig")
    records = [r for r in csv.reader(io.StringIO(text, newline="")) if r]
    width = len(records[0])
    return width, [[(r[c] if c < len(r) else None) for c in range(width)] for r in records]


out = ["// Made by make_csv_cases.py from Python's csv module: {name, text, width, height, cells}."]
for name, data in CASES:
    width, rows = grid(data)
    cells = ", ".join("nullptr" if v is None else c_string(v.encode()) for row in rows for v in row)
    out.append("{\"%s\", %s, %d, %d, {%s}}," % (name, c_string(data), width, len(rows), cells))
for name, data in EMPTY:
    out.append("{\"%s\", %s, 0, 0, {}}," % (name, c_string(data)))
open("csv_cases.inc", "w").write("\n".join(out) + "\n")
