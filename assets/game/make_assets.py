#!/usr/bin/python3
"""Generates the game's sprites and sounds into a folder:

    make_assets.py OUT

writes OUT/sprites/<index>_<name>.png (each sprite's frames as one strip), OUT/sounds/
<index>_<name>.wav (44.1 kHz, 16-bit; the effects) or .ogg (Ogg Vorbis made by oggenc;
the music), OUT/assets.json (the manifest's "sprites" and
"sounds" lists, in index order, with paths relative to OUT) and OUT/contact_sheet.png
(every sprite and frame labelled by index). The output is the same, byte for byte, on
every run.
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import wave

import numpy as np
from PIL import Image, ImageDraw

# The generators run from the source tree, which they must leave as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import backgrounds  # noqa: E402
import interface  # noqa: E402
import music  # noqa: E402
import roadside  # noqa: E402
import sounds  # noqa: E402
import vehicles  # noqa: E402
from common import RATE, SOUNDS, SPRITES, canvas, rgb, strip  # noqa: E402
from pixel_font import draw_text  # noqa: E402

SPRITE_COUNT = 143   # indices 0..142
SOUND_COUNT = 38     # indices 0..37


def build_all():
    for module in (backgrounds, roadside, vehicles, interface, sounds, music):
        module.build()
    missing = [i for i in range(SPRITE_COUNT) if i not in SPRITES]
    if missing:
        raise SystemExit(f"make_assets: no sprite for indices {missing}")
    missing = [i for i in range(SOUND_COUNT) if i not in SOUNDS]
    if missing:
        raise SystemExit(f"make_assets: no sound for indices {missing}")


def save_png(image, path):
    # No metadata chunks: the bytes depend on the pixels alone.
    image.save(path, "PNG", optimize=False, compress_level=9)


def save_wav(samples, path):
    pcm = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())


def save_ogg(samples, rate, serial, path):
    """Ogg Vorbis through oggenc; the fixed serial number keeps the bytes the same on every run."""
    pcm = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
    subprocess.run(["oggenc", "--quiet", "--raw", "--raw-bits=16", "--raw-chan=1", f"--raw-rate={rate}",
                    "--quality=3", f"--serial={serial}", "--output", path, "-"], input=pcm.tobytes(), check=True)


def contact_sheet(path):
    """Every sprite's frames in a row, labelled with its index and name."""
    rows = []
    for index in range(SPRITE_COUNT):
        sprite = SPRITES[index]
        w, h = sprite.size
        # Big sprites are shown at half size, so the sheet stays readable.
        shrink = 2 if w * len(sprite.frames) > 1200 or h > 160 else 1
        frames = [f.resize((max(1, w // shrink), max(1, h // shrink)), Image.NEAREST) for f in sprite.frames]
        fw, fh = frames[0].size
        row = canvas(max(60 + len(frames) * (fw + 4), 300), fh + 22)
        d = ImageDraw.Draw(row)
        draw_text(row, 2, 2, f"{index} {sprite.name[4:]} {len(frames)}F {w}X{h}".replace("_", " "), rgb("ffffff"))
        for k, frame in enumerate(frames):
            x = 4 + k * (fw + 4)
            d.rectangle([x - 1, 13, x + fw, 14 + fh], outline=rgb("505060"))
            row.paste(frame, (x, 14), frame)
        rows.append(row)
    width = min(2000, max(r.size[0] for r in rows))
    height = sum(r.size[1] for r in rows)
    sheet = Image.new("RGBA", (width, height), rgb("2a2a36"))
    y = 0
    for row in rows:
        sheet.paste(row, (0, y), row)
        y += row.size[1]
    save_png(sheet.convert("RGB"), path)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_assets.py OUT")
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "sprites"), exist_ok=True)
    os.makedirs(os.path.join(out, "sounds"), exist_ok=True)
    build_all()

    manifest = {"sprites": [], "sounds": []}
    for index in range(SPRITE_COUNT):
        sprite = SPRITES[index]
        rel = f"sprites/{index:03d}_{sprite.name}.png"
        save_png(strip(sprite.frames), os.path.join(out, rel))
        manifest["sprites"].append({"name": sprite.name, "strip": {"image": rel, "frames": len(sprite.frames)},
                                    "origin": list(sprite.origin)})
    # The encoder runs in processes of its own, so the tracks are encoded side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        jobs = []
        for index in range(SOUND_COUNT):
            sound = SOUNDS[index]
            rel = f"sounds/{index:02d}_{sound.name}.{'ogg' if sound.ogg else 'wav'}"
            if sound.ogg:
                jobs.append(pool.submit(save_ogg, sound.samples, sound.rate, index + 1, os.path.join(out, rel)))
            else:
                save_wav(sound.samples, os.path.join(out, rel))
            manifest["sounds"].append({"name": sound.name, "file": rel})
        for job in jobs:
            job.result()
    with open(os.path.join(out, "assets.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    # Loops, kept beside the manifest for whoever sets the sounds' loop flags.
    with open(os.path.join(out, "loops.json"), "w") as f:
        json.dump(sorted(i for i, s in SOUNDS.items() if s.loop), f)
        f.write("\n")
    contact_sheet(os.path.join(out, "contact_sheet.png"))


if __name__ == "__main__":
    main()
