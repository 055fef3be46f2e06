#!/usr/bin/python3
"""Writes the seeds of fuzz/sequence_chunks.cpp into fuzz/corpus/sequence_chunks/.

The image of the sequence reader's tests (tests/data/sequence/make_sequence_chunks.py)
starts with the offsets of its ACRV and SEQN bodies, the harness's form; its link id is
set to name the second track the chunk makes when the counter starts at 0.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data", "sequence"))
from make_sequence_chunks import build  # noqa: E402

OUT = os.path.join(HERE, "corpus", "sequence_chunks")


def save(name, data):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    image = bytearray(build())
    acrv, seqn, link_at, ordinal = struct.unpack_from("<4I", image, 0)
    struct.pack_into("<i", image, link_at, ordinal)
    save("both", bytes(image))
    only_curves = bytearray(image)
    struct.pack_into("<I", only_curves, 4, 0)
    save("curves_only", bytes(only_curves))
    only_sequences = bytearray(image)
    struct.pack_into("<I", only_sequences, 0, 0)
    save("sequences_only", bytes(only_sequences))
    # A message keyframe whose key is not a number: the chunk is refused.
    nan_key = bytearray(image)
    at = nan_key.index(struct.pack("<f", 59.9999))
    nan_key[at:at + 4] = struct.pack("<I", 0x7FC00000)
    save("regression_nan_key", bytes(nan_key))


if __name__ == "__main__":
    main()
