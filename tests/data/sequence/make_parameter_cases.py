#!/usr/bin/python3
"""Writes parameter_cases.inc for tests/sequence/parameter_track_test.cpp: real tracks
made of plain and curve keyframes, the rows of (frame, value) points they sample
into, and numpy's reading of those rows at many heads, in float32: np.interp for
linear tracks, the last point at or before the head (the later of equal frames) for
stepped ones, the end values held outside the row.

The one curve is linear with the points below, so its samples are the points
themselves stretched over the keyframe's whole frames.

Run from this folder: /usr/bin/python3 make_parameter_cases.py > parameter_cases.inc
"""
import math

import numpy as np

CURVE = [(0.0, 0.0), (0.5, 1.0), (1.0, 0.25)]

# (interpolation, sequence length, keyframes (key, length, stretch, value, curve?))
TRACKS = [
    (1, 30, [(10, 5, False, 3.0, False)]),
    (1, 30, [(0, 4, False, 0.0, False), (10, 4, False, 10.0, False)]),
    (0, 30, [(0, 4, False, 0.0, False), (10, 4, False, 10.0, False)]),
    (1, 30, [(0, 0, True, 1.0, False), (10, 4, False, 2.0, False)]),
    (1, 30, [(30, 0, True, 5.0, False)]),
    (1, 40, [(0, 7.9, False, 0.0, True), (12, 1, False, -2.0, False), (20, 0, True, 0.0, True)]),
    (0, 40, [(2, 8, False, 0.0, True), (10.5, 3, False, 4.0, False), (16, 0.5, False, 8.0, False)]),
    (1, 60, [(0, 0, True, 0.0, True), (16, 16, False, 0.0, True), (40, 6, False, 7.5, False)]),
]


def f32(x):
    return np.float32(x)


def row_of(length, frames):
    """The points of a channel, by the sampling rules of plain and curve keys."""
    end = f32(length + 1)
    pts = []
    for i, (key, ln, stretch, value, curve) in enumerate(frames):
        nxt = frames[i + 1] if i + 1 < len(frames) else None
        if curve:
            span = math.trunc(ln)
            if stretch:
                if nxt is None:
                    if end <= 0:
                        continue
                    span = math.trunc(end - key)
                elif nxt[0] > key:
                    span = math.trunc(nxt[0] - key)
            for x, v in CURVE:
                pts.append((f32(f32(x) * f32(span) + f32(key)), f32(v)))
            continue
        pts.append((f32(key), f32(value)))
        if stretch:
            if nxt is None:
                if end - key > 1:
                    pts.append((end, f32(value)))
            elif nxt[0] > key + 1:
                pts.append((f32(nxt[0]), f32(value)))
        elif ln > 1:
            pts.append((f32(key + ln), f32(value)))
    return pts


def read(pts, interpolation, head):
    xs = np.array([p[0] for p in pts], dtype=np.float32)
    vs = np.array([p[1] for p in pts], dtype=np.float32)
    h = f32(head)
    if interpolation == 1:
        # np.interp takes the first of equal frames at a shared x; the track reads the
        # later one from that frame on, so step past repeated frames first.
        i = int(np.searchsorted(xs, h, side="right")) - 1
        if i < 0 or i >= len(xs) - 1:
            return vs[0] if i < 0 else vs[-1]
        return f32(np.interp(h, xs[i:i + 2], vs[i:i + 2]))
    i = int(np.searchsorted(xs, h, side="right")) - 1
    return vs[max(i, 0)] if h >= xs[0] else vs[0]


def g(x):
    return repr(float(x)) + "f"


def main():
    out = ["// Made by make_parameter_cases.py (numpy); do not edit."]
    tracks, keys, rows, heads = [], [], [], []
    for interpolation, length, frames in TRACKS:
        pts = row_of(length, frames)
        hs = sorted(set([k[0] for k in frames] + [i * 0.25 for i in range(-8, int(length * 4) + 12)]))
        tracks.append(f"    {{{interpolation}, {g(length)}, {len(keys)}, {len(frames)}, {len(rows)}, {len(pts)}, "
                      f"{len(heads)}, {len(hs)}}},")
        for key, ln, stretch, value, curve in frames:
            keys.append(f"    {{{g(key)}, {g(ln)}, {str(stretch).lower()}, {g(value)}, {str(curve).lower()}}},")
        for x, v in pts:
            rows.append(f"    {{{g(x)}, {g(v)}}},")
        for h in hs:
            heads.append(f"    {{{g(h)}, {g(read(pts, interpolation, h))}}},")
    out.append("// interpolation, length, first keyframe, keyframes, first row point, row points, first head, heads")
    out.append("static const ParamTrackCase kParamTracks[] = {")
    out += tracks
    out.append("};")
    out.append("// key, length, stretch, value, curve (the linear curve of kParamCurve)")
    out.append("static const ParamKeyframe kParamKeyframes[] = {")
    out += keys
    out.append("};")
    out.append("static const float kParamCurve[][2] = {" + ", ".join(f"{{{g(x)}, {g(v)}}}" for x, v in CURVE) + "};")
    out.append("// frame, value")
    out.append("static const float kParamRows[][2] = {")
    out += rows
    out.append("};")
    out.append("// head, value read")
    out.append("static const float kParamHeads[][2] = {")
    out += heads
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
