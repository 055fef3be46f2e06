#!/usr/bin/python3
"""Builds the font fixtures of tests/fonts from DejaVu Sans (package fonts-dejavu-core):
glyphs rasterised by FreeType (python3-freetype), kerning read by fontTools
(python3-fonttools), the atlas and a reference line composed by Pillow.

Writes beside this script:
  dejavu_sans.chunk      a chunk image: its first word is the offset of the FONT chunk
                         body; every offset counts from the image's start, as in a game
                         data file; one font record of the form of versions above 16,
                         whose page entry covers the atlas (its texture word is 0)
  dejavu_sans_atlas.png  white glyphs, coverage in alpha
  dejavu_sans_widths.txt per test string: the sum of the FreeType advances of its
                         characters plus the fontTools kern-table amounts of its pairs
  dejavu_sans_line.png   the reference rendering of LINE with its pen at (LINE_X, LINE_Y):
                         white glyphs blended over black (the grey level in every channel),
                         each glyph's bitmap placed at the pen plus its bitmap offsets,
                         the pen moved by advances and pairs
Run: /usr/bin/python3 tests/data/fonts/make_dejavu_font.py
"""
import os
import struct
import sys

import freetype
from fontTools.ttLib import TTFont
from PIL import Image as PILImage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "fuzz"))
from chunk_image import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PIXELS = 16
CODES = list(range(32, 127)) + [0xC4, 0xD6, 0xDC, 0xE9, 0x25AF]
TESTS = ["Hello, World!", "AVATAR", "To Wy.", "LT-AV", "Fjord & Quay", "\u00c4rger \u00fcber \u00e9t\u00e9 \u2603",
         "  spaced  ", "Yo!"]
LINE, LINE_X, LINE_Y = "AV Wa.", 4, 6
ATLAS_W, PAD = 256, 2


def main():
    face = freetype.Face(FONT)
    face.set_pixel_sizes(0, PIXELS)
    ascender = face.size.ascender >> 6
    line_height = face.size.height >> 6

    tt = TTFont(FONT)
    cmap = tt.getBestCmap()
    units = tt["head"].unitsPerEm
    kern = {}
    for table in tt["kern"].kernTables:
        kern.update(table.kernTable)

    glyphs = {}
    x, y, row = PAD, PAD, 0
    cells = []
    for code in CODES:
        face.load_char(chr(code), freetype.FT_LOAD_RENDER)
        g = face.glyph
        bm = g.bitmap
        w, h = bm.width, bm.rows
        pixels = bytes(bm.buffer) if w and h else b""
        if x + w + PAD > ATLAS_W:
            x, y, row = PAD, y + row + PAD, 0
        glyphs[code] = dict(x=x, y=y, w=w, h=h, advance=g.advance.x >> 6, xo=g.bitmap_left,
                            yo=ascender - g.bitmap_top, pixels=pixels, pitch=bm.pitch)
        cells.append(code)
        x += w + PAD
        row = max(row, h)
    atlas_h = y + row + PAD

    def pair_amount(left, right):
        a, b = cmap.get(left), cmap.get(right)
        if a is None or b is None:
            return 0
        v = kern.get((a, b), 0)
        return int(round(v * PIXELS / units))

    pairs = {}
    for right in CODES:
        pairs[right] = sorted((left, pair_amount(left, right)) for left in CODES if pair_amount(left, right) != 0)

    atlas = PILImage.new("RGBA", (ATLAS_W, atlas_h), (255, 255, 255, 0))
    for code, g in glyphs.items():
        for r in range(g["h"]):
            for c in range(g["w"]):
                atlas.putpixel((g["x"] + c, g["y"] + r), (255, 255, 255, g["pixels"][r * g["pitch"] + c]))
    atlas.save(os.path.join(HERE, "dejavu_sans_atlas.png"))

    img = Image()
    name = img.text("fnt_dejavu")
    face_name = img.text("DejaVu Sans")
    page = img.here()
    img.data += struct.pack("<11h", 0, 0, ATLAS_W, atlas_h, 0, 0, ATLAS_W, atlas_h, ATLAS_W, atlas_h, 0) + b"\0\0"
    offsets = []
    for code in sorted(CODES):
        g = glyphs[code]
        offsets.append(img.here())
        img.data += struct.pack("<H8h", code, g["x"], g["y"], g["w"], g["h"], g["advance"], g["xo"], g["yo"],
                                len(pairs[code]))
        for left, amount in pairs[code]:
            img.data += struct.pack("<hh", left - 65536 if left > 32767 else left, amount)
        while len(img.data) % 4:
            img.data += b"\0"
    record = img.here()
    img.data += struct.pack("<IIfIIIIIffiiiii", name, face_name, 12.0, 0, 0, 32 | (1 << 16), 0x25AF, page, 1.0, 1.0,
                            0, ascender, 0, line_height, len(offsets))
    img.data += struct.pack("<%dI" % len(offsets), *offsets)
    body = img.u32(1, record)
    with open(os.path.join(HERE, "dejavu_sans.chunk"), "wb") as f:
        f.write(img.body(body))

    def width(text):
        total, previous = 0, None
        for ch in text:
            code = ord(ch)
            if code not in glyphs:
                code = 0x25AF
            total += glyphs[code]["advance"]
            if previous is not None:
                total += pair_amount(previous, code)
            previous = ord(ch)
        return total

    with open(os.path.join(HERE, "dejavu_sans_widths.txt"), "w", encoding="utf-8") as f:
        f.write("# width<TAB>text: FreeType advances plus kern-table pairs, DejaVu Sans at %d px\n" % PIXELS)
        f.write("# line height %d, ascender %d\n" % (line_height, ascender))
        for t in TESTS:
            f.write("%d\t%s\n" % (width(t), t))

    ref = PILImage.new("L", (96, 32), 0)
    pen, previous = LINE_X, None
    for ch in LINE:
        code = ord(ch)
        if previous is not None:
            pen += pair_amount(previous, code)
        g = glyphs[code]
        for r in range(g["h"]):
            for c in range(g["w"]):
                v = g["pixels"][r * g["pitch"] + c]
                px, py = pen + g["xo"] + c, LINE_Y + g["yo"] + r
                # White over what is there, as alpha blending draws it onto black.
                under = ref.getpixel((px, py))
                ref.putpixel((px, py), int(round(v + under * (1 - v / 255.0))))
        pen += g["advance"]
        previous = code
    ref.convert("RGBA").save(os.path.join(HERE, "dejavu_sans_line.png"))


if __name__ == "__main__":
    main()
