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

A text element on the assets layer wraps its text in a frame it overflows, both to
the right (a word wider than the frame, kept whole) and below, so it is clipped to the
frame. Its font is a strip of DejaVu Sans Mono Bold glyphs (package fonts-dejavu-core)
rendered by Pillow without smoothing, each in a cell with a blank border: the drawn
glyph quads reach one pixel past their cells.
"""
import json

from PIL import Image, ImageDraw, ImageFont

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

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
FONT_CHARS = " ACDEFGILMNOPRSTVWX"
CELL_W, CELL_H = 10, 12                         # advance and line height
CLIP_TEXT = "OVERFLOWING TEXT IS CLIPPED TO ITS FRAME"
CLIP_AT = (200, 150)
CLIP_FRAME = (84, 30)
CLIP_COLOUR = (255, 96, 224)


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


def make_font():
    """One cell per character of FONT_CHARS, white glyphs, left to right."""
    face = ImageFont.truetype(FONT_FILE, 11)
    strip = Image.new("L", (CELL_W * len(FONT_CHARS), CELL_H), 0)
    draw = ImageDraw.Draw(strip)
    draw.fontmode = "1"
    for i, c in enumerate(FONT_CHARS):
        draw.text((i * CELL_W + 1, 10), c, font=face, fill=255, anchor="ls")
    for i in range(len(FONT_CHARS)):
        cell = strip.crop((i * CELL_W, 0, (i + 1) * CELL_W, CELL_H))
        edges = [cell.getpixel((x, y)) for x in range(CELL_W) for y in range(CELL_H)
                 if x in (0, CELL_W - 1) or y in (0, CELL_H - 1)]
        assert not any(edges), "glyph %r touches its cell's border" % FONT_CHARS[i]
    font = Image.new("RGBA", strip.size, (255, 255, 255, 0))
    font.putalpha(strip)
    return font


def wrapped_lines(text, width):
    """Words laid out greedily on lines at most width wide; a word wider than the frame
    stands alone on its line, whole."""
    lines, line = [], ""
    for word in text.split(" "):
        joined = line + " " + word if line else word
        if len(joined) * CELL_W <= width or not line:
            line = joined
        else:
            lines.append(line)
            line = word
    lines.append(line)
    return lines


def draw_clipped_text(out, font):
    """The text element as its frame clips it: a pixel more than the frame each way."""
    x0, y0 = CLIP_AT
    right, bottom = x0 + CLIP_FRAME[0], y0 + CLIP_FRAME[1]          # inclusive
    tinted = Image.new("RGBA", font.size, CLIP_COLOUR + (255,))
    tinted.putalpha(font.getchannel("A"))
    layer = Image.new("RGBA", out.size, (0, 0, 0, 0))
    for row, line in enumerate(wrapped_lines(CLIP_TEXT, CLIP_FRAME[0])):
        for col, c in enumerate(line):
            i = FONT_CHARS.index(c)
            layer.alpha_composite(tinted.crop((i * CELL_W, 0, (i + 1) * CELL_W, CELL_H)),
                                  (x0 + col * CELL_W, y0 + row * CELL_H))
    clip = Image.new("L", out.size, 0)
    clip.paste(255, (x0, y0, right + 1, bottom + 1))
    shown = Image.new("RGBA", out.size, (0, 0, 0, 0))
    shown.paste(layer, (0, 0), clip)
    out.alpha_composite(shown)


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
        "fonts": [{"name": "fnt_mono", "image": "font.png", "characters": FONT_CHARS}],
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
                     "sprites": [{"name": "star", "sprite": "spr_star", "x": STAR_AT[0], "y": STAR_AT[1]}],
                     "texts": [{"name": "clipped", "font": "fnt_mono", "text": CLIP_TEXT, "x": CLIP_AT[0],
                                "y": CLIP_AT[1], "colour": "0xFF%02X%02X%02X" % CLIP_COLOUR[::-1],
                                "frame_width": CLIP_FRAME[0], "frame_height": CLIP_FRAME[1], "wrap": True}]},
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


def still_room(back, tiles, star, font):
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
    draw_clipped_text(out, font)
    return out


def reference(back, tiles, ship, star, font):
    out = still_room(back, tiles, star, font)
    mx = MOVER_START[0] + STEPS * MOVER_STEP - MOVER_ORIGIN[0]
    my = MOVER_START[1] - MOVER_ORIGIN[1]
    out.alpha_composite(ship, (mx, my))
    return out


def main():
    back, tiles, ship, star, font = make_background(), make_tiles(), make_ship(), make_star(), make_font()
    back.save("back.png")
    font.save("font.png")
    tiles.save("tiles.png")
    ship.save("ship.png")
    star.save("star.png")
    with open("fixture_game.json", "w") as f:
        json.dump(manifest(), f, indent=1)
        f.write("\n")
    reference(back, tiles, ship, star, font).save("room_first_reference.png")


if __name__ == "__main__":
    main()
