#!/usr/bin/python3
"""Writes sequence_chunks.bin, a game data image holding an ACRV and a SEQN chunk, for
tests/sequence/sequence_chunks_test.cpp. Written with struct from the record layouts,
independently of the C++ reader.

The image starts with four words: the offset of the ACRV body, the offset of the SEQN
body, the offset of the one link id in the image, and the record-order number of the
track it names among the chunk's tracks. Track ids are handed out as tracks are made,
so the test writes the first id the loader will give plus that number there.

Run from this folder: /usr/bin/python3 make_sequence_chunks.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Image:
    def __init__(self):
        self.data = bytearray(16)
        self.texts = {}

    def here(self):
        return len(self.data)

    def align(self):
        while len(self.data) % 4:
            self.data += b"\0"

    def text(self, s):
        if s not in self.texts:
            self.align()
            self.texts[s] = self.here()
            self.data += s.encode() + b"\0"
            self.align()
        return self.texts[s]

    def u32(self, *values):
        at = self.here()
        for v in values:
            self.data += struct.pack("<I", v & 0xFFFFFFFF)
        return at

    def s32(self, *values):
        at = self.here()
        for v in values:
            self.data += struct.pack("<i", v)
        return at

    def f32(self, *values):
        at = self.here()
        for v in values:
            self.data += struct.pack("<f", v)
        return at


def build():
    """The image's bytes."""
    im = Image()
    # Texts first, so that records follow each other without texts in between.
    names = ["crv_ease", "crv_wave", "ease", "wave_a", "wave_b", "seq_intro", "seq_other", "go", "again", "late",
             "spr", "x", "tint", "flag", "caption", "hello world", "x_again", "GMGraphicTrack", "GMRealTrack",
             "GMColourTrack", "GMBoolTrack", "GMTextTrack", "GMInstanceTrack", "GMGroupTrack", "TWAnimCurve",
             "embedded", "scr_missing", "mom_fn", "track_curve", "inst"]
    T = {n: im.text(n) for n in names}

    def channel(name, kind, iterations, points):
        im.u32(T[name])
        im.s32(kind, iterations, len(points))
        for p in points:
            im.f32(*p)

    def curve_body(channels):
        im.u32(0)
        im.s32(len(channels))
        for c in channels:
            channel(*c)

    # ---- ACRV: slots {ease, empty, wave}
    im.align()
    crv_ease = im.u32(T["crv_ease"])
    curve_body([("ease", 0, 16, [(0, 0, 0, 0, 0, 0), (1, 10, 0, 0, 0, 0)])])
    crv_wave = im.u32(T["crv_wave"])
    curve_body([("wave_a", 1, 4, [(0, 0, 0, 0, 0, 0), (0.5, 1, 0, 0, 0, 0), (1, 0, 0, 0, 0, 0)]),
                ("wave_b", 2, 2, [(0, 1, 0, 0, 0.25, 0), (1, 0, -0.25, 0, 0, 0)])])
    acrv = im.u32(0)
    im.s32(3)
    im.u32(crv_ease, 0, crv_wave)

    def keyframe(key, length, stretch, disabled, channels):
        im.f32(key, length)
        im.u32(stretch, disabled)
        im.s32(channels)

    def track(model, name, builtin, traits, evaluate, tags, curves, subs):
        im.u32(T[model], T[name])
        im.s32(builtin, traits)
        im.u32(evaluate)
        im.s32(len(tags), len(curves), subs)
        link_at = None
        for t in tags:
            im.s32(t[0])
            if t[0] == 0:
                link_at = im.s32(t[1])
        for c in curves:
            im.u32(T[c] if c else 0)
            if c == "TWAnimCurve":
                curve_body([("track_curve", 0, 16, [(0, 1, 0, 0, 0, 0), (1, 2, 0, 0, 0, 0)])])
        return link_at

    def section(interpolation=None):
        im.align()
        if interpolation is not None:
            im.s32(interpolation)

    # ---- SEQN
    seq_intro = im.u32(T["seq_intro"])
    im.s32(1)                    # loop
    im.f32(60.0)
    im.s32(1)
    im.f32(60.0)                 # length
    im.s32(12, -7)               # origin
    im.f32(0.5, 320.0, 224.0)
    im.s32(2)                    # message keyframes
    keyframe(59.9999, 5.0, 0, 0, 1)
    im.s32(0, 2)
    im.u32(T["go"], T["again"])
    keyframe(59.9997, 3.0, 1, 1, 1)
    im.s32(1, 1)
    im.u32(T["late"])
    im.s32(3)                    # tracks T1, T2, T3
    # T1 graphic (id +0), invisible, three sub-tracks
    track("GMGraphicTrack", "spr", 0, 2, 1, [(1,)], [], 3)
    # S1 real (id +1): a curve entry with an embedded curve and one with another model
    track("GMRealTrack", "x", 5, 0, 0, [(2,)], ["TWAnimCurve", "GMGroupTrack"], 0)
    section(1)
    im.s32(2)
    keyframe(0.0, 10.0, 0, 0, 1)
    im.s32(0)
    im.f32(2.5)
    im.s32(1, -1)
    curve_body([("embedded", 2, 3, [(0, 0, 0, 0, 0.1, 0.2), (1, 1, -0.1, -0.2, 0, 0)])])
    keyframe(10.0, 10.0, 0, 0, 1)
    im.s32(0)
    im.f32(4.0)
    im.s32(0, 0)
    # S2 colour (id +2)
    track("GMColourTrack", "tint", 0, 0, 0, [], [], 0)
    section(0)
    im.s32(1)
    keyframe(0.0, 20.0, 0, 0, 1)
    im.s32(0)
    im.u32(0x80FF0000)
    im.s32(0, 2)
    # S3 bool (id +3): values 256, 1, 255
    track("GMBoolTrack", "flag", 0, 0, 0, [], [], 0)
    section()
    im.s32(3)
    for key, value in ((0.0, 256), (1.0, 1), (2.0, 255)):
        keyframe(key, 1.0, 0, 0, 1)
        im.s32(0, value)
    # T1's own keyframes: sprite 7 from 0 for 5
    section()
    im.s32(1)
    keyframe(0.0, 5.0, 0, 0, 1)
    im.s32(0, 7)
    # T2 text (id +4): wrap 2 is not wrapping; alignment 0x0102
    track("GMTextTrack", "caption", 0, 0, 0, [], [], 0)
    section()
    im.s32(1)
    keyframe(0.0, 60.0, 0, 0, 1)
    im.s32(3)
    im.u32(T["hello world"])
    im.s32(2, 0x0102, 4, 1, 9)
    # T3 real (id +5) linked to S1: its keyframes join S1's store; its interpolation stays its own
    link_at = track("GMRealTrack", "x_again", 5, 0, 0, [(0, 0)], [], 0)
    section(0)
    im.s32(1)
    keyframe(30.0, 2.0, 0, 0, 1)
    im.s32(0)
    im.f32(9.0)
    im.s32(0, -1)
    im.s32(2)                    # event functions: none is found
    im.s32(0)
    im.u32(T["scr_missing"])
    im.s32(-1)
    im.u32(T["mom_fn"])
    im.s32(2)                    # moments: a 12-byte record with count 3, an 8-byte one with count 0
    keyframe(59.9999, 4.0, 0, 0, 1)
    im.s32(0, 3)
    im.u32(T["mom_fn"])
    keyframe(30.0, 4.0, 0, 0, 1)
    im.s32(2, 0)

    # seq_other: an instance track naming objects 3, 5, 3 and a group track
    seq_other = im.u32(T["seq_other"])
    im.s32(0)
    im.f32(30.0)
    im.s32(0)
    im.f32(10.0)
    im.s32(0, 0)
    im.f32(1.0, 0.0, 0.0)
    im.s32(0)
    im.s32(2)
    track("GMInstanceTrack", "inst", 0, 0, 0, [], [], 0)
    section()
    im.s32(3)
    for key, obj in ((0.0, 3), (2.0, 5), (4.0, 3)):
        keyframe(key, 2.0, 0, 0, 1)
        im.s32(0, obj)
    track("GMGroupTrack", "inst", 0, 0, 0, [], [], 0)
    im.s32(0)
    im.s32(0)

    seqn = im.u32(0)
    im.s32(3)
    im.u32(seq_intro, 0, seq_other)

    im.data[0:16] = struct.pack("<4I", acrv, seqn, link_at, 1)
    return bytes(im.data)


def main():
    with open(os.path.join(HERE, "sequence_chunks.bin"), "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
