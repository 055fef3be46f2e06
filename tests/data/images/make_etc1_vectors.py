#!/usr/bin/python3
"""ETC1 test vectors: random blocks (individual and differential, both flip settings,
modifiers that clamp) and the RGBA they decode to, by a reference decoder written from
the published ETC1 format (OES_compressed_ETC1_RGB8_texture). Writes etc1_vectors.inc."""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(1212)

# Intensity modifier tables, columns for pixel index values 0, 1, 2, 3.
TABLES = [(2, 8, -2, -8), (5, 17, -5, -17), (9, 29, -9, -29), (13, 42, -13, -42),
          (18, 60, -18, -60), (24, 80, -24, -80), (33, 106, -33, -106), (47, 183, -47, -183)]


def clamp(v):
    return max(0, min(255, v))


def decode_block(b):
    """16 (r, g, b) tuples indexed [y][x]."""
    diff, flip = (b[3] >> 1) & 1, b[3] & 1
    cw = [(b[3] >> 5) & 7, (b[3] >> 2) & 7]
    if diff:
        base1, base2 = [], []
        for c in range(3):
            five = b[c] >> 3
            d = b[c] & 7
            d = d - 8 if d & 4 else d
            five2 = five + d
            assert 0 <= five2 <= 31, "invalid differential block"
            base1.append((five << 3) | (five >> 2))
            base2.append((five2 << 3) | (five2 >> 2))
    else:
        base1 = [(b[c] >> 4) * 0x11 for c in range(3)]
        base2 = [(b[c] & 15) * 0x11 for c in range(3)]
    msb = (b[4] << 8) | b[5]
    lsb = (b[6] << 8) | b[7]
    out = [[None] * 4 for _ in range(4)]
    for x in range(4):
        for y in range(4):
            k = x * 4 + y
            index = (((msb >> k) & 1) << 1) | ((lsb >> k) & 1)
            second = (y >= 2) if flip else (x >= 2)
            base = base2 if second else base1
            m = TABLES[cw[1 if second else 0]][index]
            out[y][x] = tuple(clamp(v + m) for v in base)
    return out


def random_block():
    b = [random.randrange(256) for _ in range(8)]
    if b[3] & 2:  # keep differential sums inside 0..31
        for c in range(3):
            while True:
                five, d = b[c] >> 3, b[c] & 7
                d = d - 8 if d & 4 else d
                if 0 <= five + d <= 31:
                    break
                b[c] = random.randrange(256)
    return b


def image(blocks, w, h):
    bw = (w + 3) // 4
    rgba = []
    decoded = [decode_block(b) for b in blocks]
    for y in range(h):
        for x in range(w):
            r, g, bl = decoded[(y // 4) * bw + x // 4][y % 4][x % 4]
            rgba += [r, g, bl, 255]
    return rgba


cases = []
blocks = [random_block() for _ in range(16)]
# Saturating corners: bright and dark bases with the largest modifiers.
blocks[0] = [0xFF, 0xFF, 0xFF, 0xE0, 0xFF, 0xFF, 0x00, 0x00]
blocks[1] = [0x00, 0x00, 0x00, 0xE3, 0xFF, 0xFF, 0xFF, 0xFF]
cases.append(("etc1_16x16", 16, 16, blocks))
cases.append(("etc1_6x5", 6, 5, blocks[:4]))
cases.append(("etc1_2x2", 2, 2, blocks[5:6]))

with open(os.path.join(HERE, "etc1_vectors.inc"), "w") as f:
    f.write("// Made by make_etc1_vectors.py: name, width, height, blocks, expected RGBA.\n")
    for name, w, h, bl in cases:
        data = ", ".join(f"0x{v:02X}" for blk in bl for v in blk)
        rgba = image(bl, w, h)
        pixels = "".join(f"{v:02X}" for v in rgba)
        f.write(f'{{"{name}", {w}, {h}, {{{data}}},\n "{pixels}"}},\n')
