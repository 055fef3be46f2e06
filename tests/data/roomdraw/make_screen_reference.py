#!/usr/bin/python3
"""Composes what the X screen (1024 x 768) shows while the runner plays the fixture
game's first room: the window (the header's 320 x 224, centred by the window system
rules) holds the application surface at scale 1, black around it.

The runner binary has no compiled events for the mover, so the boxes where the mover
and its text would be are left out: alpha 0 there means "not compared".

Run from this folder with /usr/bin/python3 after make_fixture_game.py; the output is
committed.
"""
from PIL import Image

import make_fixture_game as fixture

SCREEN = (1024, 768)
AT = ((SCREEN[0] - fixture.W) // 2, (SCREEN[1] - fixture.H) // 2)


def left_out(room):
    """Clears (alpha 0) the mover's sprite and text boxes over all its steps."""
    mx, my = fixture.MOVER_START
    last = mx + fixture.STEPS * fixture.MOVER_STEP
    ox, oy = fixture.MOVER_ORIGIN
    left, top, right, bottom = fixture.TEXT_BOX
    boxes = [(mx - ox, my - oy, last - ox + 16, my - oy + 12),
             (mx + left, my + top, last + right, my + bottom)]
    clear = Image.new("RGBA", (1, 1), (0, 0, 0, 0))
    for x0, y0, x1, y1 in boxes:
        room.paste(clear.resize((x1 - x0, y1 - y0)), (x0, y0))


def main():
    room = Image.open("room_first_reference.png").convert("RGBA")
    left_out(room)
    screen = Image.new("RGBA", SCREEN, (0, 0, 0, 255))
    screen.paste(room, AT)
    screen.save("room_first_screen.png")


if __name__ == "__main__":
    main()
