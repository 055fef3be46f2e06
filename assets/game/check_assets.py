#!/usr/bin/python3
"""Checks the generated sprites and sounds against what the game's drawing and sound
code needs of them:

    check_assets.py OUT

OUT is a folder written by make_assets.py. The checks: every index exists; the frame
counts, sizes and origins that the draw formulas fix; background layers tile and are
clear above their silhouette; lights overlays hold only lamps; the node is tintable
white; loops are seamless; the music tracks (Ogg Vorbis, decoded here by oggdec) last a
minute or more, never clip and are within 3 dB of one another's loudness; and a second run of the generators gives the same bytes.
"""
import filecmp
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

VEHICLE_PAIRS = {19: 18, 28: 27, 30: 29, 32: 31, 40: 39, 62: 61}

# index: (least frames, exact frames or None)
FRAMES = {
    21: (4, None), 25: (3, None), 46: (6, 6), 48: (3, 3), 49: (62, 62), 52: (2, None), 53: (2, 2),
    55: (3, 3), 58: (8, None), 59: (4, None), 60: (3, None), 71: (2, None), 77: (2, None),
    78: (2, None), 79: (1, None), 80: (2, None), 82: (25, 25), 123: (5, 5), 125: (4, 4),
    127: (2, None), 128: (6, 6), 131: (4, 4), 135: (5, None), 136: (1, None), 137: (3, None),
    138: (9, 9), 142: (4, None),
}
for body, lights in VEHICLE_PAIRS.items():
    FRAMES[body] = FRAMES[lights] = (14, 14)

BACKGROUNDS = list(range(0, 18)) + list(range(87, 122))
LOOPS = [26, 35, 36] + [i for i in range(20) if i != 1]
MUSIC = range(20)
JINGLE = 1

failures = []
passed = 0


def check(ok, what):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(what)


def load(out):
    with open(os.path.join(out, "assets.json")) as f:
        manifest = json.load(f)
    sprites = {}
    for index, entry in enumerate(manifest["sprites"]):
        image = np.array(Image.open(os.path.join(out, entry["strip"]["image"])).convert("RGBA"))
        n = entry["strip"]["frames"]
        w = image.shape[1] // n
        frames = [image[:, k * w:(k + 1) * w] for k in range(n)]
        sprites[index] = dict(entry, frames=frames, w=w, h=image.shape[0], strip_width=image.shape[1])
    return manifest, sprites


def first_opaque_row(column):
    rows = np.nonzero(column > 0)[0]
    return rows[0] if len(rows) else len(column)


