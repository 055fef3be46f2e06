#!/usr/bin/python3
"""Writes the small seeds of fuzz/font_chunk.cpp into fuzz/corpus/font_chunk/ (the
DejaVu seed is tests/data/fonts/dejavu_sans.chunk, copied as it stands).

Each seed is an image whose first word is the offset of the FONT body; offsets in the
body count from the image's start, as in a game data file.
"""
import os
import struct

from chunk_image import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "font_chunk")


def glyph(img, code, x, w, h, advance, pairs=()):
    at = img.here()
    img.data += struct.pack("<H8h", code, x, 0, w, h, advance, 0, 0, len(pairs))
    for previous, amount in pairs:
        img.data += struct.pack("<hh", previous, amount)
    while len(img.data) % 4:
        img.data += b"\0"
    return at


def fonts(old, specs):
    """specs: per slot None (empty) or a list of glyphs (code, x, w, h, advance, pairs),
    a glyph of None giving a glyph offset of 0."""
    img = Image()
    page = img.here()
    img.data += struct.pack("<11h", 0, 0, 64, 16, 0, 0, 64, 16, 64, 16, 0) + b"\0\0"
    records = []
    for i, glyphs in enumerate(specs):
        if glyphs is None:
            records.append(0)
            continue
        name, face = img.text("fnt_%d" % i), img.text("Face %d" % i)
        offsets = [glyph(img, *g) if g is not None else 0 for g in glyphs]
        at = img.here()
        if old:
            img.data += struct.pack("<IIiIIIIIffi", name, face, -9, 1, 0, 32, 127, page, 1.0, 1.0, len(offsets))
        else:
            img.data += struct.pack("<IIfIIIIIffiiiii", name, face, -9.5, 0, 1, 32 | 2 << 24, 127, page, 1.0, 1.0,
                                    2, 11, 0, 0, len(offsets))
        img.data += struct.pack("<%dI" % len(offsets), *offsets)
        records.append(at)
    body = img.u32(len(records), *records)
    return img.body(body)


def main():
    os.makedirs(OUT, exist_ok=True)
    digits = [(48 + d, d * 6, 5, 8, 6, ((49, -1), (55, -2)) if d == 1 else ()) for d in range(10)]
    seeds = {
        "new_two_fonts": fonts(False, [digits, None, [(32, 0, 0, 0, 4), (0x25AF, 60, 4, 8, 5)]]),
        "old_form": fonts(True, [digits[:4]]),
        "null_glyph_offset": fonts(False, [[(65, 0, 5, 8, 6), None, (66, 6, 5, 8, 6)]]),
        "high_codes": fonts(False, [[(0x8001, 0, 5, 8, 6, ((65, 3), (0x7FFF, 1), (-2, 2))), (0xFFFE, 6, 5, 8, 7)]]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
