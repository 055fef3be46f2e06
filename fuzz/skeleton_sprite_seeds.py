#!/usr/bin/python3
"""Writes the seeds of fuzz/skeleton_sprite.cpp into fuzz/corpus/skeleton_sprite/:
skeleton blocks around the hero skeleton of tests/data/skeleton (versions 3 and 1),
a later version that builds nothing, and damaged ones."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "skeleton_sprite")
DATA = os.path.join(HERE, "..", "tests", "data", "skeleton")
SEED = 0x9B   # the runner's key seed for the texts


def scramble(text):
    out, k = bytearray(), SEED
    for b in text:
        out.append((b + k) & 0xFF)
        k = (k + k * k) & 0xFF
    return bytes(out)


def block(version, json, atlas, pages=((128, 64),), inline=b""):
    head = struct.pack("<4I", version, 0, len(json), len(atlas))
    if version in (0, 1):
        return head + struct.pack("<3I", len(inline), 8, 8) + scramble(json) + scramble(atlas) + inline
    body = struct.pack("<I", len(pages)) + scramble(json) + scramble(atlas)
    return head + body + b"".join(struct.pack("<3I", w, h, 0) for w, h in pages)


def main():
    json = open(os.path.join(DATA, "hero.json"), "rb").read()
    atlas = open(os.path.join(DATA, "hero.atlas"), "rb").read()
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "hero_v3": block(3, json, atlas),
        "hero_v3_two_pages": block(3, json, atlas + b"\nmore.png\nsize: 8, 8\nx\nbounds: 0, 0, 2, 2\n",
                                   ((128, 64), (8, 8))),
        "hero_v1_inline": block(1, json, atlas, inline=b"\xff" * 256),
        "hero_v1_png": block(1, json, atlas, inline=open(os.path.join(DATA, "hero.png"), "rb").read()),
        "hero_v1_raw_short": block(1, json, atlas, inline=b"RAW " + struct.pack("<3I", 128, 64, 0) + b"\0" * 12),
        "version_7": block(7, json, atlas),
        "bad_document": block(3, b'{"bones": [{"name": "a", "parent": "b"}]}', atlas),
        "truncated": block(3, json, atlas)[:200],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
