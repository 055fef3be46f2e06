#!/usr/bin/python3
"""Draws breakout's sprites and its hit sound into a folder (the standard library only):

    make_art.py OUT_DIR

paddle.png (40 x 6), ball.png (6 x 6), brick.png (24 x 10) and hit.wav (a 60 ms blip).
"""
import math
import os
import struct
import sys
import wave
import zlib


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows)))
        f.write(chunk(b"IEND", b""))


def box(fill, edge, width, height):
    def pixel(x, y):
        return edge if x in (0, width - 1) or y in (0, height - 1) else fill
    return pixel


def main(out):
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "paddle.png"), 40, 6, box((80, 220, 255, 255), (40, 120, 200, 255), 40, 6))
    png(os.path.join(out, "brick.png"), 24, 10, box((240, 120, 60, 255), (150, 60, 30, 255), 24, 10))
    # A round ball: the pixels whose centres lie within the radius.
    png(os.path.join(out, "ball.png"), 6, 6,
        lambda x, y: (255, 255, 255, 255) if (x - 2.5) ** 2 + (y - 2.5) ** 2 <= 9 else (0, 0, 0, 0))
    rate = 22050
    with wave.open(os.path.join(out, "hit.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        n = rate * 60 // 1000
        w.writeframes(b"".join(struct.pack("<h", int(12000 * (1 - i / n) * math.sin(2 * math.pi * 880 * i / rate)))
                               for i in range(n)))


if __name__ == "__main__":
    main(*sys.argv[1:])
