#!/usr/bin/python3
"""Writes the seeds of fuzz/sprite_chunk.cpp into fuzz/corpus/sprite_chunk/.

Each seed is an image whose first word is the offset of the SPRT body; offsets in the
body count from the image's start, as in a game data file.
"""
import os
import struct

from chunk_image import Image, save

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "sprite_chunk")


class SpriteImage(Image):
    def entry(self, x, y, w, h, xo=0, yo=0):
        at = self.here()
        self.data += struct.pack("<11h", x, y, w, h, xo, yo, w, h, w, h, 0)
        self.data += b"\0\0"
        return at

    def header(self, name, w, h, box, colkind, word56):
        l, t, r, b = box
        return [self.text(name), w, h, l, r, b, t, 1, 0, 1, 0, colkind, 1, 1, word56]

    def plain(self, name, w, h, box, entries, masks):
        head = self.header(name, w, h, box, 1, len(entries))
        at = self.u32(*head[:14])
        self.u32(len(entries), *entries)
        self.u32(len(masks))
        for m in masks:
            self.data += m
        return at

    def extended(self, name, w, h, box, version, kind, tail, sequence=0, nine=0):
        head = self.header(name, w, h, box, 1, -1)
        at = self.u32(*head)
        self.u32(version, kind)
        self.data += struct.pack("<f", 15.0)
        self.u32(1)
        if version >= 2:
            self.u32(sequence)
        if version >= 3:
            self.u32(nine)
        self.data += tail
        return at


def words(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def main():
    image = SpriteImage()
    save(OUT, "empty", image.chunk([]))

    # Two plain records: one with its count at 56 and one mask per frame, one with the
    # count word 0 and the count at 60; and an empty slot.
    image = SpriteImage()
    e0, e1 = image.entry(0, 0, 8, 8), image.entry(8, 0, 8, 8, 1, 1)
    a = image.plain("spr_a", 8, 8, (0, 0, 7, 7), [e0, e1], [bytes([0xF0] * 8), bytes([0x0F] * 8)])
    head = image.header("spr_b", 4, 4, (1, 1, 2, 2), 1, 0)
    b = image.u32(*head)
    image.u32(1, e0, 1)
    image.data += bytes([0xC0, 0x40])
    save(OUT, "plain", image.chunk([a, 0, b]))

    # Extended bitmap records of versions 1 to 3, with a sequence and nine-slice settings.
    image = SpriteImage()
    e0 = image.entry(0, 0, 16, 16)
    seq = image.u32(0, 0, 0, 0)
    nine = image.u32(4, 4, 4, 4, 1, 0, 1, 2, 3, 4)
    v1 = image.extended("spr_v1", 16, 16, (0, 0, 15, 15), 1, 0, words(1, e0, 0))
    v2 = image.extended("spr_v2", 16, 16, (0, 0, 15, 15), 2, 0, words(1, e0, 0), sequence=seq)
    v3 = image.extended("spr_v3", 16, 16, (2, 2, 9, 9), 3, 0, words(1, e0, 1) + bytes([0xAA] * 8), seq, nine)
    save(OUT, "extended", image.chunk([v1, v2, v3]))

    # SWF (versions 7 and 8), vector (0 and 1) and skeleton (2) records.
    image = SpriteImage()
    e0 = image.entry(0, 0, 4, 4)
    swf7 = image.extended("spr_swf7", 4, 4, (0, 0, 3, 3), 3, 1, words(7, 0, 0))
    swf8 = image.extended("spr_swf8", 4, 4, (0, 0, 3, 3), 3, 1, words(8, 1, e0, 0))
    vec0 = image.extended("spr_vec0", 4, 4, (0, 0, 3, 3), 3, 3, words(0, 0))
    vec1 = image.extended("spr_vec1", 4, 4, (0, 0, 3, 3), 3, 3, words(1, 1, e0, 0))
    skel = image.extended("spr_skel", 4, 4, (0, 0, 3, 3), 3, 2,
                          words(1, e0, 2, 0, 4, 4, 1) + b"json" + b"atls" + words(2, 2, 4) + b"\1\2\3\4")
    save(OUT, "kinds", image.chunk([swf7, swf8, vec0, vec1, skel]))


if __name__ == "__main__":
    main()
