#!/usr/bin/python3
"""Writes the game's whole manifest:

    make_manifest.py GAME.json ASSETS.json OUT.json

GAME.json (rooms, objects, scripts, shaders) with the "sprites" and "sounds" lists of
ASSETS.json (made by make_assets.py) put in, every file path made absolute so that
OUT.json may go anywhere (not among the generated assets, which a check compares run
with run).
"""
import json
import os
import sys


def absolute_paths(node, folder):
    """The entry with its file names ("image", "file", "frames") joined to folder."""
    if isinstance(node, dict):
        return {k: (os.path.join(folder, v) if k in ("image", "file") and isinstance(v, str)
                    else [os.path.join(folder, f) for f in v] if k == "frames" and isinstance(v, list)
                    else absolute_paths(v, folder)) for k, v in node.items()}
    return node


def main(game_path, assets_path, out_path):
    with open(game_path, encoding="utf-8") as f:
        game = json.load(f)
    with open(assets_path, encoding="utf-8") as f:
        assets = json.load(f)
    here = os.path.dirname(os.path.abspath(game_path))
    generated = os.path.dirname(os.path.abspath(assets_path))
    for shader in game.get("shaders", []):
        for key in ("vertex", "fragment"):
            shader[key] = os.path.join(here, shader[key])
    for key in ("sprites", "sounds"):
        if key in game:
            sys.exit(f"make_manifest: {game_path} must not list {key}: the generators make them")
        game[key] = [absolute_paths(entry, generated) for entry in assets[key]]
    text = json.dumps(game, indent=1) + "\n"
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
