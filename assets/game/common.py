"""Shared pieces of the game's art generators: the sprite and sound registries, the
theme palettes, seeded randomness and small drawing helpers.

Every generator is deterministic: each sprite draws from a random generator seeded by
its own index, so adding or changing one sprite never changes another.
"""
import hashlib
import random

from PIL import Image, ImageDraw

# ---------------------------------------------------------------- registries

SPRITES = {}   # index -> Sprite
SOUNDS = {}    # index -> Sound


class Sprite:
    """One sprite: its frames (PIL RGBA images of one size) and its origin."""

    def __init__(self, index, name, frames, origin=(0, 0), role=""):
        sizes = {f.size for f in frames}
        if len(sizes) != 1:
            raise ValueError(f"sprite {index} ({name}): frames of different sizes {sizes}")
        self.index = index
        self.name = name
        self.frames = frames
        self.origin = tuple(int(v) for v in origin)
        self.role = role

    @property
    def size(self):
        return self.frames[0].size


class Sound:
    """One sound: mono float samples in -1..1 at its rate, whether it loops, and whether
    it is kept as Ogg Vorbis (long music) rather than WAV."""

    def __init__(self, index, name, samples, loop=False, role="", rate=None, ogg=False):
        self.index = index
        self.rate = rate or RATE
        self.ogg = ogg
        self.name = name
        self.samples = samples
        self.loop = loop
        self.role = role


RATE = 44100


def add_sprite(index, name, frames, origin=(0, 0), role=""):
    if index in SPRITES:
        raise ValueError(f"sprite {index} defined twice")
    SPRITES[index] = Sprite(index, name, frames, origin, role)


def add_sound(index, name, samples, loop=False, role="", rate=None, ogg=False):
    if index in SOUNDS:
        raise ValueError(f"sound {index} defined twice")
    SOUNDS[index] = Sound(index, name, samples, loop, role, rate, ogg)


def rng_for(kind, index):
    """A random generator of its own for one asset."""
    seed = int.from_bytes(hashlib.sha256(f"{kind}:{index}".encode()).digest()[:8], "little")
    return random.Random(seed)


# ---------------------------------------------------------------- colours

def rgb(hex_text, alpha=255):
    hex_text = hex_text.lstrip("#")
    return (int(hex_text[0:2], 16), int(hex_text[2:4], 16), int(hex_text[4:6], 16), alpha)


def shade(colour, factor):
    """Darker (factor < 1) or lighter (factor > 1) by scaling towards black or white."""
    r, g, b, a = colour
    if factor <= 1:
        return (int(r * factor), int(g * factor), int(b * factor), a)
    t = factor - 1
    return (int(r + (255 - r) * t), int(g + (255 - g) * t), int(b + (255 - b) * t), a)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# One palette per scenery theme, alphabetical as the background indices run:
# far hills, near hills, foliage, trunk, rock, accent, lights (windows, lamps).
THEMES = ["alpen", "autumn", "city", "coast", "desert", "fjord", "forest", "lake", "snow"]
PALETTES = {
    "alpen":  dict(far=rgb("7d8fb5"), near=rgb("3f7a45"), leaf=rgb("2e6b38"), trunk=rgb("5a3b22"),
                   rock=rgb("8c8a86"), accent=rgb("f4f6fa"), light=rgb("ffe28a")),
    "autumn": dict(far=rgb("9a7a9c"), near=rgb("8a5a2a"), leaf=rgb("c8641e"), trunk=rgb("4e3020"),
                   rock=rgb("7e705e"), accent=rgb("e8b830"), light=rgb("ffd070")),
    "city":   dict(far=rgb("2a2d52"), near=rgb("1a1b36"), leaf=rgb("1e3a30"), trunk=rgb("2a2222"),
                   rock=rgb("4a4a5c"), accent=rgb("ff4fa0"), light=rgb("ffd84a")),
    "coast":  dict(far=rgb("6aa0c8"), near=rgb("d8c07a"), leaf=rgb("3c9a48"), trunk=rgb("7a5530"),
                   rock=rgb("a89a80"), accent=rgb("ffffff"), light=rgb("fff0a0")),
    "desert": dict(far=rgb("c87a4a"), near=rgb("e0a860"), leaf=rgb("5c8a3a"), trunk=rgb("6a4a2a"),
                   rock=rgb("b0603a"), accent=rgb("f0d8a0"), light=rgb("ffe0a0")),
    "fjord":  dict(far=rgb("5a6c8a"), near=rgb("2f5a4a"), leaf=rgb("24523c"), trunk=rgb("4a3628"),
                   rock=rgb("6a7078"), accent=rgb("e8eef4"), light=rgb("ffe8a0")),
    "forest": dict(far=rgb("4c7a5c"), near=rgb("2c5a30"), leaf=rgb("23602a"), trunk=rgb("553a20"),
                   rock=rgb("6e6a60"), accent=rgb("a8d060"), light=rgb("fff0a0")),
    "lake":   dict(far=rgb("6c8cb0"), near=rgb("4a8a50"), leaf=rgb("3a7a3e"), trunk=rgb("5a3e26"),
                   rock=rgb("7c8484"), accent=rgb("d0e8f8"), light=rgb("fff0a0")),
    "snow":   dict(far=rgb("a8b8d8"), near=rgb("e8eef8"), leaf=rgb("2c5a44"), trunk=rgb("4e3a2a"),
                   rock=rgb("8890a0"), accent=rgb("ffffff"), light=rgb("ffe8a0")),
}

