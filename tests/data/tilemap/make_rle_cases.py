#!/usr/bin/python3
"""Writes rle_cases.inc: run-length tile grids made by an encoder written here from the
format's description (a packet byte with bit 7 set repeats the next little-endian u32
(b & 0x7F) + 1 times; otherwise b u32 values follow), with the values each decodes to.

Each case: the bytes, the count asked for, the values expected in the target, and the
debug-console text expected (empty when the packets cover exactly count values).
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def encode(values, zero_packets=False, rng=None):
    out = bytearray()
    i = 0
    while i < len(values):
        if zero_packets and rng.random() < 0.1:
            out.append(0)                          # a literal block of nothing
        j = i
        while j < len(values) and values[j] == values[i] and j - i < 128:
            j += 1
        if j - i >= 2:
            out.append(0x80 | (j - i - 1))
            out += struct.pack("<I", values[i])
            i = j
            continue
        # Literal values up to the next pair of equal neighbours.
        j = i
        while j < len(values) and j - i < 127 and not (j + 1 < len(values) and values[j] == values[j + 1]):
            j += 1
        j = max(j, i + 1)
        out.append(j - i)
        for v in values[i:j]:
            out += struct.pack("<I", v)
        i = j
    return bytes(out)


def decode(data, count):
    """The reference decoder: what the target holds and the message written."""
    values = []
    at = 0
    while len(values) < count and at < len(data):
        b = data[at]
        at += 1
        if b & 0x80:
            if len(data) - at < 4:
                break
            v = struct.unpack_from("<I", data, at)[0]
            at += 4
            values += [v] * ((b & 0x7F) + 1)
        else:
            if len(data) - at < 4 * b:
                break
            values += list(struct.unpack_from("<%dI" % b, data, at))
            at += 4 * b
    if len(values) > count:
        got = len(values)
        return values[:count], "size mismatch got %d expected %d - sz=%d\n" % (got, count, count - got)
    if len(values) < count:
        got = len(values)
        return values + [0] * (count - got), "tile data ends after %d of %d values\n" % (got, count)
    return values, ""


def grid(rng, n, palette):
    values = []
    while len(values) < n:
        v = rng.choice(palette)
        values += [v] * rng.choice([1, 1, 1, 2, 3, 7, 140, 300])
    return values[:n]


def main():
    rng = random.Random(31)
    cases = []
    # The worked vectors: a run then a literal; runs that go past the count.
    cases.append(("run then literal", bytes([0x82, 5, 0, 0, 0, 0x01, 7, 0, 0, 0]), 4))
    cases.append(("runs past the count", bytes([0x82, 9, 0, 0, 0, 0x82, 8, 0, 0, 0]), 4))
    cases.append(("literal past the count", bytes([0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0]), 2))
    cases.append(("empty literal packets", bytes([0x00, 0x00, 0x81, 4, 0, 0, 0x70, 0x00]), 2))
    palette = [0, 1, 2, 0x1000000A, 0x20000003, 0x40000011, 0x70000005, 0x7FFFF, 0xFFFFFFFF]
    for n in (1, 2, 127, 128, 129, 255, 640):
        values = grid(rng, n, palette)
        data = encode(values, zero_packets=n > 200, rng=rng)
        assert decode(data, n) == (values, "")   # the encoder's own grid comes back
        cases.append(("grid of %d" % n, data, n))
    values = grid(rng, 300, palette)
    data = encode(values)
    cases.append(("cut inside a packet", data[: len(data) - 3], 300))
    cases.append(("cut between packets", encode(values[:100]), 300))
    cases.append(("header byte only", bytes([0x85]), 6))
    cases.append(("no data", b"", 5))

    with open(os.path.join(HERE, "rle_cases.inc"), "w") as f:
        f.write("// Made by make_rle_cases.py; do not edit.\n")
        for name, data, count in cases:
            expected, message = decode(data, count)
            f.write("{%s, %d,\n {%s},\n {%s},\n %s},\n" % (
                '"' + name + '"', count,
                ", ".join("0x%02X" % b for b in data),
                ", ".join("0x%Xu" % v for v in expected),
                '"' + message.replace("\n", "\\n") + '"'))


if __name__ == "__main__":
    main()
