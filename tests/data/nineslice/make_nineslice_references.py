#!/usr/bin/python3
"""Makes the nine-slice drawing references with Pillow, once; the outputs are committed.

The frame is the 12 x 10 rectangle at (4, 2) of ../sprites/page.png (an ImageMagick
plasma with a plasma alpha). Margins left 3, top 2, right 4, bottom 3 cut it into a
3 x 3 grid with a 5 x 5 centre. Each case composes the nine parts into a 32 x 32 clear
image as the drawing should: corners copied as they are, each edge and the centre
stretched (nearest neighbour), repeated, mirrored (every second column and row
flipped; a tile cut at the cell's edge keeps the slice's leading part, flipped), placed
once, or left out. Pixels are pasted as they are (no blending), as the tests draw with blending off.

stretch.png   all stretched, 27 x 25 at (2, 3) (a centre of 20 x 20: four times)
tiled.png     left repeat, top mirror, right single, bottom repeat, centre mirror,
              25 x 23 at (3, 4) (cells cut at 3 pixels, the cut part flipped)
trimmed.png   as tiled.png, from a frame trimmed to its part (1, 1)-(11, 9): the
              pixels outside that part are never drawn
mirrored.png  edges stretched, centre hidden, 27 x 25 drawn with a negative width:
              the whole composition flipped left to right, at (2, 2)
Run: /usr/bin/python3 make_nineslice_references.py
"""
import os

from PIL import Image, ImageOps

here = os.path.dirname(os.path.abspath(__file__))
page = Image.open(os.path.join(here, "..", "sprites", "page.png")).convert("RGBA")
frame = page.crop((4, 2, 16, 12))
L, T, R, B = 3, 2, 4, 3
SW, SH = frame.size
STRETCH, REPEAT, MIRROR, SINGLE, HIDDEN = range(5)


def columns(size, first, last, side):
    """(destination start, width, source start, width) of the three columns."""
    centre = side - first - last
    if size < first:
        return [(0, size, 0, size), (size, 0, size, 0), (size, 0, size, 0)]
    if size < first + last:
        return [(0, first, 0, first), (first, 0, first, 0), (first, size - first, first + centre, size - first)]
    middle = size - first - last
    return [(0, first, 0, first), (first, middle, first, centre), (first + middle, last, first + centre, last)]


def fill(cell_w, cell_h, part, mode):
    """The cell's image: the slice stretched or tiled over cell_w x cell_h."""
    cell = Image.new("RGBA", (cell_w, cell_h), (0, 0, 0, 0))
    if mode == STRETCH:
        return part.resize((cell_w, cell_h), Image.NEAREST)
    if mode == HIDDEN:
        return None
    pw, ph = part.size
    nx = 1 if mode == SINGLE else -(-cell_w // pw)
    ny = 1 if mode == SINGLE else -(-cell_h // ph)
    for j in range(ny):
        for i in range(nx):
            # Cut at the cell's edge first (the slice's leading part), then flipped.
            tile = part.crop((0, 0, min(pw, cell_w - i * pw), min(ph, cell_h - j * ph)))
            if mode == MIRROR and i % 2:
                tile = ImageOps.mirror(tile)
            if mode == MIRROR and j % 2:
                tile = ImageOps.flip(tile)
            cell.paste(tile, (i * pw, j * ph))
    return cell


def compose(src, width, height, modes):
    """The nine-slice of src at width x height; modes: left, top, right, bottom, centre."""
    out = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    cols = columns(width, L, R, SW)
    rows = columns(height, T, B, SH)
    cell_modes = [[STRETCH, modes[1], STRETCH], [modes[0], modes[4], modes[2]], [STRETCH, modes[3], STRETCH]]
    for r, (dy, dh, sy, sh) in enumerate(rows):
        for c, (dx, dw, sx, sw) in enumerate(cols):
            if dw <= 0 or dh <= 0 or sw <= 0 or sh <= 0:
                continue
            cell = fill(dw, dh, src.crop((sx, sy, sx + sw, sy + sh)), cell_modes[r][c])
            if cell is not None:
                out.paste(cell, (dx, dy))
    return out


def save(name, image, x, y):
    canvas = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    canvas.paste(image, (x, y))
    canvas.save(os.path.join(here, name))


tiled_modes = (REPEAT, MIRROR, SINGLE, REPEAT, MIRROR)
save("stretch.png", compose(frame, 27, 25, (STRETCH,) * 5), 2, 3)
save("tiled.png", compose(frame, 25, 23, tiled_modes), 3, 4)
trimmed = Image.new("RGBA", frame.size, (0, 0, 0, 0))
trimmed.paste(frame.crop((1, 1, 11, 9)), (1, 1))
save("trimmed.png", compose(trimmed, 25, 23, tiled_modes), 3, 4)
save("mirrored.png", ImageOps.mirror(compose(frame, 27, 25, (STRETCH,) * 4 + (HIDDEN,))), 2, 2)
