#!/usr/bin/python3
# Writes the seed inputs of fuzz/extension_chunk.cpp into fuzz/corpus/extension_chunk/,
# laid out from the record tables by hand (independently of the game-data writer):
# word 0 is where the chunk body starts; every offset counts from byte 0.
import base64
import os
import struct
import sys


class Image:
    def __init__(self):
        self.data = bytearray(4)                  # word 0: the chunk offset, patched later

    def here(self):
        return len(self.data)

    def words(self, *values):
        at = self.here()
        for v in values:
            self.data += struct.pack("<I", v & 0xFFFFFFFF)
        return at

    def text(self, s):
        if s is None:
            return 0
        at = self.here()
        self.data += s.encode() + b"\0"
        while len(self.data) % 4:
            self.data += b"\0"
        return at

    def patch(self, at, value):
        self.data[at:at + 4] = struct.pack("<I", value & 0xFFFFFFFF)


def function(img, name, symbol, fid, kind, result, types):
    n, s = img.text(name), img.text(symbol)
    return img.words(n, fid, kind, result, s, len(types), *types)


def include(img, name, init, final, kind, functions):
    n, i, f = img.text(name), img.text(init), img.text(final)
    records = [function(img, *fn) for fn in functions]
    return img.words(n, f, i, kind, len(records), *records)


def package(img, folder, name, version, cls, includes, options):
    texts = [img.text(t) for t in (folder, name, version, cls)]
    files = [include(img, *inc) for inc in includes]
    file_list = img.words(len(files), *files)
    records = []
    for oname, value, kind in options:
        records.append(img.words(img.text(oname), img.text(base64.b64encode(value.encode()).decode()), kind))
    option_list = img.words(len(records), *records)
    return img.words(*texts, file_list, option_list)


def chunk(packages):
    img = Image()
    records = [package(img, *p) if p is not None else 0 for p in packages]
    body = img.words(len(records), *records)
    img.patch(0, body)
    return bytes(img.data)


def main(out):
    os.makedirs(out, exist_ok=True)
    sample = ("sample", "Sample", "1.2.3", "SampleClass",
              [("twsample.dylib", "ext_init", "ext_final", 1,
                [("sample_add", "ext_add2", 1, 12, 2, [2, 2]),
                 ("sample_concat", "ext_concat", 2, 12, 1, [1, 2, 1]),
                 ("wide", "wide", 3, 11, 2, [2] * 17)])],
              [("flag", "True", 0), ("ratio", "0.1", 1), ("title", "Hello", 2), ("odd", "x", 7)])
    seeds = {
        "empty.bin": chunk([]),
        "sample.bin": chunk([sample]),
        "slots.bin": chunk([None, sample, ("QuenforGames", "Q", None, None, [("helpers.tws", None, None, 5, [])], [])]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "corpus", "extension_chunk"))
