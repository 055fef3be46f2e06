#!/usr/bin/python3
"""Writes vector_bitmap.inc: a vector block (data version 4, written with struct from
the record layout) whose one shape is a quad with a clamped bitmap fill naming bitmap 0,
which a vector sprite takes as its page entry 0; the page (16 x 8, the entry's 8 x 8
picture at x = 4, grey elsewhere); and what the quad should show: the picture scaled
twice with Pillow's nearest resampling, pasted at the quad's corner.

Run: /usr/bin/python3 tests/data/draw/make_vector_bitmap.py > tests/data/draw/vector_bitmap.inc
"""
import struct

from PIL import Image

W, H = 24, 20
X0, Y0, SIDE = 4, 3, 16                               # the quad, in pixels (the frame is drawn at 0, 0)
X1, Y1 = X0 + SIDE, Y0 + SIDE
P = (0.5, 0.0, -X0 / 2, 0.0, 0.5, -Y0 / 2)             # shape space to the bitmap's pixels
ENTRY_X = 4


def words(*values):
    return b"".join(struct.pack("<f", v) if isinstance(v, float) else struct.pack("<I", v & 0xFFFFFFFF) for v in values)


verts = [(float(X0), float(Y0)), (float(X1), float(Y0)), (float(X1), float(Y1)), (float(X0), float(Y1))]
tris = [(0, 1, 2), (0, 2, 3)]
fill = words(3, 1, 0, *P, 0, 0, 0)
sub = words(0, 0, -1, len(verts), 0, 0, len(tris), 0, 0, 0, 0, 0, 0)
sub += b"".join(words(x, y) for x, y in verts) + b"".join(words(*t) for t in tris)
shape = words(0, float(X0), float(X1), float(Y0), float(Y1), 1) + words(1, 0, 1) + fill + sub
block = words(1, 0, 1) + shape + words(0)

picture = Image.new("RGBA", (8, 8))
for y in range(8):
    for x in range(8):
        picture.putpixel((x, y), (x * 32, y * 32, 255 - (x ^ y) * 30, 255))
page = Image.new("RGBA", (16, 8), (128, 128, 128, 255))
page.paste(picture, (ENTRY_X, 0))
expected = Image.new("RGBA", (W, H), (0, 0, 0, 0))
expected.paste(picture.resize((SIDE, SIDE), Image.NEAREST), (X0, Y0))


def word(c):
    return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24


print("// Made by make_vector_bitmap.py (struct and Pillow).")
print("constexpr uint8_t kBitmapBlock[] = {%s};" % ", ".join(str(b) for b in block))
print("constexpr int kBitmapEntryX = %d;" % ENTRY_X)
print("constexpr uint32_t kBitmapPage[16 * 8] = {%s};" % ", ".join("0x%08Xu" % word(c) for c in page.getdata()))
print("constexpr int kBitmapW = %d, kBitmapH = %d;" % (W, H))
print("constexpr uint8_t kBitmapPixels[%d][%d][4] = {" % (H, W))
for y in range(H):
    print("    {" + ", ".join("{%d, %d, %d, %d}" % expected.getpixel((x, y)) for x in range(W)) + "},")
print("};")
