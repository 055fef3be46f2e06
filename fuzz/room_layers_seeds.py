#!/usr/bin/python3
"""Writes the seeds of fuzz/room_layers.cpp and fuzz/layer_save.cpp into
fuzz/corpus/room_layers/ and fuzz/corpus/layer_save/.

A room_layers seed is an image whose first word is the offset of a room's layer block;
offsets count from the image's start, as in a game data file. A layer_save seed is a
room's saved layers: a count, then the layer records.
"""
import os
import struct

from chunk_image import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(*values):
    return [struct.unpack("<I", struct.pack("<f", v))[0] for v in values]


def layer(img, name, lid, kind, depth, data=b"", effect=None, params=()):
    n = img.text(name)
    e = img.text(effect) if effect else 0
    recs = []
    for ptype, pname, value in params:
        recs += [ptype, img.text(pname), img.text(value) if value else 0]
    at = img.u32(n, lid, kind, depth, *f32(0, 0, 0.5, 0), 1, 1, e, len(params), *recs)
    img.data += data
    return at


def block(img, layers):
    return img.u32(len(layers), *layers)


def every_type():
    img = Image()
    bg = layer(img, "bg", 1, 1, 100, struct.pack("<7I3I", 1, 0, 2, 1, 0, 0, 0xFF808080, *f32(0, 1), 0),
               effect="wobble", params=[(0, "a", "1"), (1, "b", "#FF000080"), (2, "c", "tex.png")])
    inst = layer(img, "inst", 2, 2, 0, struct.pack("<3i", 2, 100001, 100002))
    sprite_name = img.text("spr")
    text_name, text = img.text("label"), img.text("Hello")
    tile = img.u32(0, 0, 3, 0, 0, 16, 16, 0, 9, *f32(1, 1), 0xFFFFFFFF)
    spr = img.u32(sprite_name, 4, 10, 20, *f32(1, 1), 0xFFFFFFFF, *f32(1), 0, *f32(0, 0))
    seq = img.u32(0, 2, 0, 0, *f32(1, 1), 0xFFFFFFFF, *f32(1), 0, *f32(0, 0))
    ps = img.u32(0, 0xFFFFFFFF, 1, 5, 5, *f32(1, 1), 0xFFFFFFFF, *f32(0))
    txt = img.u32(text_name, 1, 2, 0, *f32(1, 1, 0), 0xFFFFFFFF, *f32(0, 0), text, 0x0102,
                  *f32(0, 0, 0, -1, -1), 0, 0, 0)
    lists = [img.u32(1, r) for r in (tile, spr, seq, ps, txt)]
    assets = layer(img, "assets", 3, 3, 50, struct.pack("<5I", *lists))
    cells = bytes([0x82]) + struct.pack("<I", 5) + bytes([3]) + struct.pack("<3I", 1, 2, 3)
    tiles = layer(img, "tiles", 4, 4, 60, struct.pack("<3i", 0, 3, 2) + cells + b"\0\0")
    fx = layer(img, "effect_glow", 5, 6, -10, effect="glow")
    return img.body(block(img, [bg, inst, assets, tiles, fx]))


def empty():
    img = Image()
    return img.body(block(img, []))


def big_tilemap():
    img = Image()
    cells = (bytes([0xFF]) + struct.pack("<I", 0x10000001)) * 8
    t = layer(img, "tiles", 7, 4, 0, struct.pack("<3i", 0, 32, 32) + cells + b"\0\0\0")
    return img.body(block(img, [t]))


def saved_layers():
    def text(s):
        return s.encode() + b"\0"

    def record(lid, name, backgrounds, tilemaps, sprites, tiles):
        out = struct.pack("<i", lid) + text(name) + struct.pack("<i4f2i4i", 10, 0, 0, 0, 0, 1, 0, -1, -1, -1, -1)
        out += struct.pack("<i", len(backgrounds)) + b"".join(backgrounds)
        out += struct.pack("<i", len(tilemaps)) + b"".join(tilemaps)
        out += struct.pack("<i", len(sprites)) + b"".join(sprites)
        out += struct.pack("<i", len(tiles)) + b"".join(tiles)
        return out

    back = struct.pack("<5i2fi1i3fi", 1, 0, 2, 1, 0, 1, 1, 0, 0xFF00, 1, 0, 1, 0)
    tmap = struct.pack("<i", 1) + text("ground") + struct.pack("<2f2if", 0, 0, 2, 2, 0) + \
        struct.pack("<4I", 1, 2, 3, 4) + struct.pack("<I", 0x7FFFFFFF)
    sprite = struct.pack("<ifi3fIf2f", 3, 1, 0, 1, 1, 0, 0xFFFFFFFF, 1, 8, 8)
    tile = struct.pack("<2i2f2i3fIf2i", 1, 5, 0, 0, 16, 16, 1, 1, 0, 0xFFFFFFFF, 1, 0, 0)
    one = record(3, "main", [back], [tmap], [sprite, sprite], [tile])
    two = record(4, "", [], [], [], [tile, tile])
    return {"two_layers": struct.pack("<i", 2) + one + two, "empty": struct.pack("<i", 0)}


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("room_layers", "every_type", every_type())
    write("room_layers", "empty", empty())
    write("room_layers", "big_tilemap", big_tilemap())
    for name, data in saved_layers().items():
        write("layer_save", name, data)
