#!/usr/bin/python3
"""Reference data for fonts opened from a font file at run time: DejaVu Sans (package
fonts-dejavu-core) at 12 points and 96 dpi, as python3-freetype renders it.

Writes beside this script:
  freetype_glyphs.txt  first "last" and the largest mapped code below U+10000, then per
                       line: mode (aa or mono), code, bitmap width and rows, advance,
                       x offset (bearing rounded up), top (ascender - bearing rounded up),
                       then the coverage bytes row by row in hex (mono: 00 or ff)
  freetype_sdf.txt     the distance field of SDF_CHAR made by brute force with numpy from
                       the anti-aliased bitmap (edge at coverage 128, 128 at the edge,
                       128 / spread a pixel), padded by the spread on every side: spread,
                       code, width, rows, then the values in hex
  freetype_line.png    LINE drawn with its line top at (LINE_X, LINE_Y): white glyphs over
                       black (the grey level in every channel), each bitmap at the pen plus
                       its x offset and top, the pen moved by advances and by the kern-table
                       amounts of fontTools (python3-fonttools) scaled by FreeType's x scale
                       (16.16 multiply, rounded) and rounded to pixels
Run: /usr/bin/python3 tests/data/fonts/make_freetype_glyphs.py
"""
import os

import freetype
import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
POINTS, DPI = 12, 96
CODES = [ord(c) for c in "AgW.\u00e9"]
MONO_CODES = [ord("g")]
SDF_CHAR, SPREAD = "O", 8
LINE, LINE_X, LINE_Y, LINE_W, LINE_H = "AV Wa.", 4, 6, 96, 32


def up(v):
    return (v + 63) >> 6


def open_face():
    face = freetype.Face(FONT)
    face.set_char_size(0, POINTS * 64, DPI, DPI)
    return face


def render(face, code, mode):
    face.load_glyph(face.get_char_index(code), freetype.FT_LOAD_DEFAULT)
    g = face.glyph
    g.render(mode)
    bm = g.bitmap
    rows = np.array(bm.buffer, dtype=np.uint8).reshape(bm.rows, bm.pitch) if bm.rows else np.zeros((0, 0), np.uint8)
    if mode == freetype.FT_RENDER_MODE_MONO:
        cov = np.unpackbits(rows, axis=1)[:, :bm.width] * 255 if bm.rows else rows
    else:
        cov = rows[:, :bm.width]
    m = g.metrics
    top = up(face.size.ascender - m.horiBearingY)
    return dict(width=bm.width, rows=bm.rows, advance=up(m.horiAdvance), xo=up(m.horiBearingX), top=top,
                cov=cov.astype(np.uint8))


def glyph_line(mode_name, code, r):
    return "%s %d %d %d %d %d %d %s" % (mode_name, code, r["width"], r["rows"], r["advance"], r["xo"], r["top"],
                                        r["cov"].tobytes().hex() or "-")


def sdf_reference(cov, spread):
    h, w = cov.shape
    H, W = h + 2 * spread, w + 2 * spread
    inside = np.zeros((H, W), bool)
    inside[spread:spread + h, spread:spread + w] = cov >= 128
    ys, xs = np.mgrid[0:H, 0:W]

    def nearest(points):
        d = np.full((H, W), 1e9)
        for py, px in points:
            d = np.minimum(d, np.hypot(ys - py, xs - px))
        return d

    to_out, to_in = nearest(np.argwhere(~inside)), nearest(np.argwhere(inside))
    signed = np.where(inside, to_out - 0.5, -(to_in - 0.5))
    return np.clip(np.rint(128 + signed * 128 / spread), 0, 255).astype(np.uint8)


def main():
    face = open_face()
    last = max(code for code, _ in face.get_chars() if code < 0x10000)
    lines = ["last %d" % last]
    lines += [glyph_line("aa", c, render(face, c, freetype.FT_RENDER_MODE_NORMAL)) for c in CODES]
    lines += [glyph_line("mono", c, render(face, c, freetype.FT_RENDER_MODE_MONO)) for c in MONO_CODES]
    with open(os.path.join(HERE, "freetype_glyphs.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    o = render(face, ord(SDF_CHAR), freetype.FT_RENDER_MODE_NORMAL)
    field = sdf_reference(o["cov"], SPREAD)
    with open(os.path.join(HERE, "freetype_sdf.txt"), "w") as f:
        f.write("%d %d %d %d %s\n" % (SPREAD, ord(SDF_CHAR), field.shape[1], field.shape[0], field.tobytes().hex()))

    tt = TTFont(FONT)
    cmap, kern = tt.getBestCmap(), {}
    for table in tt["kern"].kernTables:
        kern.update(table.kernTable)

    def mul_fix(a, b):
        v = (abs(a) * abs(b) + 0x8000) >> 16
        return -v if (a < 0) != (b < 0) else v

    canvas = np.zeros((LINE_H, LINE_W), np.float64)
    pen, previous = LINE_X, None
    for ch in LINE:
        if previous is not None:
            value = kern.get((cmap[ord(previous)], cmap[ord(ch)]), 0)
            pen += (mul_fix(value, face.size.x_scale) + 32) >> 6
        r = render(face, ord(ch), freetype.FT_RENDER_MODE_NORMAL)
        x, y = pen + r["xo"], LINE_Y + r["top"]
        a = r["cov"].astype(np.float64) / 255.0
        region = canvas[y:y + r["rows"], x:x + r["width"]]
        region[:] = region * (1 - a) + a * 255
        pen += r["advance"]
        previous = ch
    grey = np.rint(canvas).astype(np.uint8)
    Image.fromarray(np.dstack([grey, grey, grey, np.full_like(grey, 255)]), "RGBA").save(
        os.path.join(HERE, "freetype_line.png"))


if __name__ == "__main__":
    main()