def check_sprites(sprites):
    check(sorted(sprites) == list(range(143)), "sprites 0 to 142 all exist")
    for index, s in sprites.items():
        check(s["strip_width"] == s["w"] * len(s["frames"]), f"sprite {index}: strip is frames x width")
    for index, (least, exact) in FRAMES.items():
        n = len(sprites[index]["frames"])
        check(n >= least and (exact is None or n == exact), f"sprite {index}: {n} frames, want {exact or least}")

    font = sprites[49]
    check(font["w"] == 6 and font["h"] <= 10, "sprite 49: glyphs 6 px wide, at most 10 tall")
    check(not font["frames"][0][..., 3].any(), "sprite 49: glyph 0 is blank")
    check(all(f[..., 3].any() for f in font["frames"][1:]), "sprite 49: every other glyph has ink")
    ink = np.concatenate([f[f[..., 3] > 0][:, :3] for f in font["frames"][1:]])
    check((ink == 255).all(), "sprite 49: glyphs are white")

    lights = sprites[128]
    check(lights["w"] == 148 and lights["origin"][0] == 0, "sprite 128: 148 wide, origin at the left edge")
    beam = sprites[126]
    check(beam["h"] == 120 and beam["origin"] == [beam["w"] // 2, 0], "sprite 126: 120 tall, origin top centre")
    crt = sprites[139]
    check((crt["w"], crt["h"]) == (320, 224) and crt["origin"] == [0, 0], "sprite 139: 320 x 224 at (0, 0)")
    alpha = crt["frames"][0][..., 3]
    check((alpha < 128).mean() > 0.6, "sprite 139: mostly transparent")
    icon = sprites[66]
    check((icon["w"], icon["h"]) == (16, 16) and icon["origin"] == [0, 0], "sprite 66: 16 x 16 at (0, 0)")
    pointer = sprites[68]
    check(pointer["h"] <= 12 and pointer["origin"] == [pointer["w"] // 2, pointer["h"] - 1],
          "sprite 68: at most 12 tall, origin bottom centre")
    node = sprites[42]
    opaque = node["frames"][0][node["frames"][0][..., 3] > 0]
    check(node["w"] <= 8 and len(opaque) > 0 and (opaque[:, :3] == 255).all(), "sprite 42: small and white")
    check(node["origin"] == [node["w"] // 2, node["h"] // 2], "sprite 42: origin at the centre")
    check(240 <= sprites[33]["w"] <= 250, "sprite 33: about 245 wide")
    check(260 <= sprites[53]["w"] <= 270, "sprite 53: about 265 wide")
    check(sprites[138]["h"] <= 34, "sprite 138: trophies at most 34 tall")

    for body, lamp in VEHICLE_PAIRS.items():
        b, l = sprites[body], sprites[lamp]
        check((b["w"], b["h"], b["origin"]) == (l["w"], l["h"], l["origin"]),
              f"sprites {body}/{lamp}: body and lights share size and origin")
        check(b["origin"] == [b["w"] // 2, b["h"] - 1], f"sprite {body}: origin at the bottom centre")
        lit = np.mean([(f[..., 3] > 0).mean() for f in l["frames"]])
        check(0 < lit < 0.1, f"sprite {lamp}: lamps only")
    check(sprites[19]["w"] < sprites[28]["w"], "sprite 19: the motorcycle is narrower than the cars")
    # Frame pose x 2 + phase: the seven steering poses must show, each further from
    # the straight one the harder it turns, on both sides.
    for body in VEHICLE_PAIRS:
        poses = [sprites[body]["frames"][2 * k] for k in range(7)]
        apart = [int((np.abs(p.astype(int) - poses[3].astype(int)).sum(axis=2) > 0).sum()) for p in poses]
        check(apart[0] > apart[1] > apart[2] > 0 and apart[6] > apart[5] > apart[4] > 0,
              f"sprite {body}: the poses turn further from the straight one ({apart})")
        # Full lock must read on screen: a sixth or so of the car changes, not a wheel.
        opaque = int((poses[3][..., 3] > 0).sum())
        check(min(apart[0], apart[6]) >= 0.15 * opaque, f"sprite {body}: full lock differs visibly from straight")
    patrol = sprites[32]
    roof = patrol["frames"][6][9]
    cx = patrol["origin"][0]
    check((roof[cx - 22:cx + 23, 3] > 0).all(), "sprite 32: roof 9 px below the top across -22..+22")

    for index in BACKGROUNDS:
        s = sprites[index]
        frame = s["frames"][0][..., 3]
        check(s["origin"] == [0, 0], f"sprite {index}: origin (0, 0)")
        check(not frame[0].any(), f"sprite {index}: clear above the silhouette")
        # Tiling puts the last column beside the first: the outline may step there no
        # more than it steps anywhere inside.
        tops = np.array([first_opaque_row(frame[:, x]) for x in range(frame.shape[1])], dtype=int)
        seam = abs(tops[0] - tops[-1])
        check(seam <= np.abs(np.diff(tops)).max(), f"sprite {index}: the edges meet (step {seam} at the seam)")


def read_wav(path):
    with wave.open(path) as f:
        assert f.getsampwidth() == 2
        samples = np.frombuffer(f.readframes(f.getnframes()), dtype="<i2").astype(float)
        return samples, f.getnchannels(), f.getframerate()


def read_ogg(path):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "decoded.wav")
        subprocess.run(["oggdec", "--quiet", "--bits=16", "--output", wav, path], check=True)
        return read_wav(wav)


def check_sounds(manifest, out):
    check(len(manifest["sounds"]) == 38, "sounds 0 to 37 all exist")
    loudness = {}
    for index, entry in enumerate(manifest["sounds"]):
        path = os.path.join(out, entry["file"])
        if index in MUSIC:
            check(path.endswith(".ogg"), f"sound {index}: music is Ogg Vorbis")
            samples, channels, rate = read_ogg(path)
            check(channels == 1 and len(samples) > 0, f"sound {index}: mono")
            seconds = len(samples) / rate
            if index != JINGLE:
                check(60 <= seconds <= 120, f"sound {index}: 60 to 120 s long ({seconds:.1f} s)")
                loudness[index] = 20 * np.log10(np.sqrt(np.mean((samples / 32768) ** 2)))
            peak = np.abs(samples).max()
            check(peak < 32000, f"sound {index}: no clipping (peak {peak:.0f})")
        else:
            samples, channels, rate = read_wav(path)
            check(channels == 1 and rate == 44100 and len(samples) > 0, f"sound {index}: mono 44.1 kHz")
        if index >= 20:
            peak = np.abs(samples).max() / 32767
            check(0.65 <= peak <= 0.75, f"sound {index}: normalised (peak {peak:.2f})")
        if index in LOOPS:
            steps = np.abs(np.diff(samples))
            seam = abs(samples[0] - samples[-1])
            check(seam <= steps.max(), f"sound {index}: the loop point is no larger a step than any inside")
    spread = max(loudness.values()) - min(loudness.values())
    check(spread <= 3, f"music: loudness within 3 dB across tracks ({spread:.2f} dB)")


def check_deterministic(out):
    with tempfile.TemporaryDirectory() as again:
        subprocess.run([sys.executable, os.path.join(HERE, "make_assets.py"), again], check=True)
        for root, _, files in os.walk(again):
            for name in files:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, again)
                check(filecmp.cmp(os.path.join(out, rel), path, shallow=False), f"{rel}: same bytes on a second run")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_assets.py OUT")
    out = sys.argv[1]
    manifest, sprites = load(out)
    check_sprites(sprites)
    check_sounds(manifest, out)
    check_deterministic(out)
    for what in failures:
        print(f"FAILED: {what}")
    print(f"{passed} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
