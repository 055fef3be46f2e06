#!/usr/bin/python3
"""Writes the seeds of fuzz/tileset_chunk.cpp into fuzz/corpus/tileset_chunk/.

Each seed is an image whose first word is the offset of the BGND body; offsets in the
body count from the image's start, as in a game data file.
"""
import os
import struct

from chunk_image import Image, save

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "tileset_chunk")


class TilesetImage(Image):
    def page(self, w, h):
        at = self.here()
        self.data += struct.pack("<11h", 0, 0, w, h, 0, 0, w, h, w, h, 0) + b"\0\0"
        return at

    def record(self, name, version, fields=None, frame_length=0, table=(), page=True):
        n = self.text(name)
        p = self.page(64, 32) if page else 0
        at = self.u32(n, 1, 0, 0, p, version)
        if version > 1:
            self.u32(*fields)
            self.data += struct.pack("<q", frame_length)
            self.u32(*table) if table else None
        return at


def main():
    save(OUT, "empty", TilesetImage().chunk([]))

    image = TilesetImage()
    a = image.record("ts_a", 2, [16, 16, 0, 0, 2, 2, 4, 2, 3, -1 & 0xFFFFFFFF], 100000, [0, 0, 1, 2, 2, 1])
    b = image.record("ts_old", 1, page=False)
    save(OUT, "slots", image.chunk([a, 0, b]))

    image = TilesetImage()
    c = image.record("ts_still", 2, [8, 8, 1, 1, 0, 0, 0, 0, 0, 5], 0, [])
    save(OUT, "no_table", image.chunk([c]))


if __name__ == "__main__":
    main()
