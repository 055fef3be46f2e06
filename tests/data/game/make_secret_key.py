#!/usr/bin/python3
"""The score service's built-in key, rebuilt from the stored pair in
game/persist/secret_pair.inc with Python's base64 and a repeating-pad XOR; writes it,
one line, to tests/data/game/secret_key.txt."""
import base64
import pathlib
import re

root = pathlib.Path(__file__).resolve().parents[3]
source = (root / "game/persist/secret_pair.inc").read_text()
stored = re.search(r'kSecretStored\s*=\s*"([^"]*)"', source).group(1)
pad = re.search(r'kSecretPad\s*=\s*"([^"]*)"', source).group(1)
raw = base64.b64decode(stored, validate=True)
key = "".join(chr(b ^ ord(pad[i % len(pad)])) for i, b in enumerate(raw))
assert all(32 <= ord(c) < 127 for c in key), "the key must be printable ASCII"
(root / "tests/data/game/secret_key.txt").write_text(key + "\n")
