"""Interface sprites and screen effects: the sprite font, the route-map node, the rival
pointer, starting lights, road signs, trophies, the logo and link icon, the screen-filter
tiles and the CRT overlay, and the particle-like effects (smoke, sparks, fireworks,
warp glow, searchlight, speed streaks).
"""
import math

import numpy as np
from PIL import Image, ImageDraw

from common import INK, WHITE, add_sprite, canvas, draw, frames, rgb, shade, shaded_box
from pixel_font import FONT_ORDER, HEIGHT, draw_text, text_width

AMBER = rgb("ffb020")
RED = rgb("e02a2a")
GREEN = rgb("2ad84a")


# ---------------------------------------------------------------- text and markers

def font_frames():
    """62 glyphs in a 6-pixel pitch, 8 pixels tall, white: the draw colour tints them."""
    out = []
    for ch in FONT_ORDER:
        image = canvas(6, HEIGHT + 1)
        draw_text(image, 0, 0, ch, WHITE)
        out.append(image)
    return out


def node(d, image, f):
    d.ellipse([0, 0, 4, 4], fill=WHITE)


def pointer(d, image, f):
    w, h = image.size
    d.polygon([(0, 0), (w - 1, 0), (w // 2, h - 1)], fill=rgb("ffe030"), outline=INK)


def starting_lights(d, image, f):
    """Three phases of two blink frames: 0/1 first phase, 2/3 last second, 4/5 start."""
    w, h = image.size
    shaded_box(d, 0, 0, w - 1, h - 1, rgb("202028"))
    phase, blink = f // 2, f % 2
    for k in range(5):
        cx = 16 + k * 29
        lit = (phase == 0 and k < 2) or (phase == 1 and k < 4) or phase == 2
        colour = GREEN if phase == 2 else RED
        if lit and blink == 1 and phase < 2:
            colour = shade(colour, 1.4)
        d.ellipse([cx - 10, 4, cx + 10, 24], fill=colour if lit else rgb("402020"), outline=INK)
        if lit:
            d.ellipse([cx - 6, 7, cx - 1, 12], fill=shade(colour, 1.6))


SIGNS = [
    # German: motorway, town entry, speed limit, exit.
    ("A", rgb("2050c0"), WHITE, "rect"), ("STADT", rgb("f0d020"), INK, "rect"),
    ("120", WHITE, INK, "round"), ("EXIT", rgb("2050c0"), WHITE, "rect"),
    # USA: interstate shield, exit, speed limit.
    ("95", rgb("2040a0"), WHITE, "shield"), ("EXIT", rgb("207040"), WHITE, "rect"),
    ("65", WHITE, INK, "rect"),
    # Nordic: green route, elk warning, blue motorway, town names.
    ("E20", rgb("208050"), WHITE, "rect"), ("ELK", rgb("f0d020"), INK, "triangle"),
    ("E6", rgb("208050"), WHITE, "rect"), ("E4", rgb("2050c0"), WHITE, "rect"),
    ("E45", rgb("208050"), WHITE, "rect"), ("SKANE", rgb("2050c0"), WHITE, "rect"),
    ("E39", rgb("208050"), WHITE, "rect"), ("FJORD", rgb("2050c0"), WHITE, "rect"),
    ("E75", rgb("208050"), WHITE, "rect"), ("SUOMI", rgb("2050c0"), WHITE, "rect"),
    ("DK", rgb("2050c0"), WHITE, "round"), ("ISL", rgb("2050c0"), WHITE, "rect"),
    # Europe: toll, motorway, mountain pass, principality, A-road.
    ("PEAGE", rgb("2050c0"), WHITE, "rect"), ("A1", rgb("208050"), WHITE, "rect"),
    ("E19", rgb("208050"), WHITE, "rect"), ("PASS", rgb("8a5a2a"), WHITE, "rect"),
    ("MC", rgb("c02030"), WHITE, "round"), ("AP7", rgb("2050c0"), WHITE, "rect"),
]


def sign(d, image, f):
    w, h = image.size
    text, face, ink, shape = SIGNS[f]
    d.rectangle([w // 2 - 2, h // 2, w // 2 + 2, h - 1], fill=rgb("8a96a4"), outline=INK)
    top, bottom = 2, h // 2 + 6
    if shape == "round":
        d.ellipse([w // 2 - 26, top, w // 2 + 26, top + 52], fill=face, outline=RED if face == WHITE else INK, width=4)
    elif shape == "triangle":
        d.polygon([(w // 2, top), (w - 4, bottom), (3, bottom)], fill=face, outline=RED)
    elif shape == "shield":
        d.polygon([(8, top), (w - 9, top), (w - 9, bottom - 14), (w // 2, bottom), (8, bottom - 14)],
                  fill=face, outline=WHITE)
        d.rectangle([10, top + 2, w - 11, top + 10], fill=RED)
    else:
        d.rectangle([3, top, w - 4, bottom], fill=face, outline=INK)
        d.rectangle([5, top + 2, w - 6, bottom - 2], outline=ink)
    scale = 2 if text_width(text, 2) <= w - 12 else 1
    draw_text(image, (w - text_width(text, scale)) // 2, (top + bottom) // 2 - 7 * scale // 2, text, ink, scale)


def trophy(d, image, f):
    """Award trophies in table order; frame 8 is the locked, grey one."""
    w, h = image.size
    colours = [rgb("d84030"), rgb("30a0d0"), rgb("f0c020"), rgb("40b060"), rgb("e0e0e0"),
               rgb("b070e0"), rgb("60c0c0"), rgb("ffd84a"), rgb("6a6a70")]
    c = colours[f]
    d.rectangle([w // 2 - 9, h - 5, w // 2 + 9, h - 1], fill=rgb("5a3a22"), outline=INK)
    d.rectangle([w // 2 - 2, h - 12, w // 2 + 2, h - 5], fill=c, outline=INK)
    d.pieslice([w // 2 - 11, 0, w // 2 + 11, 22], 0, 180, fill=c, outline=INK)
    d.rectangle([w // 2 - 11, 2, w // 2 + 11, 11], fill=c, outline=INK)
    d.arc([1, 3, 9, 13], 90, 270, fill=c, width=2)
    d.arc([w - 10, 3, w - 2, 13], 270, 90, fill=c, width=2)
    if f < 8:
        d.line([w // 2 - 7, 5, w // 2 - 5, 14], fill=shade(c, 1.5), width=2)
    else:
        draw_text(image, w // 2 - 2, 5, "?", rgb("a0a0a8"))


def logo(image):
    """The name over a sunset disc in 16-bit colour bands."""
    w, h = image.size
    bands = canvas(w, h)
    d = draw(bands)
    colours = [rgb("ffd040"), rgb("ffa030"), rgb("ff7040"), rgb("e04060"), rgb("a03080")]
    for k in range(10):
        y0 = 6 + k * 8
        d.rectangle([w // 2 - 70, y0, w // 2 + 70, y0 + 5], fill=colours[k // 2])
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).ellipse([w // 2 - 70, 6, w // 2 + 70, 146], fill=255)
    image.paste(bands, (0, 0), mask)
    draw_text(image, (w - text_width("FLINTOP", 4)) // 2, 24, "FLINTOP", rgb("40e0ff"), 4, INK)
    draw_text(image, (w - text_width("VEXRA", 6)) // 2, 62, "VEXRA", WHITE, 6, rgb("c02060"))


def link_icon(d, image, f):
    d.rounded_rectangle([0, 0, 15, 15], 3, fill=rgb("3060c0"), outline=INK)
    d.ellipse([4, 3, 11, 10], outline=WHITE, width=2)
    d.line([5, 12, 10, 12], fill=WHITE)


# ---------------------------------------------------------------- screen filters

def lcd_tile(d, image, f):
    d.rectangle([0, 0, 2, 2], fill=rgb("0a2010", 200))
    d.line([3, 0, 3, 3], fill=rgb("000000", 255))
    d.line([0, 3, 3, 3], fill=rgb("000000", 255))


def scanline_tile(d, image, f):
    d.line([0, 1, 3, 1], fill=rgb("000000", 255))


def crt_overlay():
    """Curved corners, a faint shadow mask and a vignette: mostly transparent."""
    w, h = 320, 224
    y, x = np.mgrid[0:h, 0:w]
    nx, ny = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
    r = np.sqrt(nx ** 2 * 0.8 + ny ** 2 * 0.8)
    alpha = np.clip((r - 0.75) * 255, 0, 200)
    # The tube's rounded corners are black.
    corner = (np.abs(nx) ** 8 + np.abs(ny) ** 8) > 0.98
    alpha[corner] = 255
    mask = (x % 3 == 2) & (alpha < 40)
    alpha[mask] = np.maximum(alpha[mask], 28)
    pixels = np.zeros((h, w, 4), dtype=np.uint8)
    pixels[..., 3] = alpha.astype(np.uint8)
    return Image.fromarray(pixels, "RGBA")


# ---------------------------------------------------------------- effects

def firework(d, image, f):
    """A white burst growing over six frames; the game tints it."""
    w, h = image.size
    c = w // 2
    radius = 4 + f * 4
    for k in range(12):
        a = k * math.pi / 6
        for s in range(3):
            r = radius - s * 3
            if r <= 0:
                continue
            x, y = c + math.cos(a) * r, c + math.sin(a) * r + f * 0.5
            grey = 255 - s * 50 - f * 12
            d.point([x, y], fill=(grey, grey, grey, 255))
    if f < 2:
        d.ellipse([c - 2, c - 2, c + 2, c + 2], fill=WHITE)


def warp_glow(d, image, f):
    w, h = image.size
    c = w // 2
    for k in range(5, 0, -1):
        r = (f + 1) * 3 + k * 3
        alpha = int(60 + 35 * (5 - k))
        d.ellipse([c - r, c - r, c + r, c + r], fill=(120 + 25 * k, 200, 255, alpha))
    d.ellipse([c - 3, c - 3, c + 3, c + 3], fill=WHITE)


def smoke(d, image, f):
    w, h = image.size
    c = w // 2
    r = 3 + f * 2
    grey = 200 - f * 15
    alpha = 220 - f * 40
    d.ellipse([c - r, c - r, c + r, c + r], fill=(grey, grey, grey, alpha))
    d.ellipse([c - r // 2 - 2, c - r // 2 - 2, c, c], fill=(grey + 30, grey + 30, grey + 30, alpha))


def spark(d, image, f):
    c = 4
    arms = [(4, 0), (3, 3), (0, 4), (3, -3)][f]
    d.line([c - arms[0], c - arms[1], c + arms[0], c + arms[1]], fill=rgb("fff080"))
    d.point([c, c], fill=WHITE)


def searchlight():
    """120 px tall, white, fading from the top (its origin) down."""
    w, h = 40, 120
    y, x = np.mgrid[0:h, 0:w]
    half = 2 + (w / 2 - 2) * y / (h - 1)
    inside = np.abs(x - (w - 1) / 2) <= half
    alpha = np.where(inside, 200 * (1 - 0.6 * y / (h - 1)), 0)
    pixels = np.zeros((h, w, 4), dtype=np.uint8)
    pixels[..., :3] = 255
    pixels[..., 3] = alpha.astype(np.uint8)
    return Image.fromarray(pixels, "RGBA")


def streak(d, image, f):
    w, h = image.size
    top = f * 4
    d.line([w // 2, top, w // 2, h - 1 - (3 - f) * 4], fill=(255, 255, 255, 200))


def build():
    add_sprite(49, "spr_font", font_frames(), (0, 0), "sprite font")
    add_sprite(42, "spr_route_node", frames(1, 5, 5, node), (2, 2), "route-map node")
    add_sprite(68, "spr_rival_pointer", frames(1, 11, 10, pointer), (5, 9), "rival pointer")
    add_sprite(128, "spr_starting_lights", frames(6, 148, 28, starting_lights), (0, 0), "starting lights")
    add_sprite(82, "spr_road_sign", frames(len(SIGNS), 64, 80, sign), (32, 79), "road-sign faces")
    add_sprite(138, "spr_trophy", frames(9, 24, 30, trophy), (12, 29), "award trophies")
    logo_image = canvas(360, 104)
    logo(logo_image)
    add_sprite(67, "spr_logo", [logo_image], (180, 0), "game logo")
    add_sprite(66, "spr_link_icon", frames(1, 16, 16, link_icon), (0, 0), "social-page link icon")
    add_sprite(64, "spr_lcd_tile", frames(1, 4, 4, lcd_tile), (0, 0), "LCD cell tile")
    add_sprite(85, "spr_scanline_tile", frames(1, 4, 2, scanline_tile), (0, 0), "scanline tile")
    add_sprite(139, "spr_crt_overlay", [crt_overlay()], (0, 0), "CRT overlay")
    add_sprite(46, "spr_firework", frames(6, 48, 48, firework), (24, 24), "firework burst")
    add_sprite(79, "spr_warp_glow", frames(8, 64, 64, warp_glow), (32, 32), "warp glow")
    add_sprite(123, "spr_smoke", frames(5, 24, 24, smoke), (12, 12), "smoke puff")
    add_sprite(125, "spr_spark", frames(4, 9, 9, spark), (4, 4), "spark")
    add_sprite(126, "spr_searchlight", [searchlight()], (20, 0), "searchlight beam")
    add_sprite(131, "spr_speed_streak", frames(4, 4, 40, streak), (2, 20), "speed streak")
    add_sprite(74, "spr_unused_74", [canvas(1, 1)], (0, 0), "placeholder: no code names it")
