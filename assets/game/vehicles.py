"""Vehicles seen from behind: the six player vehicles with their lights overlays, traffic
cars and trucks, the chase helicopter and the small car effects drawn beside them.

A vehicle has 14 frames: frame = pose x 2 + phase, pose 0 full left, 3 straight, 6 full
right, phase 0/1 the road and wheel animation. A lights overlay has the body's size and
origin and holds only its tail and brake lamps. Origins are at the bottom centre, the
tyres' contact with the road.
"""
import math

from PIL import Image

from common import INK, WHITE, add_sprite, canvas, draw, frames, rgb, shade
from pixel_font import draw_text

CAR_W, CAR_H = 80, 56
BIKE_W = 50
TAIL = rgb("ff3020")
TYRE = rgb("202024")
GLASS = rgb("8ab8e0")


def car_frames(paint_body, paint_lights, width=CAR_W, height=CAR_H, roll=0):
    """roll: degrees the whole vehicle tilts per step of lean (a rider leans into the
    turn), about the tyres' contact point; the lights tilt with it."""
    bodies, lights = [], []
    for pose in range(7):
        for phase in range(2):
            lean = pose - 3
            body = canvas(width, height)
            lamp = canvas(width, height)
            paint_body(draw(body), body, lean, phase)
            paint_lights(draw(lamp), lamp, lean, phase)
            if roll and lean:
                centre = (width // 2, height - 1)
                body = body.rotate(-roll * lean, resample=Image.NEAREST, center=centre)
                lamp = lamp.rotate(-roll * lean, resample=Image.NEAREST, center=centre)
            bodies.append(body)
            lights.append(lamp)
    return bodies, lights


def tyres(d, w, h, lean, phase, inset=6, tw=12, th=12):
    for x in (inset - lean, w - inset - tw - lean):
        d.rectangle([x, h - th, x + tw, h - 1], fill=TYRE, outline=INK)
        for y in range(h - th + 2 + phase * 2, h - 1, 4):
            d.line([x + 2, y, x + tw - 2, y], fill=rgb("404048"))


def car_shape(colour, roof_colour=None, spoiler=False, low=False, stripes=None):
    """A coupe from behind: tyres, body, rear window and roof; the visible side panel
    grows towards the turn."""
    roof_colour = roof_colour or colour

    def body(d, image, lean, phase):
        w, h = image.size
        bounce = phase
        tyres(d, w, h, lean, phase)
        top = (22 if low else 18) + bounce
        # Side panel on the outer side of the turn, and the front wheel turned out on the
        # inner side: the more the lean, the more of both shows.
        if lean:
            side = shade(colour, 0.65)
            sx = w - 6 if lean < 0 else 5
            d.polygon([(sx, top + 4), (sx - lean * 4, top + 6), (sx - lean * 4, h - 8), (sx, h - 6)], fill=side, outline=INK)
            fx = w - 4 if lean > 0 else 3
            d.rectangle([min(fx, fx + lean), h - 20, max(fx, fx + lean), h - 13], fill=TYRE, outline=INK)
        d.rounded_rectangle([4, top, w - 5, h - 8 + bounce // 2], 6, fill=colour, outline=INK)
        d.line([6, top + 2, w - 7, top + 2], fill=shade(colour, 1.35))
        # Cabin and rear window, shifted toward the turn.
        cx = w // 2 + lean * 3
        d.polygon([(cx - 24, top + 1), (cx - 18, 9 + bounce), (cx + 18, 9 + bounce), (cx + 24, top + 1)],
                  fill=roof_colour, outline=INK)
        d.polygon([(cx - 20, top), (cx - 15, 12 + bounce), (cx + 15, 12 + bounce), (cx + 20, top)],
                  fill=GLASS, outline=INK)
        d.line([cx - 12, 14 + bounce, cx + 4, 14 + bounce], fill=WHITE)
        if stripes:
            d.rectangle([cx - 5, top, cx - 2, h - 9], fill=stripes)
            d.rectangle([cx + 2, top, cx + 5, h - 9], fill=stripes)
        # Bumper, plate and exhausts (at +-15.5 px, 8 px up).
        d.rectangle([6, h - 14 + bounce // 2, w - 7, h - 10 + bounce // 2], fill=shade(colour, 0.6), outline=INK)
        px = w // 2 + lean * 2
        d.rectangle([px - 8, h - 20, px + 8, h - 15], fill=WHITE, outline=INK)
        for ex in (w // 2 - 16, w // 2 + 14):
            d.rectangle([ex, h - 10, ex + 3, h - 8], fill=rgb("707078"), outline=INK)
        if spoiler:
            so = lean * 2
            d.rectangle([4 + max(0, so), top - 5, w - 5 + min(0, so), top - 2], fill=shade(colour, 0.8), outline=INK)
            d.line([10 + so, top - 2, 10 + so, top], fill=INK)
            d.line([w - 11 + so, top - 2, w - 11 + so, top], fill=INK)
        # Lamp housings, dark in the body; the lights overlay fills them.
        for lx in (8 + lean, w - 22 + lean):
            d.rectangle([lx, top + 6, lx + 13, top + 11], fill=rgb("501010"), outline=INK)

    def lights(d, image, lean, phase):
        w, h = image.size
        top = (22 if low else 18) + phase
        for lx in (8 + lean, w - 22 + lean):
            d.rectangle([lx + 1, top + 7, lx + 12, top + 10], fill=TAIL)
            d.point([lx + 3, top + 8], fill=rgb("ffd0c0"))
    return body, lights


def patrol():
    body, lights = car_shape(rgb("1c1c24"), WHITE)

    def patrol_body(d, image, lean, phase):
        body(d, image, lean, phase)
        w, h = image.size
        # The roof stands 9 px below the top, where the siren bar is drawn, x -22..+22.
        d.rectangle([w // 2 - 22, 9, w // 2 + 22, 12], fill=WHITE, outline=INK)
        draw_text(image, w // 2 - 17, 24 + phase, "POLICE", WHITE)
    return patrol_body, lights


def time_machine():
    body, lights = car_shape(rgb("b8c0c8"), rgb("9aa2aa"), low=True)

    def tm_body(d, image, lean, phase):
        body(d, image, lean, phase)
        w, h = image.size
        for x in range(10, w - 10, 6):
            d.line([x, h - 22, x + 3, h - 22], fill=rgb("404048"))
        d.rectangle([w // 2 - 18, 24 + phase, w // 2 + 18, 27 + phase], fill=rgb("3a3a40"), outline=INK)
        d.point([w // 2 - 20, 30], fill=rgb("60c0ff"))
        d.point([w // 2 + 20, 30], fill=rgb("60c0ff"))
    return tm_body, lights


def motorcycle():
    def body(d, image, lean, phase):
        w, h = image.size
        cx = w // 2 + lean * 2
        d.rectangle([w // 2 - 4, h - 16, w // 2 + 4, h - 1], fill=TYRE, outline=INK)
        for y in range(h - 14 + phase * 2, h - 1, 4):
            d.line([w // 2 - 2, y, w // 2 + 2, y], fill=rgb("404048"))
        d.polygon([(w // 2 - 10, h - 14), (w // 2 - 8, h - 26), (w // 2 + 8, h - 26), (w // 2 + 10, h - 14)],
                  fill=rgb("2060c0"), outline=INK)
        # Rider: jacket, arms to the bars, helmet, leaning into the turn.
        d.polygon([(cx - 11, h - 26), (cx - 8, 18 + phase), (cx + 8, 18 + phase), (cx + 11, h - 26)],
                  fill=rgb("c83030"), outline=INK)
        d.line([cx - 10, 26, w // 2 - 16, h - 28], fill=rgb("c83030"), width=3)
        d.line([cx + 10, 26, w // 2 + 16, h - 28], fill=rgb("c83030"), width=3)
        d.ellipse([cx - 8, 4 + phase, cx + 8, 20 + phase], fill=rgb("f0f0f0"), outline=INK)
        d.rectangle([cx - 6, 10 + phase, cx + 6, 13 + phase], fill=rgb("303040"))
        d.line([w // 2 - 18, h - 28, w // 2 + 18, h - 28], fill=rgb("808088"), width=2)
        d.rectangle([w // 2 - 5, h - 24, w // 2 + 5, h - 20], fill=rgb("501010"), outline=INK)

    def lights(d, image, lean, phase):
        w, h = image.size
        d.rectangle([w // 2 - 4, h - 23, w // 2 + 4, h - 21], fill=TAIL)
    return body, lights


VEHICLES = [
    # (body index, lights index, name, painter pair, width)
    (28, 27, "sports", car_shape(rgb("d82a2a"), spoiler=True), CAR_W),
    (30, 29, "green_bolt", car_shape(rgb("2ab84a"), stripes=rgb("f0f0f0")), CAR_W),
    (32, 31, "patrol", patrol(), CAR_W),
    (19, 18, "motorcycle", motorcycle(), BIKE_W),
    (40, 39, "time_machine", time_machine(), CAR_W),
    (62, 61, "v12", car_shape(rgb("f0b020"), spoiler=True, low=True), CAR_W),
]


def traffic_frames():
    colours = [rgb("3a6ad8"), rgb("e8e8e8"), rgb("d8c020"), rgb("8a3ab8"), rgb("3a9aa8"), rgb("c86a2a")]
    frames = []
    for k, colour in enumerate(colours):
        image = canvas(72, 50)
        body, _ = car_shape(colour, low=k % 2 == 1)
        body(draw(image), image, 0, 0)
        frames.append(image)
    return frames


def truck_frames():
    frames = []
    for k, colour in enumerate([rgb("e0e0e0"), rgb("c83a2a"), rgb("3a6a3a")]):
        image = canvas(90, 90)
        d = draw(image)
        w, h = image.size
        for x in (6, w - 22):
            d.rectangle([x, h - 14, x + 16, h - 1], fill=TYRE, outline=INK)
        d.rectangle([3, 4, w - 4, h - 12], fill=colour, outline=INK)
        for y in range(10, h - 16, 8):
            d.line([5, y, w - 6, y], fill=shade(colour, 0.85))
        d.rectangle([w // 2 - 1, 6, w // 2 + 1, h - 14], fill=shade(colour, 0.6))
        d.rectangle([6, h - 20, 18, h - 16], fill=TAIL, outline=INK)
        d.rectangle([w - 19, h - 20, w - 7, h - 16], fill=TAIL, outline=INK)
        d.rectangle([w // 2 - 10, h - 22, w // 2 + 10, h - 16], fill=rgb("f0d020"), outline=INK)
        frames.append(image)
    return frames


def helicopter_frames():
    frames = []
    for f in range(8):
        image = canvas(96, 48)
        d = draw(image)
        w, h = image.size
        d.ellipse([28, 14, 68, 42], fill=rgb("2a3a6a"), outline=INK)
        d.ellipse([34, 18, 50, 32], fill=GLASS, outline=INK)
        d.rectangle([64, 24, 94, 28], fill=rgb("2a3a6a"), outline=INK)
        d.line([26, h - 2, 70, h - 2], fill=INK, width=2)
        d.line([36, 40, 34, h - 2], fill=INK)
        d.line([60, 40, 62, h - 2], fill=INK)
        d.line([48, 8, 48, 14], fill=INK, width=2)
        # The rotor seen edge-on, its blades at eight angles.
        a = f * math.pi / 8
        half = abs(math.cos(a)) * 46 + 4
        d.line([48 - half, 8, 48 + half, 8], fill=rgb("303038"), width=2)
        d.line([92, 20 - (f % 2) * 4, 92, 30 + (f % 2) * 4], fill=rgb("303038"))
        frames.append(image)
    return frames


def turn_signal(d, image, f):
    d.ellipse([0, 0, 5, 5], fill=rgb("ffb020"), outline=rgb("a06010"))
    d.point([2, 2], fill=rgb("fff0c0"))


def gesture(d, image, f):
    w, h = image.size
    skin = rgb("f0c090")
    d.rectangle([w // 2 - 3, 10, w // 2 + 3, h - 1], fill=rgb("c83030"), outline=INK)
    d.rectangle([w // 2 - 4, 2 - f, w // 2 + 4, 11 - f], fill=skin, outline=INK)
    d.line([w // 2 + 1, 0 - f, w // 2 + 1, 3 - f], fill=skin, width=2)


def exhaust(d, image, f):
    w, h = image.size
    length = [12, 16, 19][f]
    d.polygon([(w // 2 - 4, 0), (w // 2 + 4, 0), (w // 2, length)], fill=rgb("ff8020"))
    d.polygon([(w // 2 - 2, 0), (w // 2 + 2, 0), (w // 2, length * 2 // 3)], fill=rgb("fff060"))
    d.line([w // 2 - 1, 0, w // 2 + 1, 0], fill=rgb("80c0ff"))


def build():
    for body_index, lights_index, name, (paint_body, paint_lights), width in VEHICLES:
        bodies, lights = car_frames(paint_body, paint_lights, width, roll=3 if width == BIKE_W else 0)
        origin = (width // 2, CAR_H - 1)
        add_sprite(body_index, f"spr_{name}", bodies, origin, f"{name} body")
        add_sprite(lights_index, f"spr_{name}_lights", lights, origin, f"{name} lights overlay")
    add_sprite(135, "spr_traffic_car", traffic_frames(), (36, 49), "traffic cars")
    add_sprite(136, "spr_traffic_truck", truck_frames(), (45, 89), "traffic trucks")
    add_sprite(58, "spr_helicopter", helicopter_frames(), (48, 47), "chase helicopter")
    add_sprite(22, "spr_turn_signal", frames(1, 6, 6, turn_signal), (3, 3), "turn-signal lamp")
    add_sprite(47, "spr_gesture", frames(2, 16, 24, gesture), (8, 23), "driver's gesture")
    add_sprite(48, "spr_exhaust_flame", frames(3, 12, 20, exhaust), (6, 0), "exhaust flame")
