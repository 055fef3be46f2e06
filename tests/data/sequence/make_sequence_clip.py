#!/usr/bin/python3
"""Writes sequence_clip.png for tests/sequence/sequence_draw_test.cpp: a clip mask
composed with Pillow from the sprite tests' page (tests/data/sprites/page.png, frame
12 x 10 at (4, 2), origin (3, 2)).

The mask shows the frame with its origin at (8, 8), the subject shows it at (12, 11).
Only the subject reaches the picture, and only where the mask's pixel has an alpha
above 0. Pixels are copied, not blended (the test draws with blending off).

Run from this folder: /usr/bin/python3 make_sequence_clip.py
"""
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
ORIGIN = (3, 2)


def main():
    page = Image.open(os.path.join(HERE, "..", "sprites", "page.png")).convert("RGBA")
    frame = page.crop((4, 2, 16, 12))
    subject = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    subject.paste(frame, (12 - ORIGIN[0], 11 - ORIGIN[1]))
    mask = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    mask.paste(frame, (8 - ORIGIN[0], 8 - ORIGIN[1]))
    covered = mask.getchannel("A").point(lambda a: 255 if a > 0 else 0)
    canvas = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    canvas.paste(subject, (0, 0), covered)
    canvas.save(os.path.join(HERE, "sequence_clip.png"))


if __name__ == "__main__":
    main()
