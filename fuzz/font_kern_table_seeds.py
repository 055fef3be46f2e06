#!/usr/bin/python3
"""Seeds of the kern table harness: a table of two format-0 subtables (one horizontal,
one vertical that is skipped), a pair count claiming more than the subtable holds,
a subtable of length 0, and a table cut inside its first pair.
Run: /usr/bin/python3 fuzz/font_kern_table_seeds.py"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "font_kern_table")


def subtable(coverage, pairs, claimed=None):
    body = struct.pack(">HHHH", len(pairs) if claimed is None else claimed, 0, 0, 0)
    body += b"".join(struct.pack(">HHh", l, r, v) for l, r, v in pairs)
    return struct.pack(">HHH", 0, 6 + len(body), coverage) + body


def table(*subs):
    return struct.pack(">HH", 0, len(subs)) + b"".join(subs)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "two_subtables": table(subtable(0x0001, [(36, 57, -131), (57, 68, -159)]), subtable(0x0000, [(1, 2, 3)])),
        "count_past_end": table(subtable(0x0001, [(36, 57, -131)], claimed=4000)),
        "zero_length": struct.pack(">HH", 0, 3) + struct.pack(">HHHH", 0, 0, 1, 1) + b"\0" * 8,
        "cut_pair": table(subtable(0x0001, [(36, 57, -131)]))[:-3],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
