#!/usr/bin/python3
"""Writes the game's compiled-code table from its manifest:

    code_table.py GAMEDATA MANIFEST.json OUT.inc

one GAME_SCRIPT(name) or GAME_EVENT(name) line per function, in code-id order, as
`gamedata codes` lists them. The file is rewritten only when it changes.
"""
import subprocess
import sys


def main(gamedata, manifest, out):
    names = subprocess.run([gamedata, "codes", manifest], check=True, capture_output=True, text=True).stdout.split()
    lines = ["// Generated from the game's manifest by code_table.py: the compiled functions by code id."]
    for name in names:
        if name.startswith(("tws_Script_", "tws_GlobalScript_")):
            lines.append(f"GAME_SCRIPT({name})")
        elif name.startswith("tws_Object_"):
            lines.append(f"GAME_EVENT({name})")
        else:
            sys.exit(f"code_table: {name} is neither a script nor an event handler")
    text = "\n".join(lines) + "\n"
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
