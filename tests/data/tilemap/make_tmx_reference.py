#!/usr/bin/python3
"""Makes the tilemap drawing references with Tiled (Debian package "tiled"):

- tileset.png: 4 x 2 tiles of 8 x 8 pixels, tile 0 blank, the others opaque and
  lopsided (a corner mark, a stripe along the top, a dot on the left edge), so that
  every mirror, flip and rotation shows;
- page.png: the same tiles as a texture page lays them out, each tile in a cell with a
  border of 1 pixel left and right and 2 pixels top and bottom, the borders and the
  rest of the page a loud colour that must never be sampled, at (5, 3) in the page;
- map.tmx: an orthogonal 9 x 7 map over tileset.png whose cells use every
  combination of Tiled's horizontal, vertical and diagonal flip flags, and empty cells;
- reference.png: tmxrasterizer's rendering of map.tmx without smoothing;
- tmx_map.inc: the map converted to the runner's tile values.

The flag conversion is found, not assumed: each of Tiled's eight flag combinations is
matched with the combination of the runner's mirror, flip and rotate bits whose
texture-corner rule puts the same source pixel at every screen pixel.
"""
import os
import random
import subprocess

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TW = TH = 8
COLUMNS, ROWS = 4, 2
MAP_W, MAP_H = 9, 7
BX, BY = 1, 2                                     # output borders on the page
PAGE_AT = (5, 3)
PAGE_SIZE = (64, 48)
LOUD = (255, 0, 255, 255)

H_FLAG, V_FLAG, D_FLAG = 0x80000000, 0x40000000, 0x20000000
MIRROR, FLIP, ROTATE = 0x10000000, 0x20000000, 0x40000000


def tile_pixels(k):
    """Tile k's 8 x 8 RGBA pixels; tile 0 is fully transparent."""
    if k == 0:
        return [[(0, 0, 0, 0)] * TW for _ in range(TH)]
    base = (40 * k % 256, 90 + 20 * k, 200 - 25 * k, 255)
    px = [[base] * TW for _ in range(TH)]
    for x in range(TW):
        px[0][x] = (255, 255, 255, 255)           # the top stripe
    for y in range(3):
        for x in range(3):
            px[y][x] = (255, 0, 0, 255)           # the top-left mark
    px[5][0] = (0, 0, 0, 255)                     # a dot on the left edge
    px[6][6] = (0, 255, 0, 255)
    return px


def tiled_view(d, h, v, n=3):
    """Source cell shown at each screen cell under Tiled's flags: diagonal first, then H, then V."""
    out = {}
    for y in range(n):
        for x in range(n):
            sx, sy = x, y
            if v:
                sy = n - 1 - sy
            if h:
                sx = n - 1 - sx
            if d:
                sx, sy = sy, sx
            out[(x, y)] = (sx, sy)
    return out


def runner_view(mirror, flip, rotate, n=3):
    """Source cell at each screen cell under the runner's corner rule: mirror swaps the
    tile's left and right u, flip its top and bottom v; rotation gives the corners
    top-left, top-right, bottom-left, bottom-right the (u, v) pairs (L, B), (L, T),
    (R, B), (R, T) instead of (L, T), (R, T), (L, B), (R, B)."""
    L, R = (1.0, 0.0) if mirror else (0.0, 1.0)
    T, B = (1.0, 0.0) if flip else (0.0, 1.0)
    if rotate:
        tl, tr, bl = (L, B), (L, T), (R, B)
    else:
        tl, tr, bl = (L, T), (R, T), (L, B)
    out = {}
    for y in range(n):
        for x in range(n):
            fx, fy = (x + 0.5) / n, (y + 0.5) / n
            s = tl[0] + fx * (tr[0] - tl[0]) + fy * (bl[0] - tl[0])
            t = tl[1] + fx * (tr[1] - tl[1]) + fy * (bl[1] - tl[1])
            out[(x, y)] = (int(s * n), int(t * n))
    return out


