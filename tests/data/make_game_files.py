#!/usr/bin/python3
"""Writes the game data files the runner's loader tests read, packing every chunk with
struct straight from the format's tables (independently of the C++ writer), plus the
damaged variants and the tables of expected values:

    tests/data/game_files/*.ios        the files
    tests/data/game_files/index.json   what each file is and what loading it must give

Run from anywhere with Debian's /usr/bin/python3; the output is committed."""

import json
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "game_files")


class GameFile:
    """Chunks appended in order; offsets inside them are absolute file offsets."""

    def __init__(self):
        self.data = bytearray(b"FORM" + b"\0\0\0\0")
        self.open_at = None

    def here(self):
        return len(self.data)

    def begin(self, tag):
        assert len(tag) == 4 and self.here() % 4 == 0
        self.data += tag.encode() + b"\0\0\0\0"
        self.open_at = self.here()

    def end(self):
        while self.here() % 4:
            self.data += b"\0"
        struct.pack_into("<I", self.data, self.open_at - 4, self.here() - self.open_at)
        self.open_at = None

    def put(self, fmt, *values):
        at = self.here()
        self.data += struct.pack("<" + fmt, *values)
        return at

    def patch(self, at, fmt, *values):
        struct.pack_into("<" + fmt, self.data, at, *values)

    def chunk(self, tag, body=b""):
        self.begin(tag)
        self.data += body
        self.end()

    def finish(self):
        struct.pack_into("<I", self.data, 4, len(self.data) - 8)
        return bytes(self.data)


def strings(f, texts):
    """STRG: count, offsets of (length, text, NUL); returns text offsets by text."""
    f.begin("STRG")
    f.put("I", len(texts))
    slots = [f.put("I", 0) for _ in texts]
    where = {}
    for slot, text in zip(slots, texts):
        raw = text.encode()
        record = f.put("I", len(raw))
        f.data += raw + b"\0"
        while f.here() % 4:
            f.data += b"\0"
        f.patch(slot, "I", record)
        where[text] = record + 4
    f.end()
    return where


def header(f, s, version, rooms, frame_rate=30.0, tag="GEN8", flags=0x2, width=320, height=224):
    """The header of a format version, as its table lays it out."""
    f.begin(tag)
    base = f.here()
    f.put("BBHI", 0, version, 0, 0)
    f.put("I", s["Default"])               # 8 configuration
    f.put("i", 100500)                     # 12 highest instance id
    f.put("i", 10000050)                   # 16 highest tile id
    f.put("i", 4242)                       # 20 game id
    f.data += bytes(range(1, 17))          # 24 GUID
    f.put("I", s["FixtureGame"])           # 40 project name
    if version <= 7:
        f.put("I", len(rooms))
        for r in rooms:
            f.put("I", r)
        f.end()
        return
    f.data += b"\0" * 16                   # 44
    f.put("iiI", width, height, flags)     # 60 64 68
    f.put("I", 0xDEADBEEF)                 # 72 CRC
    f.data += bytes(range(0xA0, 0xB0))     # 76 MD5
    f.put("q", 1700000000)                 # 92 build time
    assert f.here() - base == 100
    if version >= 10:
        f.put("I", s["Fixture Display"])   # 100 display name
    if version >= 11:
        f.put("Q", 0)                      # 104 reserved
    if version >= 12:
        f.put("q", 0x0200000000000000)     # 112 function classification (bit 57)
    if version >= 13:
        f.put("I", 777)                    # 120 store id
    if version >= 14:
        f.put("I", 6600)                   # 124 debugger port
    f.put("I", len(rooms))
    for r in rooms:
        f.put("I", r)
    if version >= 14:
        f.data += b"\0" * 40
        f.put("f", frame_rate)
    f.end()
    return base


def options(f, s):
    f.begin("OPTN")
    f.put("ii", -1, 2)
    # bits 0 full screen, 1 interpolate, 4 show cursor, 27 compatibility, 31 lax conversion
    f.put("Q", (1 << 0) | (1 << 1) | (1 << 4) | (1 << 27) | (1 << 31))
    f.put("I", 0)
    f.put("I", 0xFF112233)                 # 20 window colour
    f.data += b"\0" * 36
    pairs = [("@@SleepMargin", "7"), ("@@DrawColour", "0x0000FF"), ("@@VersionMajor", "3"), ("kart", "fast")]
    f.put("I", len(pairs))
    for name, value in pairs:
        f.put("II", s[name], s[value])
    f.end()


