#!/usr/bin/python3
"""Makes the sprite tests' texture page and its references, once; the outputs are committed.

page.png      24 x 20 RGBA page: an ImageMagick plasma with a plasma alpha (some pixels
              fully clear, some fully opaque, the rest in between).
crop.rgba     -crop 12x10+4+2 of the page: the frame the tests draw as it is.
part.rgba     -crop 6x4+6+5: the part (left 2, top 3, 6 x 4) of that frame.
flop.rgba     the frame -flop: drawn with x scale -1.
rotate.rgba   the frame -rotate -90: drawn at 90 degrees (counter-clockwise on a y-down screen).
masks.txt     Pillow's alpha > tolerance of the frame for tolerances 0, 100 and 200: per
              tolerance a line "tolerance left top right bottom" (the box of the set pixels)
              and then one line per frame row of '#' (set) and '.'.
Run: /usr/bin/python3 make_sprite_references.py (ImageMagick as /usr/bin/convert).
"""
import os
import subprocess

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
page = os.path.join(here, "page.png")
convert = "/usr/bin/convert"

subprocess.run([convert, "-seed", "7", "-size", "24x20", "plasma:fractal",
                "(", "-seed", "11", "-size", "24x20", "plasma:fractal", "-colorspace", "gray",
                "-auto-level", "-level", "25%,75%", ")",
                "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                "-depth", "8", "-define", "png:color-type=6", page], check=True)


def raw(args, name):
    out = os.path.join(here, name)
    subprocess.run([convert, page] + args + ["-depth", "8", "RGBA:" + out], check=True)


raw(["-crop", "12x10+4+2", "+repage"], "crop.rgba")
raw(["-crop", "6x4+6+5", "+repage"], "part.rgba")
raw(["-crop", "12x10+4+2", "+repage", "-flop"], "flop.rgba")
raw(["-crop", "12x10+4+2", "+repage", "-rotate", "-90"], "rotate.rgba")

frame = Image.open(page).convert("RGBA").crop((4, 2, 16, 12))
alpha = frame.getchannel("A")
with open(os.path.join(here, "masks.txt"), "w") as f:
    for tolerance in (0, 100, 200):
        bits = alpha.point(lambda a: 255 if a > tolerance else 0)
        box = bits.getbbox()          # right and bottom exclusive
        l, t, r, b = box if box else (0, 0, 1, 1)
        f.write("%d %d %d %d %d\n" % (tolerance, l, t, r - 1, b - 1))
        for y in range(frame.height):
            f.write("".join("#" if bits.getpixel((x, y)) else "." for x in range(frame.width)) + "\n")
