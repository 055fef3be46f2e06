#!/usr/bin/python3
"""Writes the two-colour tint fixture: hero_dark.json (the hero of make_hero.py whose
slots all have the dark colour 3366cc) and tint_black_cases.inc, the colours
a test shader gives the body and the arm (centre pixels) of that skeleton and of the
plain hero for some draw colours. The shader
blends out = tex * light + (1 - tex) * dark, where light is the vertex colour (the
draw colour times the slot's) and dark the runner's tint-black uniform (the draw
colour times the slot's dark colour; black for a slot without one). The blend is
computed here with Pillow's ImageChops on the page's own pixels.

Run with Debian's /usr/bin/python3 (python3-pil) from this folder."""
import copy
import json

from PIL import Image, ImageChops

import make_hero

DARK = (0x33, 0x66, 0xCC)
# Draw colours as the runner packs them: blue in the high byte, red in the low.
DRAW_COLOURS = [0xFFFFFF, 0x40C0FF, 0x808080]


def unpack(bgr):
    return (bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)


def blend(texel, light, dark):
    """One texel through the shader's blend, as Pillow images of one pixel."""
    tex = Image.new("RGB", (1, 1), texel[:3])
    lit = ImageChops.multiply(tex, Image.new("RGB", (1, 1), light))
    shade = ImageChops.multiply(ImageChops.invert(tex), Image.new("RGB", (1, 1), dark))
    r, g, b = ImageChops.add(lit, shade).getpixel((0, 0))
    return (r, g, b, texel[3])


def main():
    doc = copy.deepcopy(make_hero.doc)
    for slot in doc["slots"]:
        slot["dark"] = "%02x%02x%02x" % DARK
    with open("hero_dark.json", "w") as f:
        json.dump(doc, f, indent=1)
    page = make_hero.page()
    body_texel = page.getpixel((16, 20))
    arm_texel = page.getpixel((60, 4))
    lines = ["// Written by make_tint_black.py: {draw colour, body and arm RGBA with the dark colour,"
             " body and arm RGBA without}."]
    for colour in DRAW_COLOURS:
        light = unpack(colour)
        dark = Image.new("RGB", (1, 1), light)
        dark = ImageChops.multiply(dark, Image.new("RGB", (1, 1), DARK)).getpixel((0, 0))
        tinted = blend(body_texel, light, dark) + blend(arm_texel, light, dark)
        plain = blend(body_texel, light, (0, 0, 0)) + blend(arm_texel, light, (0, 0, 0))
        lines.append("{0x%06X, {%s}, {%s}}," % (colour, ", ".join(map(str, tinted)), ", ".join(map(str, plain))))
    with open("tint_black_cases.inc", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