def languages(f, s):
    langs = [("en", "", ["Hello", "Bye"]), ("en", "US", ["Howdy", "So long"]), ("de", "", ["Hallo", "Tschuess"])]
    f.begin("LANG")
    f.put("Iii", 0, len(langs), 2)
    f.put("II", s["greet"], s["leave"])
    for name, region, texts in langs:
        f.put("II", s[name], s[region])
        for t in texts:
            f.put("I", s[t])
    f.end()


def tags(f, s):
    f.begin("TAGS")
    f.put("Ii", 1, 3)
    for t in ("enemy", "fast", "boss"):
        f.put("I", s[t])
    records = [((1 << 24) | 2, ["enemy", "fast"]), ((3 << 24) | 0, ["boss"])]
    f.put("i", len(records))
    slots = [f.put("I", 0) for _ in records]
    for slot, (key, names) in zip(slots, records):
        f.patch(slot, "I", f.put("Ii", key, len(names)))
        for n in names:
            f.put("I", s[n])
    f.end()


def scripts(f, s):
    """SCPT: one script, scr_move, with code id 0."""
    f.begin("SCPT")
    f.put("I", 1)
    slot = f.put("I", 0)
    f.patch(slot, "I", f.put("II", s["scr_move"], 0))
    f.end()


def counted(f, tag, values):
    f.begin(tag)
    f.put("I", len(values))
    for v in values:
        f.put("i", v)
    f.end()


def old_code(f, s):
    """CODE in the format-14 form: the bytecode follows each entry's two words. Returns
    the absolute offsets of the bytecode words the tests look at."""
    f.begin("CODE")
    f.put("I", 1)
    slot = f.put("I", 0)
    entry = f.put("II", s["gml_Script_scr_move"], 36)
    f.patch(slot, "I", entry)
    code = f.here()
    f.put("I", 0x13220000)                 # +0  old compare, opcode 19
    f.put("I", 0x5B050000)                 # +4  old push of a variable (opcode 27, operand)
    f.put("I", 0xA0000008)                 # +8  operand: next reference 8 bytes on
    f.put("I", 0x5B050000)                 # +12 second reference
    f.put("I", 0xB8000000)                 # +16 operand: last one, high bits kept
    f.put("I", 0x48020000)                 # +20 old call (opcode 8) with an int operand
    f.put("I", 0)                          # +24 operand: the function reference
    f.put("I", 0x00000000)                 # +28 opcode 0 stays
    f.put("I", 0xFFFF0000)                 # +32 break word stays
    f.end()
    return {"code": code, "var_ref": code + 4, "func_ref": code + 20}


def new_code(f, s):
    """CODE in the format-15 form: the bytecode lies at entry + 12 + the offset there."""
    f.begin("CODE")
    f.put("I", 1)
    slot = f.put("I", 0)
    entry = f.put("IIHHiI", s["gml_Script_scr_move"], 28, 0, 0, 8, 0)   # bytecode right after the entry
    f.patch(slot, "I", entry)
    code = f.here()
    assert code == entry + 12 + 8
    f.put("I", 0x13220000)                 # +0  not rewritten in this format
    f.put("I", 0x5A050000)                 # +4  push of a variable
    f.put("I", 0xF0000008)                 # +8  operand: next 8 bytes on (28-bit field), high bits set
    f.put("I", 0x5A050000)                 # +12
    f.put("I", 0x0FFFFFF8 | 0x50000000)    # +16 operand: last; low 28 bits say -8
    f.put("I", 0x4C02FFF5)                 # +20 call whose low half is -11
    f.put("I", 8)                          # +24 patched word; next reference 8 bytes on
    f.end()
    # a second call, outside the code chunk, whose low half is not -11
    f.begin("PSPS")                        # skipped by the walk, a place for more bytecode
    second = f.put("I", 0x4C020002)
    f.put("I", 0)
    f.end()
    struct.pack_into("<I", f.data, code + 24, (second + 4) - (code + 24))
    return {"code": code, "var_ref": code + 4, "func_ref": code + 24, "func_ref2": second + 4}


