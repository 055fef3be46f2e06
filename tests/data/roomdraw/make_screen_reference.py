#!/usr/bin/python3
"""Composes what the X screen (1024 x 768) shows while roomdraw_runner plays the fixture
game's first room: the game's Create event made the window 1024 x 768 at the screen's
origin; the 320 x 224 application surface is presented with its aspect kept, scaled
1024 x 716.8 at y = 25.6 with nearest sampling (each screen pixel takes the texel under
its centre), and the window colour of the clear shows above and below it.

The mover's moment on its track is not known when the screen is grabbed, so the rows
it and its text can cover are left out (alpha 0: "not compared"); the test looks for
it there itself. room_first_still.png is the room without the mover, which the test
compares the sampled track rows with.

Run from this folder with /usr/bin/python3 after make_fixture_game.py; the outputs are
committed.
"""
import numpy as np
from PIL import Image

import make_fixture_game as fixture

SCREEN = (1024, 768)
SURFACE_TOP = 25.6
SURFACE_H = SCREEN[0] * fixture.H / fixture.W   # 716.8


def track_rows():
    """Room rows the mover's sprite and text can cover."""
    my = fixture.MOVER_START[1]
    return my + fixture.TEXT_BOX[1], my - fixture.MOVER_ORIGIN[1] + 12


def main():
    back, tiles, star, font = (Image.open(n).convert("RGBA") for n in ("back.png", "tiles.png", "star.png", "font.png"))
    room = fixture.still_room(back, tiles, star, font)
    room.save("room_first_still.png")

    top, bottom = track_rows()
    shown = np.array(room)
    shown[top:bottom, :, 3] = 0
    screen = np.zeros((SCREEN[1], SCREEN[0], 4), np.uint8)
    screen[:, :] = fixture.WINDOW_COLOUR + (255,)
    ys = np.arange(SCREEN[1]) + 0.5
    rows = np.floor((ys - SURFACE_TOP) * fixture.H / SURFACE_H).astype(int)
    cols = np.floor((np.arange(SCREEN[0]) + 0.5) * fixture.W / SCREEN[0]).astype(int)
    inside = (ys > SURFACE_TOP) & (ys < SURFACE_TOP + SURFACE_H)
    screen[inside] = shown[rows[inside]][:, cols]
    Image.fromarray(screen, "RGBA").save("room_first_screen.png")


if __name__ == "__main__":
    main()
