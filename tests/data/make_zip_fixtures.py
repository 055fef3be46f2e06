#!/usr/bin/python3
"""Writes the zip fixtures in zip/ with Python's zipfile, and zip_cases.inc listing
what each should expand to: {archive, entry count, {path, text, mode}...}. A mode of 0
means the file keeps the file system's default; a text of nullptr means the entry must
not be written. Run with Debian's /usr/bin/python3 from this folder.
"""
import struct
import zipfile


def entry(z, name, data, mode=None, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    info.compress_type = compress
    if mode is not None:
        info.external_attr = (0o100000 | mode) << 16
        info.create_system = 3
    z.writestr(info, data)


cases = []

with zipfile.ZipFile("zip/plain.zip", "w") as z:
    entry(z, "readme.txt", b"hello from zipfile\n")
    entry(z, "stored.bin", bytes(range(256)) * 4, compress=zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo("folder/"), b"")
    entry(z, "folder/run.sh", b"#!/bin/sh\necho hi\n", mode=0o755)
    entry(z, "folder/a..b", b"two dots, no step up\n")
    entry(z, "Case.txt", b"upper\n")
    entry(z, "case.txt", b"lower\n")
cases.append(("plain.zip", 7, [
    ("readme.txt", b"hello from zipfile\n", 0),
    ("stored.bin", bytes(range(256)) * 4, 0),
    ("folder/run.sh", b"#!/bin/sh\necho hi\n", 0o755),
    ("folder/a..b", b"two dots, no step up\n", 0),
    ("Case.txt", b"upper\n", 0),
    ("case.txt", b"lower\n", 0),
]))

with zipfile.ZipFile("zip/traversal.zip", "w") as z:
    entry(z, "../evil.txt", b"outside\n")
    entry(z, "a/../../evil2.txt", b"outside\n")
    entry(z, "a\\..\\..\\evil3.txt", b"outside\n")
    entry(z, "b/..", b"names the folder itself\n")
    entry(z, "kept.txt", b"inside\n")
cases.append(("traversal.zip", 5, [
    ("kept.txt", b"inside\n", 0),
    ("../evil.txt", None, 0),
    ("../evil2.txt", None, 0),
    ("../evil3.txt", None, 0),
]))

# A stored entry whose bytes no longer match their CRC.
with zipfile.ZipFile("zip/bad_crc.zip", "w") as z:
    entry(z, "good.txt", b"fine\n")
    entry(z, "damaged.txt", b"these bytes will change\n", compress=zipfile.ZIP_STORED)
data = bytearray(open("zip/bad_crc.zip", "rb").read())
at = data.index(b"these bytes")
data[at] ^= 0x20
open("zip/bad_crc.zip", "wb").write(bytes(data))
cases.append(("bad_crc.zip", 2, [("good.txt", b"fine\n", 0), ("damaged.txt", None, 0)]))

# An entry that claims four gigabytes less sixteen bytes once expanded.
with zipfile.ZipFile("zip/size_bomb.zip", "w") as z:
    entry(z, "small.txt", b"small\n")
    entry(z, "bomb.bin", b"\0" * 1000)
data = bytearray(open("zip/size_bomb.zip", "rb").read())
name = b"bomb.bin"
for sig, size_at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    at = 0
    while True:
        at = data.find(sig, at)
        if at < 0:
            break
        name_len = struct.unpack_from("<H", data, at + (26 if sig == b"PK\x03\x04" else 28))[0]
        start = at + (30 if sig == b"PK\x03\x04" else 46)
        if bytes(data[start:start + name_len]) == name:
            struct.pack_into("<I", data, at + size_at, 0xFFFFFFF0)
        at += 4
open("zip/size_bomb.zip", "wb").write(bytes(data))
cases.append(("size_bomb.zip", 2, [("small.txt", b"small\n", 0), ("bomb.bin", None, 0)]))


def c_string(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


out = ["// Made by make_zip_fixtures.py with Python's zipfile: {archive, entries, {{path, bytes, size, mode}...}}."]
for archive, count, files in cases:
    rows = ", ".join("{\"%s\", %s, %d, 0%o}" % (path, "nullptr" if text is None else c_string(text),
                                               0 if text is None else len(text), mode)
                     for path, text, mode in files)
    out.append("{\"%s\", %d, {%s}}," % (archive, count, rows))
open("zip_cases.inc", "w").write("\n".join(out) + "\n")
