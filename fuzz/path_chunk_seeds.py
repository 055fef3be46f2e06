#!/usr/bin/python3
"""Writes the seeds of fuzz/path_chunk.cpp into fuzz/corpus/path_chunk/.

Each seed is an image whose first word is the offset of the PATH body; offsets in the
body count from the image's start, as in a game data file.
"""
import os
import struct

from chunk_image import Image, save

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "path_chunk")


class PathImage(Image):
    def record(self, name, kind, closed, precision, points):
        n = self.text(name)
        at = self.u32(n, kind, closed, precision, len(points))
        for x, y, speed in points:
            self.data += struct.pack("<3f", x, y, speed)
        return at


def main():
    save(OUT, "empty", PathImage().chunk([]))

    image = PathImage()
    a = image.record("pth_straight", 0, 1, 4, [(0, 0, 100), (100, 0, 50), (100, 100, 150)])
    b = image.record("pth_smooth", 1, 0, 8, [(0, 0, 100), (300, 0, 100), (300, 300, 80), (0, 300, 100)])
    save(OUT, "slots", image.chunk([a, 0, b]))

    image = PathImage()
    c = image.record("pth_deep", 1, 1, -1 & 0xFFFFFFFF, [(0, 0, 100), (1e30, 0, 100), (0, 1e30, 100)])
    d = image.record("pth_none", 7, 0, 99, [])
    save(OUT, "odd_settings", image.chunk([c, d]))

    # Slots sharing a record, one reading inside another's, and one pointing nowhere.
    image = PathImage()
    e = image.record("pth_shared", 1, 0, 8, [(0, 0, 100), (300, 0, 100), (300, 300, 80), (0, 300, 100)])
    save(OUT, "shared", image.chunk([e, e, 0x7FFFFFF0, e + 20, e]))


if __name__ == "__main__":
    main()
