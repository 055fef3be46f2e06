#!/usr/bin/python3
"""Makes the room-drawing fixture game's art, its manifest for `gamedata build`, and the
reference image of its first room composed with Pillow from the same PNGs.

Run once from this folder with /usr/bin/python3; the outputs are committed.

The first room (320 x 224, the header's size and so the application surface's): a
background sprite tiled from the layer offset (5, 3), a tilemap of 8 x 8 tiles with
transparent holes, a sprite element, and the moving instance (origin (8, 6)) that
starts at (40, 100) and moves 2 pixels right each step; its Draw event draws its sprite
and a text above it (the text box is left out of the reference). Its Create event
makes the window 1024 x 768 and sets the cursor sprite (the events' code is
tests/roomdraw/fixture_code). The reference shows the room after STEPS steps.
"""
import json

from PIL import Image

W, H = 320, 224
STEPS = 5
MOVER_START = (40, 100)
MOVER_ORIGIN = (8, 6)
MOVER_STEP = 2
KEEP_ASPECT = 0x10                              # window flag: letterbox the application surface
WINDOW_COLOUR = (0x28, 0x3C, 0x50)             # where nothing is drawn: the window clear
BG_OFFSET = (5, 3)
STAR_AT = (200, 40)
TILE = 8
MAP_W, MAP_H = W // TILE, H // TILE
# Where the mover's Draw event writes its text, relative to its position; the box the
# reference leaves out.
TEXT_BOX = (-8, -26, 56, -8)


def opaque(r, g, b):
    return (r, g, b, 255)


def make_background():
    im = Image.new("RGBA", (16, 16))
    for y in range(16):
        for x in range(16):
            dark = ((x // 4) + (y // 4)) % 2
            im.putpixel((x, y), opaque(40 + 8 * x, 30 + 6 * y, 90) if dark else opaque(20, 60 + 5 * x, 40 + 7 * y))
    return im


def make_tiles():
    im = Image.new("RGBA", (4 * TILE, TILE), (0, 0, 0, 0))
    for x in range(TILE):
        for y in range(TILE):
            # Tile 1: red with a transparent hole, tile 2: green stripes, tile 3: a checker.
            if not (2 <= x < 6 and 2 <= y < 6):
                im.putpixel((TILE + x, y), opaque(200, 20 * y, 30))
            if x % 2 == 0:
                im.putpixel((2 * TILE + x, y), opaque(30, 180, 20 * x))
            im.putpixel((3 * TILE + x, y), opaque(220, 220, 40) if (x + y) % 2 else opaque(30, 30, 220))
    return im


def make_ship():
    im = Image.new("RGBA", (16, 12), (0, 0, 0, 0))
    for y in range(12):
        for x in range(16):
            if abs(x - 8) <= y // 2 + 2:
                im.putpixel((x, y), opaque(250, 10 * x, 15 * y))
    return im


def make_star():
    im = Image.new("RGBA", (8, 8), (0, 0, 0, 0))
    for y in range(8):
        for x in range(8):
            if x == y or x + y == 7 or x == 3 or y == 4:
                im.putpixel((x, y), opaque(255, 255, 30 * x))
    return im


def tile_cells():
    cells = []
    for row in range(MAP_H):
        for col in range(MAP_W):
            inside = 10 <= row < 18 and 5 <= col < 35
            cells.append((col + row) % 3 + 1 if inside else 0)
    return cells


def manifest():
    return {
        "name": "RoomDrawFixture",
        "window": {"width": W, "height": H, "flags": KEEP_ASPECT},
        "frame_rate": 30,
        "texture_page_size": 256,
        "options": {"window_colour": "0xFF%02X%02X%02X" % WINDOW_COLOUR[::-1]},
        "code": ["tws_Object_obj_mover_Create_0", "tws_Object_obj_mover_Step_0", "tws_Object_obj_mover_Draw_0"],
        "sprites": [
            {"name": "spr_back", "frames": ["back.png"]},
            {"name": "spr_ship", "frames": ["ship.png"], "origin": list(MOVER_ORIGIN)},
            {"name": "spr_star", "frames": ["star.png"]},
        ],
        "backgrounds": [{"name": "ts_tiles", "image": "tiles.png", "tile_width": TILE, "tile_height": TILE}],
        "objects": [
            {
                "name": "obj_mover",
                "sprite": "spr_ship",
                "events": [{"type": "create"}, {"type": "step"}, {"type": "draw"}],
            }
        ],
        "rooms": [
            {
                "name": "rm_first",
                "width": W,
                "height": H,
                "speed": 30,
                "layers": [
                    {"name": "Instances", "type": "instances", "depth": 0},
                    {"name": "Assets", "type": "assets", "depth": 100,
                     "sprites": [{"name": "star", "sprite": "spr_star", "x": STAR_AT[0], "y": STAR_AT[1]}]},
                    {"name": "Tiles", "type": "tilemap", "depth": 200, "tileset": "ts_tiles",
                     "width": MAP_W, "height": MAP_H, "cells": tile_cells()},
                    {"name": "Background", "type": "background", "depth": 300, "x": BG_OFFSET[0],
                     "y": BG_OFFSET[1], "sprite": "spr_back", "tile_x": True, "tile_y": True},
                ],
                "instances": [{"object": "obj_mover", "x": MOVER_START[0], "y": MOVER_START[1]}],
            },
            {
                "name": "rm_second",
                "width": W,
                "height": H,
                "speed": 30,
                "layers": [
                    {"name": "Instances", "type": "instances", "depth": 0},
                    {"name": "Background", "type": "background", "depth": 300, "colour": "0xFF603020"},
                ],
                "instances": [{"object": "obj_mover", "x": MOVER_START[0], "y": MOVER_START[1]}],
            },
        ],
        "room_order": ["rm_first", "rm_second"],
    }


def still_room(back, tiles, star):
    """The first room's layers without the mover."""
    out = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            out.putpixel((x, y), back.getpixel(((x - BG_OFFSET[0]) % 16, (y - BG_OFFSET[1]) % 16)))
    for i, value in enumerate(tile_cells()):
        if value:
            tile = tiles.crop((value * TILE, 0, value * TILE + TILE, TILE))
            out.alpha_composite(tile, ((i % MAP_W) * TILE, (i // MAP_W) * TILE))
    out.alpha_composite(star, STAR_AT)
    return out


def reference(back, tiles, ship, star):
    out = still_room(back, tiles, star)
    mx = MOVER_START[0] + STEPS * MOVER_STEP - MOVER_ORIGIN[0]
    my = MOVER_START[1] - MOVER_ORIGIN[1]
    out.alpha_composite(ship, (mx, my))
    return out


def main():
    back, tiles, ship, star = make_background(), make_tiles(), make_ship(), make_star()
    back.save("back.png")
    tiles.save("tiles.png")
    ship.save("ship.png")
    star.save("star.png")
    with open("fixture_game.json", "w") as f:
        json.dump(manifest(), f, indent=1)
        f.write("\n")
    reference(back, tiles, ship, star).save("room_first_reference.png")


if __name__ == "__main__":
    main()
