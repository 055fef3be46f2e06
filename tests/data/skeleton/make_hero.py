#!/usr/bin/python3
"""Writes the runner-side skeleton fixture: hero.json (bones, slots, a default and a
second skin, a square bounding box, two animations with an event), hero.atlas and
its Pillow-packed page hero.png, and the expected screens hero_pose_0.png and
hero_pose_15.png: the skeleton at frames 0 and 15 (30 frames per second) drawn at
(160, 150) on a 320 x 224 screen, rasterised here with Pillow's polygon fill from the
bone arithmetic written out below (y up in the document, y down on screen).

Also the older skeleton blocks of a sprite record, whose one page image follows the
texts: hero_v1.bin (the page as PNG) and hero_v0.bin (the page as raw RGBA pixels),
with the texts scrambled by the runner's key stream (seed 0x9B, k <- k + k*k).

Run with Debian's /usr/bin/python3 (python3-pil) from this folder."""
import io
import json
import math
import struct

from PIL import Image, ImageDraw

RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)
GREEN = (0, 255, 0, 255)
ORIGIN = (160, 150)
FPS = 30

doc = {
    "skeleton": {"ostrel": "4.1.00", "width": 64, "height": 64},
    "bones": [
        {"name": "root"},
        {"name": "body", "parent": "root"},
        {"name": "arm", "parent": "body", "y": 20},
    ],
    "slots": [
        {"name": "body", "bone": "body", "attachment": "body"},
        {"name": "arm", "bone": "arm", "attachment": "arm"},
        {"name": "hitbox", "bone": "root", "attachment": "hitbox"},
    ],
    "skins": [
        {"name": "default", "attachments": {
            "body": {"body": {"x": 0, "y": 20, "width": 32, "height": 40}},
            "arm": {"arm": {"x": 20, "y": 0, "width": 40, "height": 8},
                    "claw": {"x": 20, "y": 0, "width": 40, "height": 8}},
            "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 4,
                                  "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
        }},
        {"name": "green", "attachments": {
            "arm": {"arm": {"name": "claw", "x": 20, "y": 0, "width": 40, "height": 8}},
        }},
    ],
    "events": {"step": {"int": 7, "float": 0.5, "string": "left"}},
    "animations": {
        "wave": {
            "bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}},
            "events": [{"time": 0.5, "name": "step"}],
        },
        "idle": {
            "bones": {"body": {"rotate": [{"time": 0, "value": 0}, {"time": 1.25, "value": 0}]}},
        },
    },
}

ATLAS = """hero.png
size: 128, 64
format: RGBA8888
filter: Nearest, Nearest
body
bounds: 0, 0, 32, 40
arm
bounds: 40, 0, 40, 8
claw
bounds: 40, 16, 40, 8
"""


def page():
    im = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, 31, 39], fill=RED)
    d.rectangle([40, 0, 79, 7], fill=BLUE)
    d.rectangle([40, 16, 79, 23], fill=GREEN)
    return im


def screen(arm_degrees):
    """Body quad, then the arm quad turned about the arm bone at (0, 20)."""
    im = Image.new("RGBA", (320, 224), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    ox, oy = ORIGIN

    def to_screen(x, y):
        return (ox + x, oy - y)

    body = [(-16, 0), (16, 0), (16, 40), (-16, 40)]
    d.polygon([to_screen(x, y) for x, y in body], fill=RED)
    r = math.radians(arm_degrees)
    arm = []
    for u, v in [(0, -4), (40, -4), (40, 4), (0, 4)]:
        arm.append(to_screen(u * math.cos(r) - v * math.sin(r), 20 + u * math.sin(r) + v * math.cos(r)))
    d.polygon(arm, fill=BLUE)
    return im


SEED = 0x9B


def scramble(text):
    out, k = bytearray(), SEED
    for b in text:
        out.append((b + k) & 0xFF)
        k = (k + k * k) & 0xFF
    return bytes(out)


def old_block(version, json_text, atlas_text, image, width, height):
    """Version 0 or 1: header, texture size, width and height, the texts, the image."""
    head = struct.pack("<4I", version, 0, len(json_text), len(atlas_text))
    head += struct.pack("<3I", len(image), width, height)
    return head + scramble(json_text) + scramble(atlas_text) + image


def main():
    with open("hero.json", "w") as f:
        json.dump(doc, f, indent=1)
    with open("hero.atlas", "w") as f:
        f.write(ATLAS)
    page().save("hero.png")
    json_text = open("hero.json", "rb").read()
    atlas_text = ATLAS.encode()
    png = io.BytesIO()
    page().save(png, "PNG")
    with open("hero_v1.bin", "wb") as f:
        f.write(old_block(1, json_text, atlas_text, png.getvalue(), 128, 64))
    with open("hero_v0.bin", "wb") as f:
        f.write(old_block(0, json_text, atlas_text, page().tobytes(), 128, 64))
    # Frame 15 at 30 frames per second is 0.5 s into "wave": the arm at 45 degrees.
    for frame in (0, 15):
        screen(90.0 * frame / FPS).save("hero_pose_%d.png" % frame)


if __name__ == "__main__":
    main()