def old_vari(f, s, first):
    f.chunk("VARI", struct.pack("<III", s["speed"], 2, first) + struct.pack("<III", s["lap"], 0, 0)
            + struct.pack("<III", s["unused"], 0, 0))


def old_func(f, s, first):
    f.chunk("FUNC", struct.pack("<III", s["scr_move"], 1, first))


TEXTS = ["Default", "FixtureGame", "Fixture Display", "@@SleepMargin", "7", "@@DrawColour", "0x0000FF",
         "@@VersionMajor", "3", "kart", "fast", "greet", "leave", "en", "", "US", "de", "Hello", "Bye", "Howdy",
         "So long", "Hallo", "Tschuess", "enemy", "boss", "scr_move", "gml_Script_scr_move", "speed", "lap",
         "unused", "alpha", "beta"]


def pages(f, indices):
    f.begin("TPAG")
    f.put("I", len(indices))
    slots = [f.put("I", 0) for _ in indices]
    for slot, tp in zip(slots, indices):
        f.patch(slot, "I", f.put("hhhhhhhhhhh", 0, 0, 16, 16, 0, 0, 16, 16, 16, 16, tp))
    while f.here() % 4:
        f.data += b"\0"
    f.end()


def textures(f, image=b"\x89PNG fake"):
    f.begin("TXTR")
    f.put("I", 2)
    slots = [f.put("I", 0), f.put("I", 0)]
    data_at = f.here()
    f.data += image
    while f.here() % 4:
        f.data += b"\0"
    f.patch(slots[0], "I", f.put("IIIhhhhiI", 1, 0, len(image), 0, 0, 0, 0, 0, data_at))
    f.patch(slots[1], "I", f.put("IIIhhhhiI", 0, 3, 0, 64, 0, 32, 0, 5, 0))   # external pixels
    f.end()


def v14_game():
    """The main fixture: a format-14 game with three rooms."""
    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 14, [2, 0, 1], frame_rate=30.0)
    options(f, s)
    languages(f, s)
    f.chunk("FEAT", struct.pack("<III", 2, s["alpha"], s["beta"]))
    tags(f, s)
    scripts(f, s)
    counted(f, "GLOB", [0])
    counted(f, "TWEN", [0, 0])
    at = old_code(f, s)
    old_vari(f, s, at["var_ref"])
    old_func(f, s, at["func_ref"])
    pages(f, [0, 1, 7])
    textures(f)
    return f, s, at


