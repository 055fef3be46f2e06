#!/usr/bin/python3
"""Writes the seeds of fuzz/effect_defs.cpp into fuzz/corpus/effect_defs/: images whose
first word is the offset of an effect definitions chunk body."""
import json
import os

from chunk_image import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(defs):
    img = Image()
    entries = [img.u32(img.text(name), img.text(text)) for name, text in defs]
    body = img.u32(0, len(entries), *entries)
    return img.body(body)


WOBBLE = {"name": "wobble", "type": "filter", "parameters": [
    {"name": "amount", "type": "float", "elements": 1, "default": 2.5},
    {"name": "tint", "type": "float", "elements": 4, "defaults": [1, 2]},
    {"name": "noise", "type": "sampler", "elements": 1, "default": "spr", "options": "repeat|filter"}]}
GLOW = {"name": "glow", "type": "effect", "scriptname": "glow_make",
        "parameters": [{"name": "on", "type": "bool", "elements": 1, "arraysize": 2, "defaults": [True, False]}]}

if __name__ == "__main__":
    out = os.path.join(HERE, "corpus", "effect_defs")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "two_effects": chunk([("wobble", json.dumps(WOBBLE)), ("glow", json.dumps(GLOW))]),
        "not_json": chunk([("bad", "{oops")]),
        "empty": chunk([]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
