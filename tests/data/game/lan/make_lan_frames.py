#!/usr/bin/python3
"""Writes lan_frames.txt: LAN frames built with Python's struct from the frame tables
(u16 length = 1 + payload, u8 kind, little-endian payload), one per line as
"name hex". The game's senders must write these bytes, and its receiver must take them."""
import struct
import sys


def frame(kind, payload=b""):
    return struct.pack("<HB", 1 + len(payload), kind) + payload


def hello(version, cup, stage, vehicle, seed, name):
    raw = name.encode("utf-8")
    return frame(1, struct.pack("<BBBBIB", version, cup, stage, vehicle, seed, len(raw)) + raw)


def state(pos, x, kmh, frm, flags):
    return frame(4, struct.pack("<IhHBB", max(0, int(pos * 100 // 1)), max(-32000, min(32000, round(x * 1000))),
                                max(0, min(999, kmh)), frm & 255, flags & 255))


FRAMES = [
    ("ready", frame(2)),
    ("start_500000", frame(3, struct.pack("<I", 500000))),
    ("hello_gast", hello(1, 2, 7, 3, 500000, "GAST")),
    ("state_worked", state(1234.567, -0.25, 187, 5, 1 | 8)),
    ("finish_83250", frame(5, struct.pack("<II", 83250, 15400))),
    ("bye", frame(6)),
    # the edges of the state message's ranges
    ("state_clamped", state(-5, 40, 1500, 260, 2 | 4)),
    ("state_low_x", state(0, -40, 0, 0, 0)),
    # a name cut to 16 characters, and one that is not ASCII
    ("hello_long", hello(1, 0, 0, 0, 999999, "ABCDEFGHIJKLMNOPQRST"[:16])),
    ("hello_utf8", hello(1, 1, 14, 5, 12, "J\u00dcRGEN")),
    ("hello_v2", hello(2, 1, 3, 1, 77, "NEU")),
    # a cup and a stage the game does not have
    ("hello_far", hello(1, 9, 20, 2, 33, "FERN")),
    # what no peer of ours sends
    ("state_extra2", frame(4, struct.pack("<IhHBB", 50000, 100, 90, 2, 0) + b"\xaa\xbb")),
    ("kind0", frame(0, b"\x01\x02")),
    ("kind7", frame(7)),
    ("state_short", frame(4, struct.pack("<IhH", 1, 2, 3))),
    ("zero_length", b"\x00\x00\x04"),
    ("too_long", struct.pack("<HB", 266, 1)),
]

out = sys.argv[1] if len(sys.argv) > 1 else "lan_frames.txt"
with open(out, "w") as f:
    for name, data in FRAMES:
        f.write(f"{name} {data.hex()}\n")
