#!/usr/bin/python3
"""Writes the game's whole manifest:

    make_manifest.py GAME.json ASSETS.json OUT.json

GAME.json (rooms, objects, scripts, shaders) with the "sprites" and "sounds" lists of
ASSETS.json (made by make_assets.py) put in. OUT.json goes beside ASSETS.json, whose
paths are relative to it; the paths of GAME.json are made absolute.
"""
import json
import os
import sys


def main(game_path, assets_path, out_path):
    with open(game_path, encoding="utf-8") as f:
        game = json.load(f)
    with open(assets_path, encoding="utf-8") as f:
        assets = json.load(f)
    if os.path.dirname(os.path.abspath(out_path)) != os.path.dirname(os.path.abspath(assets_path)):
        sys.exit("make_manifest: OUT.json must be written beside ASSETS.json")
    here = os.path.dirname(os.path.abspath(game_path))
    for shader in game.get("shaders", []):
        for key in ("vertex", "fragment"):
            shader[key] = os.path.join(here, shader[key])
    for key in ("sprites", "sounds"):
        if key in game:
            sys.exit(f"make_manifest: {game_path} must not list {key}: the generators make them")
        game[key] = assets[key]
    text = json.dumps(game, indent=1) + "\n"
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
