#!/usr/bin/python3
"""Makes gif_offset.gif, a GIF whose only image is smaller than its screen and stands
at an offset on it (ImageMagick), and gif_offset_expected.inc: the screen, the image's
rectangle and Pillow's RGBA words for that rectangle (outside it Pillow shows the
background colour, where our reader leaves 0). Run with Debian's /usr/bin/python3."""
import os
import subprocess

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
gif = os.path.join(HERE, "gif_offset.gif")
subprocess.run(["/usr/bin/convert", "-size", "3x2", "xc:red", "-fill", "blue", "-draw", "point 1,0",
                "-fill", "lime", "-draw", "point 2,1", "-page", "6x4+2+1", gif], check=True)
image = Image.open(gif)
left, top, right, bottom = image.tile[0][1]
rgba = np.asarray(image.convert("RGBA")).astype(np.uint32)
words = rgba[..., 0] | rgba[..., 1] << 8 | rgba[..., 2] << 16 | rgba[..., 3] << 24
with open(os.path.join(HERE, "gif_offset_expected.inc"), "w") as out:
    out.write("// Made by make_gif_offset.py: screen w, h; image left, top, w, h; its RGBA words.\n")
    out.write("%d, %d, %d, %d, %d, %d,\n" % (image.size[0], image.size[1], left, top, right - left, bottom - top))
    out.write("{%s},\n" % ", ".join("0x%08Xu" % w for w in words[top:bottom, left:right].ravel()))
