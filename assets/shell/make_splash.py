"""Draws the runner's splash image: a dusk sky over a road running to the horizon.

    python3 make_splash.py OUT.png
"""
import sys

from PIL import Image, ImageDraw

W, H = 640, 360


def main(out):
    img = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(img)
    horizon = H * 11 // 20
    for y in range(horizon):                      # sky: deep blue to orange
        t = y / horizon
        d.line([(0, y), (W, y)], fill=(int(30 + 210 * t), int(20 + 110 * t), int(90 - 40 * t)))
    d.ellipse([W // 2 - 40, horizon - 60, W // 2 + 40, horizon + 20], fill=(255, 200, 90))
    for y in range(horizon, H):                   # ground, over the setting sun
        t = (y - horizon) / (H - horizon)
        d.line([(0, y), (W, y)], fill=(int(30 + 20 * t), int(90 + 60 * t), int(40 + 10 * t)))
    d.polygon([(W // 2 - 6, horizon), (W // 2 + 6, horizon), (W - 40, H), (40, H)], fill=(70, 70, 78))
    for i in range(8):                            # centre line, closer dashes longer
        y0 = horizon + (H - horizon) * (i / 8) ** 1.6
        y1 = horizon + (H - horizon) * ((i + 0.5) / 8) ** 1.6
        w0, w1 = 1 + 8 * (y0 - horizon) / (H - horizon), 1 + 8 * (y1 - horizon) / (H - horizon)
        d.polygon([(W / 2 - w0, y0), (W / 2 + w0, y0), (W / 2 + w1, y1), (W / 2 - w1, y1)], fill=(235, 225, 120))
    img.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
