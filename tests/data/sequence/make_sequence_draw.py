#!/usr/bin/python3
"""Writes sequence_draw_5.png and sequence_draw_8.png for tests/sequence/sequence_draw_test.cpp:
what a sequence element shows at heads 5 and 8, composed with Pillow from the sprite
tests' page (tests/data/sprites/page.png, frame 12 x 10 at (4, 2), origin (3, 2)).

The element stands at (2, 1). Track A shows the frame from frame 0, moving linearly
from (5, 6) at frame 0 to (15, 16) at frame 10; track B shows it from frame 6 at
(20, 16), multiplied by opaque red. Pixels are copied, not blended (the test draws
with blending off), B over A, each placed so that its origin lands on its position.

Run from this folder: /usr/bin/python3 make_sequence_draw.py
"""
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
ELEMENT = (2, 1)
ORIGIN = (3, 2)


def main():
    page = Image.open(os.path.join(HERE, "..", "sprites", "page.png")).convert("RGBA")
    frame = page.crop((4, 2, 16, 12))
    r, g, b, a = frame.split()
    zero = Image.new("L", frame.size, 0)
    red = Image.merge("RGBA", (r, zero, zero, a))
    for head in (5, 8):
        canvas = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
        ax, ay = 5 + head, 6 + head
        canvas.paste(frame, (ELEMENT[0] + ax - ORIGIN[0], ELEMENT[1] + ay - ORIGIN[1]))
        if head >= 6:
            canvas.paste(red, (ELEMENT[0] + 20 - ORIGIN[0], ELEMENT[1] + 16 - ORIGIN[1]))
        canvas.save(os.path.join(HERE, f"sequence_draw_{head}.png"))


if __name__ == "__main__":
    main()
