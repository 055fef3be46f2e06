#!/usr/bin/python3
"""Writes sprite_font_scene.txt, the texts the sprite-font test draws, one a line:
    x y scale colour align shadow text
(colour and shadow 0xBBGGRR in decimal, shadow -1 for none, the text the rest of the
line), and sprite_font_scene.png, the 320 x 224 picture they make, put
together by Pillow from the game's generated glyph strip (sprite 49, one 6 x 8 frame
per character, side by side). Each text is the frames of its characters, taken in the
order of the font's character map, enlarged by whole pixels, tinted and laid over a
black picture 6 x scale pixels apart; a shadow is the same in its own colour at alpha
0.75, scale pixels right and down, under the text.

Run from this folder after a build, with the strip the build made:
    /usr/bin/python3 make_sprite_font_scene.py ../../../build/test/assets/game/sprites/049_spr_font.png
"""
import sys

from PIL import Image

# The character map of the font: frame i is the glyph of character i.
MAP = " !\"'(),-./0123456789:;<=>?+*%°ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ[]@"
CELL = 6
WIDTH, HEIGHT = 320, 224

# What the test draws, in its order: x, y, text, scale, colour 0xBBGGRR, alignment
# (0 left edge at x, 1 centred on x, 2 right edge at x), shadow colour or None.
SCENE = [
    (8, 8, "SCORE", 1, 0xFFFFFF, 0, None),
    (160, 40, "SCORE", 2, 0x5AC8FF, 1, None),
    (312, 80, "SCORE", 3, 0x78E2FF, 2, None),
    (16, 130, "SCORE", 3, 0xFFFFFF, 0, 0x2040FF),
    (8, 190, "ÄÖÜ° 0-9@", 2, 0x50F0A0, 0, None),
]
SHADOW_ALPHA = round(0.75 * 255)


def rgb_of(colour):
    return colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF


def glyph(strip, ch, scale, colour, alpha):
    i = MAP.index(ch)
    frame = strip.crop((i * CELL, 0, (i + 1) * CELL, strip.height))
    frame = frame.resize((CELL * scale, strip.height * scale), Image.NEAREST)
    r, g, b = rgb_of(colour)
    pixels = [(p[0] * r // 255, p[1] * g // 255, p[2] * b // 255, p[3] * alpha // 255) for p in frame.getdata()]
    frame.putdata(pixels)
    return frame


def draw(picture, strip, x, y, text, scale, colour, align, alpha=255):
    width = len(text) * CELL * scale
    left = x - (width // 2 if align == 1 else width if align == 2 else 0)
    for k, ch in enumerate(text):
        picture.alpha_composite(glyph(strip, ch, scale, colour, alpha), (left + k * CELL * scale, y))


def main(strip_path, out="sprite_font_scene"):
    strip = Image.open(strip_path).convert("RGBA")
    assert strip.width == len(MAP) * CELL, "one 6-pixel frame per character of the map"
    picture = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 255))
    for x, y, text, scale, colour, align, shadow in SCENE:
        if shadow is not None:
            draw(picture, strip, x + scale, y + scale, text, scale, shadow, align, SHADOW_ALPHA)
        draw(picture, strip, x, y, text, scale, colour, align)
    picture.convert("RGB").save(out + ".png")
    with open(out + ".txt", "w", encoding="utf-8") as f:
        f.write("# x y scale colour align shadow text. Made by make_sprite_font_scene.py.\n")
        for x, y, text, scale, colour, align, shadow in SCENE:
            f.write(f"{x} {y} {scale} {colour} {align} {-1 if shadow is None else shadow} {text}\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