def flag_table():
    table = {}
    for d in (0, 1):
        for h in (0, 1):
            for v in (0, 1):
                want = tiled_view(d, h, v)
                found = [(m, f, r) for m in (0, 1) for f in (0, 1) for r in (0, 1) if runner_view(m, f, r) == want]
                assert len(found) == 1, (d, h, v, found)
                m, f, r = found[0]
                table[(d, h, v)] = (MIRROR if m else 0) | (FLIP if f else 0) | (ROTATE if r else 0)
    # Tiled's own names for the three: mirror is H, flip is V, a quarter turn is D with H.
    assert table[(0, 1, 0)] == MIRROR and table[(0, 0, 1)] == FLIP and table[(1, 1, 0)] == ROTATE
    return table


def main():
    tiles = [tile_pixels(k) for k in range(COLUMNS * ROWS)]
    sheet = Image.new("RGBA", (COLUMNS * TW, ROWS * TH))
    page = Image.new("RGBA", PAGE_SIZE, LOUD)
    for k, px in enumerate(tiles):
        cx, cy = k % COLUMNS, k // COLUMNS
        for y in range(TH):
            for x in range(TW):
                sheet.putpixel((cx * TW + x, cy * TH + y), px[y][x])
                page.putpixel((PAGE_AT[0] + cx * (TW + 2 * BX) + BX + x, PAGE_AT[1] + cy * (TH + 2 * BY) + BY + y),
                              px[y][x])
    sheet.save(os.path.join(HERE, "tileset.png"))
    page.save(os.path.join(HERE, "page.png"))

    rng = random.Random(6105)
    combos = [(d, h, v) for d in (0, 1) for h in (0, 1) for v in (0, 1)]
    cells = []
    for i in range(MAP_W * MAP_H):
        tile = rng.randrange(COLUMNS * ROWS) if i % 5 else 1 + i % (COLUMNS * ROWS - 1)
        if tile == 0:
            cells.append(0)
            continue
        d, h, v = combos[i % 8]
        cells.append((tile + 1) | (D_FLAG if d else 0) | (H_FLAG if h else 0) | (V_FLAG if v else 0))

    rows = [",".join(str(c) for c in cells[r * MAP_W:(r + 1) * MAP_W]) for r in range(MAP_H)]
    tmx = """<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" name="tiles" tilewidth="%d" tileheight="%d" tilecount="%d" columns="%d">
  <image source="tileset.png" width="%d" height="%d"/>
 </tileset>
 <layer id="1" name="ground" width="%d" height="%d">
  <data encoding="csv">
%s
</data>
 </layer>
</map>
""" % (MAP_W, MAP_H, TW, TH, TW, TH, COLUMNS * ROWS, COLUMNS, COLUMNS * TW, ROWS * TH, MAP_W, MAP_H,
       ",\n".join(rows))
    with open(os.path.join(HERE, "map.tmx"), "w") as f:
        f.write(tmx)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["tmxrasterizer", "--no-smoothing", os.path.join(HERE, "map.tmx"),
                    os.path.join(HERE, "reference.png")], check=True, env=env, capture_output=True)

    flags = flag_table()
    values = []
    for c in cells:
        if c == 0:
            values.append(0)
            continue
        key = (1 if c & D_FLAG else 0, 1 if c & H_FLAG else 0, 1 if c & V_FLAG else 0)
        values.append(((c & 0x1FFFFFFF) - 1) | flags[key])
    with open(os.path.join(HERE, "tmx_map.inc"), "w") as f:
        f.write("// Made by make_tmx_reference.py from map.tmx; do not edit.\n")
        f.write("constexpr int kMapWidth = %d, kMapHeight = %d, kTileWidth = %d, kTileHeight = %d;\n"
                % (MAP_W, MAP_H, TW, TH))
        f.write("constexpr int kColumns = %d, kTileCount = %d, kBorderX = %d, kBorderY = %d;\n"
                % (COLUMNS, COLUMNS * ROWS, BX, BY))
        f.write("constexpr int kPageX = %d, kPageY = %d;\n" % PAGE_AT)
        f.write("constexpr uint32_t kMapValues[] = {\n")
        for r in range(MAP_H):
            f.write("    " + ", ".join("0x%08Xu" % v for v in values[r * MAP_W:(r + 1) * MAP_W]) + ",\n")
        f.write("};\n")


if __name__ == "__main__":
    main()
