#!/usr/bin/python3
"""Writes swf_bitmaps.inc: one small stored SWF bitmap per encoding (JPEG split into
tables and image, JPEG, JPEG with a zlib alpha plane, PNG, GIF, palette rows, raw
pixels), each with the pixels it decodes to, as 0xAABBGGRR words. The images are made
and decoded by Pillow, the alpha plane compressed by zlib.

Run: /usr/bin/python3 tests/data/draw/make_swf_bitmaps.py > tests/data/draw/swf_bitmaps.inc
"""
import io
import zlib

from PIL import Image

W, H = 3, 2
RGBA = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0),
        (255, 255, 255, 255), (10, 20, 30, 40), (200, 100, 50, 255)]
GREY = [(128, 128, 128, 255)] * (W * H)                # a flat JPEG decodes to itself, near enough
ALPHA = [0, 51, 102, 153, 204, 255]


def word(p):
    return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24


def encoded(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def decoded(data):
    return [word(p) for p in Image.open(io.BytesIO(data)).convert("RGBA").getdata()]


def picture(pixels, mode="RGBA"):
    image = Image.new("RGBA", (W, H))
    image.putdata(pixels)
    return image if mode == "RGBA" else image.convert(mode)


jpeg = encoded(picture(GREY, "RGB"), "JPEG", quality=95)
grey = decoded(jpeg)
split = jpeg.index(b"\xff\xc0")                        # tables before the frame header, the image from it
png = encoded(picture(RGBA), "PNG")
gif_colours = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255), (0, 0, 0, 255),
               (255, 255, 255, 255)]
gif = encoded(picture(gif_colours, "RGB").convert("P", palette=Image.ADAPTIVE, colors=8), "GIF")
palette = [(1, 2, 3, 4), (250, 0, 5, 255), (9, 8, 7, 128)]
rows = bytes([2, 1, 0, 0, 1, 0, 2, 0])                 # rows of 3 padded to 4
cases = [
    # name, type, data1, data2, data3, tables, expected pixels (empty: no texture)
    ("tables then image", 0, jpeg[split:], b"", b"", jpeg[:split], grey),
    ("jpeg", 1, jpeg, b"", b"", b"", grey),
    ("jpeg without its tables", 0, jpeg, b"", b"", b"", grey),
    ("jpeg with alpha", 2, jpeg, zlib.compress(bytes(ALPHA)), b"", b"",
     [(p & 0x00FFFFFF) | a << 24 for p, a in zip(grey, ALPHA)]),
    ("png", 3, png, b"", b"", b"", decoded(png)),
    ("gif", 4, gif, b"", b"", b"", decoded(gif)),
    ("palette rows", 5, rows, b"", b"".join(word(p).to_bytes(4, "little") for p in palette), b"",
     [word(palette[i]) for i in (2, 1, 0, 1, 0, 2)]),
    ("palette rows past the palette", 8, bytes([3, 1, 0, 0, 1, 0, 7, 0]),
     b"", b"".join(word(p).to_bytes(4, "little") for p in palette), b"",
     [0, word(palette[1]), word(palette[0]), word(palette[1]), word(palette[0]), 0]),
    ("raw pixels", 6, b"".join(word(p).to_bytes(4, "little") for p in RGBA), b"", b"", b"",
     [word(p) for p in RGBA]),
    ("raw pixels too few", 9, bytes(4 * (W * H - 1)), b"", b"", b"", []),
    ("png with no bytes", 3, b"", b"", b"", b"", []),
    ("an unknown type", 10, png, b"", b"", b"", []),
]


print("// Written by tests/data/draw/make_swf_bitmaps.py; do not edit.")
print(f"constexpr int kStoredW = {W}, kStoredH = {H};")
print("struct StoredBitmap {\n    const char* name;\n    int type;\n    std::vector<uint8_t> data1, data2, data3, tables;\n"
      "    std::vector<uint32_t> pixels;                 // empty: no texture\n};")
print("const StoredBitmap kStoredBitmaps[] = {")
for name, kind, d1, d2, d3, tables, pixels in cases:
    blocks = ", ".join("{" + ", ".join(str(b) for b in d) + "}" for d in (d1, d2, d3, tables))
    print(f'    {{"{name}", {kind}, {blocks},\n     {{' + ", ".join(f"0x{p:08X}u" for p in pixels) + "}},")
print("};")
