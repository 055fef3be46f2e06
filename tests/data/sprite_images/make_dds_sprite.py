#!/usr/bin/python3
"""Writes dds_sprite.inc: the pixels Pillow decodes from tests/data/images/dds_dxt5.dds
(a 16 x 8 DXT5 image ImageMagick made), which a sprite made from that file draws.

Run: /usr/bin/python3 tests/data/sprite_images/make_dds_sprite.py > tests/data/sprite_images/dds_sprite.inc
"""
import os

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
image = Image.open(os.path.join(here, "..", "images", "dds_dxt5.dds")).convert("RGBA")
w, h = image.size
print("// Made by make_dds_sprite.py (Pillow's DDS decoder).")
print("constexpr int kDDSWidth = %d, kDDSHeight = %d;" % (w, h))
print("constexpr uint8_t kDDSPixels[%d][%d][4] = {" % (h, w))
for y in range(h):
    print("    {" + ", ".join("{%d, %d, %d, %d}" % image.getpixel((x, y)) for x in range(w)) + "},")
print("};")
