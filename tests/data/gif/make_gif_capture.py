#!/usr/bin/python3
"""The GIF capture tests' scene and what Pillow decodes from the GIF made of it.

  scene > gif_capture_scene.inc
      the surface's scene (a clear colour and opaque rectangles, in surface pixels,
      y down) and the frames the test adds (delay in hundredths, offset, argument
      count, quantise flag)
  expected capture.gif > gif_capture_expected.inc
      capture.gif is what the test writes when TW_GIF_CAPTURE_OUT names a file
      (gif_tests --gtest_filter='*Pillow*'); Pillow (PIL.GifImagePlugin) decodes
      every frame to RGB with its delay, loop count and local colour table. Before
      the table is written, the decoded frames are held to what they must show:
      fixed-palette frames carry the 3-3-2 palette and show exactly the 3-3-2
      reduction of the scene (numpy), with the GIF's background colour wherever the
      frame lies outside the surface; quantised frames carry black and white, sorted
      by green, and show at every pixel a colour of their table nearest (summed
      channel distance) to the scene's colour there, or to black outside the surface.
"""
import sys

import numpy as np
from PIL import Image, ImageSequence

GIF_W, GIF_H = 32, 20
SURFACE_W, SURFACE_H = 40, 24
BACKGROUND = 0x4080C0                  # script colour 0xBBGGRR
CLEAR = (20, 40, 60)
RECTS = [                              # x0, y0, x1, y1 (exclusive), red, green, blue
    (0, 0, 12, 8, 250, 30, 30),
    (12, 0, 28, 10, 30, 200, 90),
    (4, 10, 20, 24, 90, 60, 230),
    (26, 8, 40, 20, 255, 255, 255),
    (30, 2, 38, 6, 128, 128, 0),
]
FRAMES = [                             # delay, x, y, argc, quantise
    (4, 0, 0, 6, 0),
    (10, 0, 0, 3, 1),
    (250, 24, 10, 5, 1),
    (7, -4, -4, 6, 0),
    (1, 8, 4, 6, 1),
]


def scene():
    a = np.zeros((SURFACE_H, SURFACE_W, 3), dtype=np.uint8)
    a[:, :] = CLEAR
    for x0, y0, x1, y1, r, g, b in RECTS:
        a[y0:y1, x0:x1] = (r, g, b)
    return a


def level332(rgb):
    r, g, b = int(rgb[0]), int(rgb[1]), int(rgb[2])
    return ((r >> 5) * 2 + 1) * 255 // 16, ((g >> 5) * 2 + 1) * 255 // 16, ((b >> 6) * 2 + 1) * 255 // 8


def write_scene():
    print("// Made by make_gif_capture.py scene: do not edit.")
    print(f"constexpr int kGifWidth = {GIF_W}, kGifHeight = {GIF_H};")
    print(f"constexpr int kSurfaceWidth = {SURFACE_W}, kSurfaceHeight = {SURFACE_H};")
    print(f"constexpr int32_t kGifBackground = 0x{BACKGROUND:06X};")
    print(f"constexpr uint8_t kClear[3] = {{{CLEAR[0]}, {CLEAR[1]}, {CLEAR[2]}}};")
    print("struct SceneRect { int x0, y0, x1, y1; uint8_t r, g, b; };")
    print("constexpr SceneRect kSceneRects[] = {")
    for r in RECTS:
        print("    {" + ", ".join(map(str, r)) + "},")
    print("};")
    print("struct CaptureFrame { int delay, x, y, argc, quantise; };")
    print("constexpr CaptureFrame kCaptureFrames[] = {")
    for f in FRAMES:
        print("    {" + ", ".join(map(str, f)) + "},")
    print("};")


def palette332():
    return [level332((i >> 5 << 5, (i >> 2 & 7) << 5, (i & 3) << 6)) for i in range(256)]


def distance(a, b):
    return sum(abs(int(x) - int(y)) for x, y in zip(a, b))


def check(frames, loop):
    assert loop == 0, f"loop {loop}"
    assert len(frames) == len(FRAMES), len(frames)
    src = scene()
    bg = (BACKGROUND & 0xFF, (BACKGROUND >> 8) & 0xFF, (BACKGROUND >> 16) & 0xFF)
    for n, ((delay, x, y, argc, quantise), (got_delay, palette, rgb)) in enumerate(zip(FRAMES, frames)):
        assert got_delay == delay, (n, got_delay, delay)
        fixed = argc >= 6 and quantise == 0
        assert len(palette) == 256
        if fixed:
            assert palette == palette332(), n
        else:
            assert (0, 0, 0) in palette and (255, 255, 255) in palette, n
            assert [c[1] for c in palette] == sorted(c[1] for c in palette), n
        for j in range(GIF_H):
            for k in range(GIF_W):
                sx, sy = x + k, y + j
                inside = 0 <= sx < SURFACE_W and 0 <= sy < SURFACE_H
                got = tuple(int(v) for v in rgb[j, k])
                if fixed:
                    want = level332(src[sy, sx]) if inside else level332(bg)
                    assert got == want, (n, k, j, got, want)
                else:
                    want = tuple(int(v) for v in src[sy, sx]) if inside else (0, 0, 0)
                    nearest = min(distance(c, want) for c in palette)
                    assert got in palette and distance(got, want) == nearest, (n, k, j, got, want)


def write_expected(path):
    im = Image.open(path)
    loop = im.info.get("loop")
    frames = []
    for frame in ImageSequence.Iterator(im):
        assert frame.size == (GIF_W, GIF_H)
        table = frame._frame_palette.palette   # the frame's local colour table as Pillow read it
        palette = [tuple(table[i:i + 3]) for i in range(0, len(table), 3)]
        frames.append((frame.info["duration"] // 10, palette, np.asarray(frame.convert("RGB"))))
    check(frames, loop)
    print("// Made by make_gif_capture.py expected capture.gif (Pillow's decoding): do not edit.")
    print(f"constexpr int kExpectedLoop = {loop};")
    print("struct ExpectedFrame { int delay; uint8_t palette[256 * 3]; uint8_t rgb[kGifWidth * kGifHeight * 3]; };")
    print("constexpr ExpectedFrame kExpectedFrames[] = {")
    for delay, palette, rgb in frames:
        print(f"    {{{delay},")
        for flat in ([v for c in palette for v in c], rgb.reshape(-1)):
            print("     {")
            for i in range(0, len(flat), 24):
                print("        " + ", ".join(str(int(v)) for v in flat[i:i + 24]) + ",")
            print("     },")
        print("    },")
    print("};")


if __name__ == "__main__":
    if sys.argv[1:2] == ["scene"]:
        write_scene()
    elif sys.argv[1:2] == ["expected"] and len(sys.argv) == 3:
        write_expected(sys.argv[2])
    else:
        sys.exit(__doc__)
