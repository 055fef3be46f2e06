#!/usr/bin/python3
"""Writes texture.png, the debugger test's texture: 16x16 RGBA, every pixel different
and fully opaque (so no premultiplication can change it)."""
import os

from PIL import Image

img = Image.new('RGBA', (16, 16))
img.putdata([(x * 16, y * 16, (x * 7 + y * 3) % 256, 255) for y in range(16) for x in range(16)])
img.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'texture.png'))