# Colours shared by the props, vehicles and interface.
INK = rgb("14121c")            # outlines
WHITE = rgb("ffffff")
TRANSPARENT = (0, 0, 0, 0)


# ---------------------------------------------------------------- drawing

def canvas(w, h):
    return Image.new("RGBA", (w, h), TRANSPARENT)


def draw(image):
    return ImageDraw.Draw(image)


def box(d, x0, y0, x1, y1, fill, outline=INK):
    """A filled rectangle with inclusive corners and a one-pixel outline."""
    d.rectangle([x0, y0, x1, y1], fill=fill, outline=outline)


def shaded_box(d, x0, y0, x1, y1, fill):
    """A box lit from the upper left: light top and left edges, dark bottom and right."""
    d.rectangle([x0, y0, x1, y1], fill=fill, outline=INK)
    if x1 - x0 >= 3 and y1 - y0 >= 3:
        d.line([x0 + 1, y0 + 1, x1 - 1, y0 + 1], fill=shade(fill, 1.25))
        d.line([x0 + 1, y0 + 1, x0 + 1, y1 - 1], fill=shade(fill, 1.15))
        d.line([x0 + 1, y1 - 1, x1 - 1, y1 - 1], fill=shade(fill, 0.7))
        d.line([x1 - 1, y0 + 1, x1 - 1, y1 - 1], fill=shade(fill, 0.75))


def windows(d, x0, y0, x1, y1, lit, dark, rng, step=(4, 5), size=(2, 2), chance=0.6):
    """A grid of windows inside a facade, each lit with the given chance."""
    sx, sy = step
    for y in range(y0, y1 - size[1] + 1, sy):
        for x in range(x0, x1 - size[0] + 1, sx):
            colour = lit if rng.random() < chance else dark
            d.rectangle([x, y, x + size[0] - 1, y + size[1] - 1], fill=colour)


def trunk_and_crown(d, cx, base, trunk_h, crown_r, leaf, trunk, rng, snow=False):
    """A round-crowned tree standing on (cx, base)."""
    d.rectangle([cx - 2, base - trunk_h, cx + 2, base], fill=trunk, outline=INK)
    cy = base - trunk_h - crown_r + 4
    for k in range(5):
        dx = rng.randint(-crown_r // 3, crown_r // 3)
        dy = rng.randint(-crown_r // 3, crown_r // 4)
        r = crown_r - rng.randint(0, crown_r // 3)
        d.ellipse([cx + dx - r, cy + dy - r, cx + dx + r, cy + dy + r], fill=leaf, outline=INK)
    d.ellipse([cx - crown_r // 2, cy - crown_r // 2 - 2, cx, cy - 2], fill=shade(leaf, 1.3))
    if snow:
        d.ellipse([cx - crown_r + 3, cy - crown_r + 1, cx + crown_r - 3, cy - crown_r // 3], fill=WHITE)


def conifer(d, cx, base, h, w, leaf, trunk, snow=False):
    """A fir tree of three stacked triangles on (cx, base)."""
    d.rectangle([cx - 2, base - h // 6, cx + 2, base], fill=trunk, outline=INK)
    tiers = 3
    for t in range(tiers):
        top = base - h + t * h // 4
        bottom = base - h // 6 - (tiers - 1 - t) * h // 6
        half = w // 2 - (tiers - 1 - t) * w // 8
        d.polygon([(cx, top), (cx - half, bottom), (cx + half, bottom)], fill=leaf, outline=INK)
        d.line([(cx, top + 1), (cx - half + 2, bottom - 1)], fill=shade(leaf, 1.3))
        if snow:
            d.polygon([(cx, top), (cx - half // 2, top + (bottom - top) // 2), (cx + half // 2, top + (bottom - top) // 2)],
                      fill=WHITE)


def frames(count, w, h, painter):
    """count frames of w x h, each drawn by painter(draw, image, frame number)."""
    out = []
    for f in range(count):
        image = canvas(w, h)
        painter(draw(image), image, f)
        out.append(image)
    return out


def strip(frames):
    """The frames side by side, as the manifest's strip image."""
    w, h = frames[0].size
    out = canvas(w * len(frames), h)
    for i, f in enumerate(frames):
        out.paste(f, (i * w, 0))
    return out
