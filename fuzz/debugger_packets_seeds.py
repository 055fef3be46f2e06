#!/usr/bin/python3
"""Writes the seeds of fuzz/debugger_packets.cpp into fuzz/corpus/debugger_packets/.

Each seed is a form byte (0 raw packet, 1 break condition, else the command) and the
bytes after it: one well-formed request of each command, and a few cut or lying ones.
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "debugger_packets")


def s_field(text):
    b = text.encode() + b"\0"
    return struct.pack("<I", len(b)) + b


def expression(code, variables=(), functions=(), strings=(), pushes=()):
    out = struct.pack("<I", len(code)) + code + struct.pack("<I", len(variables))
    for name, refs in variables:
        out += s_field(name) + struct.pack("<I", len(refs))
        for kind, offset in refs:
            out += struct.pack("<II", kind, offset)
    out += struct.pack("<I", len(functions))
    for name, offsets in functions:
        out += s_field(name) + struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
    out += struct.pack("<I", len(strings)) + b"".join(s_field(s) for s in strings)
    out += struct.pack("<I", len(pushes)) + b"".join(struct.pack("<I", p) for p in pushes)
    return out


# push real 0.6, conv real to variable, ret (the interpreter's words).
REAL_06 = struct.pack("<I", 0x40000000) + struct.pack("<d", 0.6) + struct.pack("<II", 0x07500000, 0x15050000)
# self.v[60000000] = 0 (an element store that grows the array to about 1 GB), then
# push real 0, ret.
HUGE_ELEMENT = (struct.pack("<I", 0x40000000) + struct.pack("<d", 0.0) + struct.pack("<I", 0x07500000)
                + struct.pack("<Ii", 0x40020000, 60000000) + struct.pack("<II", 0x4555FFFF, 0x200186A0)
                + struct.pack("<I", 0x40000000) + struct.pack("<d", 0.0) + struct.pack("<II", 0x07500000, 0x1C050000))
# push the self variable at slot 0, ret.
SELF_VAR = struct.pack("<II", 0x4050FFFF, 0xA0000000) + struct.pack("<I", 0x15050000)


def command(number, body=b""):
    return bytes([number]) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "ping": command(1, struct.pack("<Ii", 0x1234, 3)),
        "structure": command(2),
        "pause": command(3),
        "resume": command(4),
        "step": command(6, struct.pack("<I", 1)),
        "instances": command(7, struct.pack("<III", 2, 0, 100001)),
        "structs": command(8, struct.pack("<IQQ", 2, 0, 0x7FFF0000)),
        "breakpoints": command(9, struct.pack("<IQII", 1, 0x1000, 1, 0)),
        "watches": command(10, struct.pack("<I", 2) + struct.pack("<I", 1) + s_field("x")
                           + expression(SELF_VAR, [("x", [(0, 0)])])
                           + struct.pack("<I", 2) + s_field("s") + expression(REAL_06, strings=["a"], pushes=[4])),
        "huge_array_watch": command(10, struct.pack("<II", 1, 1) + s_field("a") + expression(HUGE_ELEMENT)),
        "update": command(11, struct.pack("<i", 127)),
        "arrays": command(12, struct.pack("<IQi", 1, 0x5000, 0)),
        "structures": command(13, struct.pack("<I", 6) + b"".join(struct.pack("<IIi", k, 0, -1) for k in range(6))),
        "selected": command(15),
        "buffers": command(16, struct.pack("<iiI", 2, 0, 10) + struct.pack("<iI", -1, 0)),
        "poke": command(17, struct.pack("<IIIII", 0, 0, 0, 0, 1) + s_field("text")),
        "textures": command(18, struct.pack("<iIIII", 2, 0, 1, 0, 0)),
        "several": command(19, struct.pack("<i", 3) + struct.pack("<I", 13) + struct.pack("<IIIi", 1, 0, 0, 0)
                           + struct.pack("<I", 22) + struct.pack("<IQ", 1, 5) + struct.pack("<I", 15)),
        "quit": command(20),
        "debug_information": command(21),
        "flex_alone": command(22, struct.pack("<IQ", 1, 3)),
        "unknown": command(23),
        "cut_instances": command(7, struct.pack("<I", 1000)),
        "lying_structures": command(13, struct.pack("<I", 0xFFFFFFFF) + b"\1\2"),
        "lying_string": command(17, struct.pack("<IIIII", 0, 0, 0, 0, 1) + struct.pack("<I", 0x7FFFFFFF) + b"ab"),
        "raw_wrong_length": bytes([0]) + struct.pack("<IIII", 0xBE11C0DE, 44, 999, 1),
        "raw_short": bytes([0]) + struct.pack("<II", 0xBE11C0DE, 44),
        "condition": bytes([1]) + s_field("c") + expression(REAL_06),
        "condition_bad_offsets": bytes([1]) + s_field("c") + expression(REAL_06, [("x", [(0, 0xFFFFFFF0)])],
                                                                         [("f", [0x10000])], pushes=[0, 2]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
