#!/usr/bin/python3
"""Writes uilr_fixture.bin (a game-file image holding one "UILR" chunk),
uilr_expected.txt (where Chromium puts the sprite element), ship.png (the sprite)
and uilr_gui_pass.png (the GUI pass's golden, composed by Pillow: the sprite scaled
into the box Chromium gives the contained image).

The image: "FORM" and its length, then "UILR" and the chunk length, the chunk body
at offset 16 (count and root offsets), then the records the roots point at.

Layer "HUD" (GUI space): a row, centred both ways, padding 8, holding the panel
"row" (width 50%, height 120, margin-left 4) with a 32 x 16 sprite element
(stretched both ways, aspect kept, anchored in the middle) and a wrapped text
element, a node of type 2 (not a node kind: reported and skipped) and an instance
element. A root offset of 0 follows, then layer "World" (view space) with three
sprite elements.

The expected placement comes from Chromium: the same layer as HTML with that CSS,
and an <img> of 32 x 16 with object-fit: contain in the panel; the image's content
box (the box object-fit gives it) is where the sprite, drawn about its centre, must
land. Usage: make_uilr_fixture.py   (needs the chromium package and Pillow)
"""
import base64
import io
import json
import os
import struct
import subprocess
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


class FileImage:
    def __init__(self):
        self.data = bytearray()

    def put(self, payload):
        off = len(self.data)
        self.data += payload
        while len(self.data) % 4:
            self.data.append(0)
        return off

    def text(self, s):
        return self.put(s.encode() + b"\0")


def flex(value, unit):
    return struct.pack("<fI", value, unit)


UNDEF = flex(0, 0)


def container_props(align_items=4, direction=0, wrap=0, align_content=1, row_gap=0.0, column_gap=0.0,
                    padding=(UNDEF,) * 4, justify=0, layout_direction=1):
    return struct.pack("<4I2f", align_items, direction, wrap, align_content, row_gap, column_gap) + b"".join(padding) + \
        struct.pack("<2I", justify, layout_direction)


def element_flex(anchor=0, stretch_w=0, stretch_h=0, keep=0, tile_h=0, tile_v=0):
    return struct.pack("<I i 5I", 1, anchor, stretch_w, stretch_h, tile_h, tile_v, keep)


def sprite_node(img, sprite, name, anchor=0, stretch=(0, 0), keep=0, x=0, y=0):
    rec = struct.pack("<I i i i f f I f i f f", img.text(name), sprite, x, y, 1.0, 1.0, 0xFFFFFFFF, 1.0, 0, 0.0, 0.0)
    return img.put(struct.pack("<3I", 5, 0, 0) + rec + element_flex(anchor, stretch[0], stretch[1], keep))


def text_node(img, text):
    rec = struct.pack("<I i i i f f f I f f I i 5f I I i", img.text("label"), 0, 0, 0, 1.0, 1.0, 0.0, 0xFFFFFFFF, 0.0, 0.0,
                      img.text(text), 0, 0.0, 0.0, 0.0, 100.0, 20.0, 1, 0, 0)
    return img.put(struct.pack("<3I", 6, 0, 0) + rec + element_flex(0))


def instance_node(img):
    rec = struct.pack("<i i i i I f f f i I f I", 4, 6, 0, -1, 0xFFFFFFFF, 1.0, 1.0, 1.0, 0, 0xFFFFFFFF, 0.0, 0xFFFFFFFF)
    return img.put(struct.pack("<3I", 3, 0, 0) + rec + element_flex(8))


def container_node(img, kind, data, children):
    return img.put(struct.pack("<3I", kind, data, len(children)) + b"".join(struct.pack("<I", c) for c in children))


