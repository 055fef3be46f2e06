#!/usr/bin/python3
# Makes stretch_reference.inc: a 4 x 3 image scaled to 12 x 9 by Pillow's nearest
# sampling and pasted at (2, 3) on an opaque black 16 x 16 target, as 0xAABBGGRR words.
from PIL import Image

SOURCE = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)],
    [(0, 255, 255), (255, 0, 255), (255, 255, 255), (128, 64, 32)],
    [(10, 20, 30), (200, 100, 50), (0, 128, 0), (64, 64, 64)],
]

src = Image.new("RGBA", (4, 3))
for y, row in enumerate(SOURCE):
    for x, (r, g, b) in enumerate(row):
        src.putpixel((x, y), (r, g, b, 255))
target = Image.new("RGBA", (16, 16), (0, 0, 0, 255))
target.paste(src.resize((12, 9), Image.NEAREST), (2, 3))

with open("stretch_reference.inc", "w") as out:
    out.write("// Made by make_stretch_reference.py (Pillow); do not edit.\n")
    out.write("constexpr uint32_t kStretchSource[3][4] = {\n")
    for row in SOURCE:
        out.write("    {" + ", ".join("0x%08Xu" % (0xFF000000 | b << 16 | g << 8 | r) for r, g, b in row) + "},\n")
    out.write("};\nconstexpr uint32_t kStretchTarget[16][16] = {\n")
    for y in range(16):
        words = []
        for x in range(16):
            r, g, b, a = target.getpixel((x, y))
            words.append("0x%08Xu" % (a << 24 | b << 16 | g << 8 | r))
        out.write("    {" + ", ".join(words) + "},\n")
    out.write("};\n")