def v15_game():
    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 15, [0])
    scripts(f, s)
    at = new_code(f, s)
    f.begin("VARI")
    f.put("iii", 3, 0, 1)                  # globals, instances (0: taken as 2), locals
    f.put("IiiII", s["speed"], 1, 7, 2, at["var_ref"])
    f.put("IiiII", s["lap"], -6, -6, 0, 0)
    f.put("IiiII", 0, 0, 0, 0, 0)          # name 0 ends the list
    f.end()
    f.begin("FUNC")
    f.put("I", 1)
    f.put("III", s["scr_move"], 2, at["func_ref"])
    f.end()
    return f, s, at


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    index = {"files": {}, "damaged": []}

    f, s, at = v14_game()
    base = f.finish()
    write("v14_three_rooms.ios", base)
    index["files"]["v14_three_rooms.ios"] = {
        "frame_rate_offset_in_chunk": 184, "room_order": [2, 0, 1], "frame_rate": 30.0,
        "code": at["code"], "var_ref": at["var_ref"], "func_ref": at["func_ref"],
        "old_words": [0x13220000, 0x5B050000, 0xA0000008, 0x5B050000, 0xB8000000, 0x48020000, 0, 0, 0xFFFF0000],
        "new_words": [0x15220300, 0x5A050000, None, 0x5A050000, None, 0x4C020000, None, 0, 0xFFFF0000]}

    f, s, at = v15_game()
    write("v15_references.ios", f.finish())
    index["files"]["v15_references.ios"] = {"code": at["code"], "var_ref": at["var_ref"], "func_ref": at["func_ref"],
                                            "func_ref2": at["func_ref2"]}

    for version in (7, 9, 10, 11, 12, 13, 14):
        f = GameFile()
        s = strings(f, TEXTS)
        header(f, s, version, [4, 1, 3])
        write("header_v%d.ios" % version, f.finish())

    # The older header tags: the first walk reads them, the second knows only GEN8.
    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 7, [4, 1, 3], tag="GEN7")
    write("header_gen7.ios", f.finish())

    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 14, [0], tag="GENL")
    write("header_genl.ios", f.finish())

    # An unknown tag after a known chunk: the known chunk is loaded, the load fails.
    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 14, [0])
    f.chunk("FEAT", struct.pack("<II", 1, s["alpha"]))
    f.chunk("ZZZZ", b"\1\2\3\4")
    write("unknown_after_known.ios", f.finish())

    # A zero-length unknown chunk is skipped.
    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 14, [0])
    f.chunk("ZZZZ")
    f.chunk("FEAT", struct.pack("<II", 1, s["beta"]))
    write("zero_length_unknown.ios", f.finish())

    # Damaged files: each is refused, naming the chunk.
    def damaged(name, chunk, data):
        write(name, data)
        index["damaged"].append({"file": name, "chunk": chunk})

    def find_chunk(data, tag):
        at = 8
        while at < len(data):
            t, n = struct.unpack_from("<4sI", data, at)
            if t.decode() == tag:
                return at
            at += 8 + n
        raise KeyError(tag)

    def with_word(data, at, value):
        b = bytearray(data)
        struct.pack_into("<I", b, at, value)
        return bytes(b)

    damaged("truncated_chunk.ios", "TXTR", base[:-6])
    damaged("length_past_end.ios", "FEAT", with_word(base, find_chunk(base, "FEAT") + 4, 0x7FFFFFF0))
    damaged("odd_length.ios", "GEN8", with_word(base, find_chunk(base, "GEN8") + 4, 185))
    vari = find_chunk(base, "VARI") + 8
    damaged("vari_first_outside.ios", "VARI", with_word(base, vari + 8, len(base) + 64))
    # the first reference's distance sends the chain out of the file
    varref = index["files"]["v14_three_rooms.ios"]["var_ref"]
    damaged("vari_chain_leaves.ios", "VARI", with_word(base, varref + 4, 0x0FFFFF00))
    damaged("vari_count_overflow.ios", "VARI", with_word(base, vari + 4, 0xFFFFFFFF))
    func = find_chunk(base, "FUNC") + 8
    damaged("func_chain_leaves.ios", "FUNC", with_word(base, func + 8, len(base) + 100))
    damaged("strg_count_overflow.ios", "STRG", with_word(base, find_chunk(base, "STRG") + 8, 0x40000001))
    txtr = find_chunk(base, "TXTR") + 8
    damaged("txtr_record_outside.ios", "TXTR", with_word(base, txtr + 4, len(base) + 4))
    damaged("tpag_entry_outside.ios", "TPAG", with_word(base, find_chunk(base, "TPAG") + 8 + 4, len(base) - 10))
    damaged("lang_text_outside.ios", "LANG", with_word(base, find_chunk(base, "LANG") + 8 + 12, len(base) + 100))
    damaged("tags_count_overflow.ios", "TAGS", with_word(base, find_chunk(base, "TAGS") + 8 + 4, 0x3FFFFFFF))
    code = find_chunk(base, "CODE") + 8
    entry = struct.unpack_from("<I", base, code + 4)[0]
    damaged("code_length_outside.ios", "CODE", with_word(base, entry + 4, 0x10000))
    damaged("header_string_outside.ios", "GEN8", with_word(base, find_chunk(base, "GEN8") + 8 + 40, len(base) + 8))

    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 14, [])
    write("empty_room_order.ios", f.finish())      # loads: the game starts in no room
    index["files"]["empty_room_order.ios"] = {"room_order": []}

    f = GameFile()
    s = strings(f, TEXTS)
    header(f, s, 5, [0], tag="GEN7")
    damaged("header_v5.ios", "GEN8", f.finish())

    with open(os.path.join(OUT, "index.json"), "w") as out:
        json.dump(index, out, indent=1, sort_keys=True)
        out.write("\n")


if __name__ == "__main__":
    main()
