#!/usr/bin/env python3
"""Writes small input recordings with Python's struct and zlib, independently of the
runtime, and expected.txt: the input state each played frame must leave.

Run from anywhere: python3 make_recordings.py (rewrites the files beside it)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = 20833


def header(seed, index, state, frames, flags, version=VERSION):
    out = struct.pack("<iII", version, seed, index) + struct.pack("<16I", *state)
    return out + struct.pack("<iii", 0, frames, flags) + b"\x04\x00"


def mouse(x=0, y=0, last=0, cur=0, buttons=None, wheel_up=0, wheel_down=0):
    """buttons: {button: (down, released, pressed)}"""
    buttons = buttons or {}
    words = [x, y, last, cur]
    for b in range(1, 6):
        words += list(buttons.get(b, (0, 0, 0)))
    words += [wheel_up, wheel_down]
    assert len(words) == 21
    return struct.pack("<21i", *words)


def keyboard(last_key, cur_key, last_char, n, chars, keys, special=(0, 0, 0)):
    """keys: {key: (down, released, pressed)}; special: pressed, released, down"""
    out = struct.pack("<iiIi", last_key, cur_key, last_char, n)
    out += b"".join(struct.pack("<I", ord(c)) for c in chars)
    for k in range(256):
        out += struct.pack("<3i", *keys.get(k, (0, 0, 0)))
    return out + struct.pack("<3i", *special)


expected = []


def expect(name, frame, **fields):
    for key, value in fields.items():
        expected.append(f"{name} {frame} {key} {value}")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(zlib.compress(data))


STATE = [(i * 0x01010101 + 3) & 0xFFFFFFFF for i in range(16)]

# Mouse of device 0 and the keyboard, three frames: two characters typed, one deleted.
frames = [
    mouse(100, 50, 0, 1, {1: (1, 0, 1)}, 1, 0)
    + keyboard(65, 65, ord("a"), 2, "ab", {65: (1, 0, 1)}, (1, 0, 1)),
    mouse(101, 52, 1, 1, {1: (1, 0, 0)}) + keyboard(66, 65, ord("b"), -1, "", {65: (1, 0, 0)}, (0, 0, 1)),
    mouse(-3, 7, 1, 0, {1: (0, 1, 0), 2: (1, 0, 1)}, 0, 1) + keyboard(66, 0, ord("b"), 0, "", {65: (0, 1, 0)}),
]
write("typed.rec", header(12345, 7, STATE, 3, 5) + b"".join(frames))
expect("typed.rec", 0, seed=12345, index=7, state0=STATE[0], state15=STATE[15], frames=3, flags=5)
rows = [
    dict(mx=100, my=50, last_button=0, button=1, b1=(1, 0, 1), b2=(0, 0, 0), wheel=(1, 0),
         last_key=65, cur_key=65, last_char=97, text="ab", k65=(1, 0, 1), special=(1, 0, 1)),
    dict(mx=101, my=52, last_button=1, button=1, b1=(1, 0, 0), b2=(0, 0, 0), wheel=(0, 0),
         last_key=66, cur_key=65, last_char=98, text="a", k65=(1, 0, 0), special=(0, 0, 1)),
    dict(mx=-3, my=7, last_button=1, button=0, b1=(0, 1, 0), b2=(1, 0, 1), wheel=(0, 1),
         last_key=66, cur_key=0, last_char=98, text="a", k65=(0, 1, 0), special=(0, 0, 0)),
]
for i, r in enumerate(rows, 1):
    expect("typed.rec", i, mx=r["mx"], my=r["my"], last_button=r["last_button"], button=r["button"],
           b1="".join(map(str, r["b1"])), b2="".join(map(str, r["b2"])), wheel="".join(map(str, r["wheel"])),
           last_key=r["last_key"], cur_key=r["cur_key"], last_char=r["last_char"], text=r["text"],
           k65="".join(map(str, r["k65"])), special="".join(map(str, r["special"])))

# Flags 3: all ten devices (bit 1 wins over bit 0); device 9 touches.
devices = [mouse(d, d * 10) for d in range(9)] + [mouse(9, 90, 0, 1, {1: (1, 0, 1)})]
write("ten_mice.rec", header(1, 0, STATE, 1, 3) + b"".join(devices))
expect("ten_mice.rec", 0, seed=1, index=0, state0=STATE[0], state15=STATE[15], frames=1, flags=3)
expect("ten_mice.rec", 1, d9x=9, d9y=90, d9button=1, d9b1="101", d4x=4, d4y=40)

# Flags 0: frames of no data; playback ends at once.
write("empty_frames.rec", header(2, 1, STATE, 5, 0))
expect("empty_frames.rec", 0, seed=2, index=1, state0=STATE[0], state15=STATE[15], frames=5, flags=0)

# A version that is not ours: the generator keeps its state.
write("old_version.rec", header(99, 3, [7] * 16, 1, 5, version=20832) + frames[0])


# The legacy recorder's raw frames (-record / -playback): exactly three.
def legacy(last_char, text, last_key, cur_key, keys, mouse_x, mouse_y, last_buttons, buttons, bflags, wheel_up):
    """keys: {key: (down, released, pressed)}; bflags: {slot: (down, released, pressed)}"""
    codes = [ord(c) for c in text] + [0] * (1025 - len(text))
    out = struct.pack("<I", last_char) + struct.pack("<1025I", *codes) + struct.pack("<ii", last_key, cur_key)
    for part in range(3):
        out += bytes(keys.get(k, (0, 0, 0))[part] for k in range(256))
    out += struct.pack("<10i", *last_buttons) + struct.pack("<10i", *buttons)
    for part in range(3):
        out += bytes(bflags.get(s, (0, 0, 0))[part] for s in range(50))
    out += bytes(wheel_up) + bytes(10)
    out += struct.pack("<ii", mouse_x, mouse_y)
    assert len(out) == 5138
    return out


zero10 = [0] * 10
legacy_frames = [
    legacy(97, "a", 65, 65, {65: (1, 0, 1)}, 11, 12, zero10, [1] + [0] * 9, {0: (1, 0, 1)}, [1] + [0] * 9),
    legacy(98, "ab", 66, 66, {65: (1, 0, 0), 66: (1, 0, 1)}, 21, 22, [1] + [0] * 9, [1] + [0] * 9, {0: (1, 0, 0)}, zero10),
    legacy(98, "ab", 66, 0, {65: (0, 1, 0), 66: (1, 0, 0)}, 31, 32, [1] + [0] * 9, zero10, {0: (0, 1, 0), 5: (1, 0, 1)}, zero10),
]
with open(os.path.join(HERE, "three_frames.raw"), "wb") as f:
    f.write(b"".join(legacy_frames))
# key flags as down/released/pressed of keys 65 and 66; b1 of devices 0 and 1
legacy_rows = [
    dict(text="a", last_key=65, cur_key=65, k65="101", k66="000", mx=11, my=12, button=1, b1d0="101", b1d1="000", wheel=1),
    dict(text="ab", last_key=66, cur_key=66, k65="100", k66="101", mx=21, my=22, button=1, b1d0="100", b1d1="000", wheel=0),
    dict(text="ab", last_key=66, cur_key=0, k65="010", k66="100", mx=31, my=32, button=0, b1d0="010", b1d1="101", wheel=0),
    # after the end: the edges read 0, the held flags stay (the pointer is the window's again)
    dict(text="ab", last_key=66, cur_key=0, k65="000", k66="100", button=0, b1d0="000", b1d1="100", wheel=0),
]
for i, r in enumerate(legacy_rows, 1):
    expect("three_frames.raw", i, **r)

with open(os.path.join(HERE, "expected.txt"), "w") as f:
    f.write("# file frame field value (frame 0: the header as loaded)\n")
    f.write("\n".join(expected) + "\n")
