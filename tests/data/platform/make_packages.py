#!/usr/bin/python3
"""Writes the development client's test packages into the folder named on the command
line, with Python's zipfile: a good package, one without the game file, one with an
entry that climbs out of the folder, one whose game file fails its CRC, and bytes that
are no archive."""
import sys
import zipfile
from pathlib import Path

GAME = b"GAME FILE BYTES " * 64

def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)

def main(folder):
    out = Path(folder)
    write(out / "good.zip", [("assets/", b""), ("assets/game.ios", GAME), ("assets/options.ini", b"[o]\r\n")])
    write(out / "no_game.zip", [("assets/readme.txt", b"nothing to run")])
    write(out / "traversal.zip", [("assets/game.ios", GAME), ("../escape.txt", b"outside")])
    # Stored, so the CRC is the only thing that can tell the bytes changed.
    with zipfile.ZipFile(out / "bad_crc.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr("assets/game.ios", GAME)
    data = bytearray((out / "bad_crc.zip").read_bytes())
    at = data.index(GAME)
    data[at] ^= 0xFF
    (out / "bad_crc.zip").write_bytes(bytes(data))
    (out / "not_a_zip.zip").write_bytes(b"PK\x03\x04 but nothing after")
    (out / "game.ios").write_bytes(GAME)

if __name__ == "__main__":
    main(sys.argv[1])
