#!/usr/bin/env python3
"""make_icons.py SPRITES_DIR OUT_DIR: the desktop icon at 256, 128, 64, 48, 32 and 16 pixels.

Drawn from the game's own art: the first frame of the sports car's sprite strip (80 x 56)
on the title screen's sunset and a stretch of road, composed at 128 pixels and scaled by
whole pixels to 256, then smoothly down to the smaller sizes.
"""
import os
import sys

from PIL import Image, ImageDraw

FRAME_W, FRAME_H = 80, 56
SIZES = (256, 128, 64, 48, 32, 16)


def compose(car_strip):
    icon = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    draw = ImageDraw.Draw(icon)
    draw.rounded_rectangle((0, 0, 127, 127), radius=20, fill=(36, 18, 58, 255))
    # The sun: bands from yellow to orange, cut by the dark gaps of the title's sunset.
    cx, cy, r = 64, 58, 40
    for y in range(cy - r, cy + 1):
        t = (y - (cy - r)) / r
        colour = (255, int(220 - 110 * t), int(60 - 40 * t), 255)
        half = int((r * r - (y - cy) ** 2) ** 0.5)
        if y > cy - r // 2 and (y - cy) % 6 in (0, 1):
            continue
        draw.line((cx - half, y, cx + half, y), fill=colour)
    # The road to the horizon, with its centre line.
    draw.polygon(((56, 58), (72, 58), (120, 127), (8, 127)), fill=(70, 70, 84, 255))
    for y in range(62, 127, 12):
        w = 1 + (y - 58) // 24
        draw.rectangle((64 - w, y, 63 + w, y + 4), fill=(240, 240, 240, 255))
    car = car_strip.crop((0, 0, FRAME_W, FRAME_H))
    icon.alpha_composite(car, ((128 - FRAME_W) // 2, 128 - FRAME_H - 6))
    return icon


def main():
    car = [f for f in os.listdir(sys.argv[1]) if f.endswith("_spr_sports.png")]
    car_strip = Image.open(os.path.join(sys.argv[1], car[0])).convert("RGBA")
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    big = compose(car_strip).resize((256, 256), Image.NEAREST)
    for size in SIZES:
        image = big if size == 256 else big.resize((size, size), Image.LANCZOS)
        image.save(os.path.join(out, "icon_%d.png" % size))


if __name__ == "__main__":
    main()
