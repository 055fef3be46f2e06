#!/usr/bin/python3
"""Writes the seeds of fuzz/texture_group.cpp and fuzz/embedded_image.cpp into
fuzz/corpus/texture_group/ and fuzz/corpus/embedded_image/.

Each seed is an image whose first word is the offset of the chunk body (TGIN or
EMBI); offsets in the body count from the image's start, as in a game data file.
"""
import os
import struct

from chunk_image import Image, save as save_seed

HERE = os.path.dirname(os.path.abspath(__file__))


def groups(specs, version=1):
    img = Image()
    records = []
    for name, directory, extension, load_type, lists in specs:
        n = img.text(name)
        d = img.text(directory) if directory else 0
        e = img.text(extension) if extension else 0
        at = []
        for values in lists:
            at.append(img.u32(len(values), *values) if values is not None else 0)
        records.append(img.u32(n, d, e, load_type, *at))
    body = img.u32(version, len(records), *records)
    return img.body(body)


def images(names):
    img = Image()
    pairs = []
    for i, name in enumerate(names):
        n = img.text(name)
        e = img.here()
        img.data += struct.pack("<11h", 0, 0, 8, 8, 0, 0, 8, 8, 8, 8, i) + b"\0\0"
        pairs += [n, e]
    body = img.u32(1, len(names), *pairs)
    return img.body(body)


def save(harness, name, data):
    save_seed(os.path.join(HERE, "corpus", harness), name, data)


save("texture_group", "three_groups", groups([
    ("Default", None, None, 0, [[0, 1], [3], [], []]),
    ("Level1", "tex", ".png", 1, [[2, 9], None, [4, 5], [6]]),
    ("__QF__Fonts", None, None, 1, [[3], None, None, None]),
]))
save("texture_group", "version_0_empty", groups([], version=0))
save("texture_group", "one_dynamic", groups([("dyn", "", ".qoi", 1, [[0], [], [], []])]))
save("embedded_image", "fallback", images(["sphere", "fallbacktexture"]))
save("embedded_image", "empty", images([]))