def build():
    img = FileImage()
    img.put(b"FORM" + b"\0" * 4 + b"UILR" + b"\0" * 4)
    body_at = img.put(b"\0" * 16)  # count and three root offsets, filled in below

    sprite = sprite_node(img, 0, "ship", anchor=4, stretch=(1, 1), keep=1)
    text = text_node(img, "Hello UI")
    panel_data = img.put(struct.pack("<I", img.text("row")) + flex(50, 2) + flex(120, 1) + UNDEF * 4 + UNDEF * 4 +
                         struct.pack("<3I", 0, 1, 0) + flex(4, 1) + UNDEF * 3 + struct.pack("<2f", 0.0, 0.0) +
                         container_props(direction=0))
    panel = container_node(img, 1, panel_data, [sprite, text])
    odd = img.put(struct.pack("<3I", 2, 0, 0))
    instance = instance_node(img)
    hud_data = img.put(struct.pack("<3I", img.text("HUD"), 1, 1) +
                       container_props(align_items=2, direction=2, padding=(flex(8, 1),) * 4, justify=1))
    hud = container_node(img, 0, hud_data, [panel, odd, instance])

    world_sprites = [sprite_node(img, 0, "s%d" % i, x=i) for i in range(3)]
    world_data = img.put(struct.pack("<3I", img.text("World"), 2, 0) + container_props())
    world = container_node(img, 0, world_data, world_sprites)

    body = struct.pack("<4I", 3, hud, 0, world)
    img.data[body_at:body_at + 16] = body
    struct.pack_into("<I", img.data, 4, len(img.data) - 8)
    struct.pack_into("<I", img.data, 12, 16)
    return bytes(img.data)


def chromium_placement():
    buf = io.BytesIO()
    Image.new("RGBA", (32, 16), (255, 0, 0, 255)).save(buf, "PNG")
    png = base64.b64encode(buf.getvalue()).decode()
    html = """<!DOCTYPE html><html><head><style>body{margin:0} *{box-sizing:border-box;min-width:0;min-height:0}
#hud{display:flex;flex-direction:row;justify-content:center;align-items:center;align-content:flex-start;padding:8px;
width:320px;height:224px;position:relative}
#row{display:flex;flex-direction:column;flex-shrink:0;width:50%;height:120px;margin-left:4px;position:relative}
#img{position:absolute;left:0;top:0;width:100%;height:100%;object-fit:contain}</style></head><body>
<div id="hud"><div id="row"><img id="img" src="data:image/png;base64,PNG"></div></div>
<script>window.onload=()=>{const r=document.getElementById('row').getBoundingClientRect();const i=document.getElementById('img');
const b=i.getBoundingClientRect();const s=Math.min(b.width/i.naturalWidth,b.height/i.naturalHeight);
const w=i.naturalWidth*s,h=i.naturalHeight*s;
const p=document.createElement('pre');p.id='out';p.textContent=JSON.stringify({panel:[r.left,r.top,r.width,r.height],
content:[b.left+(b.width-w)/2,b.top+(b.height-h)/2,w,h]});document.body.appendChild(p);};</script></body></html>"""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "hud.html")
        with open(path, "w") as f:
            f.write(html.replace("PNG", png))
        dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                              "--virtual-time-budget=2000", "file://" + path],
                             capture_output=True, text=True, check=True).stdout
    start = dom.index('<pre id="out">') + len('<pre id="out">')
    return json.loads(dom[start:dom.index("</pre>", start)])


def ship():
    """The 32 x 16 sprite: four quadrants of their own colours, so that any scale that
    puts the quadrant edges on whole pixels composes exactly."""
    img = Image.new("RGBA", (32, 16))
    for (x, y, c) in ((0, 0, (255, 0, 0, 255)), (16, 0, (0, 255, 0, 255)), (0, 8, (0, 0, 255, 255)),
                      (16, 8, (255, 255, 0, 255))):
        img.paste(c, (x, y, x + 16, y + 8))
    return img


def main():
    with open(os.path.join(HERE, "uilr_fixture.bin"), "wb") as f:
        f.write(build())
    placed = chromium_placement()
    # The GUI pass's golden: the sprite drawn where Chromium puts the contained image.
    sprite = ship()
    sprite.save(os.path.join(HERE, "ship.png"))
    x, y, w, h = (int(round(v)) for v in placed["content"])
    golden = Image.new("RGBA", (320, 224), (0, 0, 0, 0))
    golden.paste(sprite.resize((w, h), Image.NEAREST), (x, y))
    golden.save(os.path.join(HERE, "uilr_gui_pass.png"))
    with open(os.path.join(HERE, "uilr_expected.txt"), "w") as f:
        f.write("# Made by make_uilr_fixture.py from Chromium's layout; do not edit.\n")
        f.write("panel %s\n" % " ".join(repr(round(v, 4)) for v in placed["panel"]))
        f.write("content %s\n" % " ".join(repr(round(v, 4)) for v in placed["content"]))


if __name__ == "__main__":
    main()
