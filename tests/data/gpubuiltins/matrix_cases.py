#!/usr/bin/python3
"""Expected results of the matrix built-ins, computed with numpy from the published
conventions: row vectors multiplied on the left, left-handed builders, angles in
degrees. Writes matrix_cases.txt beside this script:
    name | arguments | expected values
Run /usr/bin/python3 matrix_cases.py after changing a case."""
import os

import numpy as np

DEG = np.float32(0.017453292)


def f32(values):
    return [float(np.float32(v)) for v in values]


def build(x, y, z, ax, ay, az, sx, sy, sz):
    a, b, c = (-float(np.float32(v) * DEG) for v in (ax, ay, az))
    ca, sa, cb, sb, cc, sc = np.cos(a), np.sin(a), np.cos(b), np.sin(b), np.cos(c), np.sin(c)
    rx = np.array([[1, 0, 0], [0, ca, sa], [0, -sa, ca]])
    ry = np.array([[cb, 0, -sb], [0, 1, 0], [sb, 0, cb]])
    rz = np.array([[cc, sc, 0], [-sc, cc, 0], [0, 0, 1]])
    m = np.identity(4)
    m[:3, :3] = (ry @ rx @ rz) * np.array([sx, sy, sz])
    m[3, :3] = [x, y, z]
    return m


def normalise(v):
    return v / np.linalg.norm(v)


def lookat(eye, target, up):
    eye, target, up = (np.array(v, dtype=float) for v in (eye, target, up))
    f = normalise(target - eye)
    s = normalise(np.cross(normalise(up), f))
    u = normalise(np.cross(f, s))
    m = np.identity(4)
    m[:3, 0], m[:3, 1], m[:3, 2] = s, u, f
    m[3, :3] = [-s @ eye, -u @ eye, -f @ eye]
    return m


def ortho(w, h, n, f):
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[3, 2], m[3, 3] = 2 / w, 2 / h, 1 / (f - n), n / (n - f), 1
    return m


def perspective(w, h, n, f):
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[2, 3], m[3, 2] = 2 * n / w, 2 * n / h, f / (f - n), 1, -n * f / (f - n)
    return m


def fov(angle, aspect, n, f):
    ys = 1 / np.tan(float(np.float32(angle) * DEG) / 2)
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[2, 3], m[3, 2] = ys / aspect, ys, f / (f - n), 1, -n * f / (f - n)
    return m


def flat(m):
    return list(np.asarray(m, dtype=float).reshape(-1))


def line(name, args, expected):
    text = " ".join(repr(float(v)) for v in args)
    return f"{name} | {text} | {' '.join(repr(float(v)) for v in f32(expected))}"


def main():
    rows = []
    for args in [(0, 0, 0, 0, 0, 0, 1, 1, 1), (5, 6, 7, 0, 0, 0, 1, 1, 1), (0, 0, 0, 0, 0, 90, 1, 1, 1),
                 (0, 0, 0, 30, 0, 0, 2, 1, 1), (1, 2, 3, 30, 45, 60, 2, 3, 4), (-4, 0.5, 9, -120, 200, 15, 1, -1, 0.5)]:
        rows.append(line("matrix_build", args, flat(build(*args))))
    for args in [(0, 0, -10, 0, 0, 0, 0, 1, 0), (3, 4, 5, 1, -2, 0.5, 0, 0, 1)]:
        rows.append(line("matrix_build_lookat", args, flat(lookat(args[0:3], args[3:6], args[6:9]))))
    for args in [(320, 240, 1, 100), (64, 32, -5, 5)]:
        rows.append(line("matrix_build_projection_ortho", args, flat(ortho(*args))))
        rows.append(line("matrix_build_projection_perspective", args, flat(perspective(*args))))
    for args in [(60, 4 / 3, 1, 1000), (90, 1, 0.1, 10)]:
        rows.append(line("matrix_build_projection_perspective_fov", args, flat(fov(*args))))
    t, s = build(10, 20, 30, 0, 0, 0, 1, 1, 1), build(0, 0, 0, 0, 0, 0, 2, 3, 4)
    r = build(1, 2, 3, 30, 45, 60, 2, 3, 4)
    for a, b in [(t, s), (s, t), (r, t)]:
        rows.append(line("matrix_multiply", flat(a) + flat(b), flat(a @ b)))
    rows.append(line("matrix_inverse", flat(r), flat(np.linalg.inv(r))))
    for point in [(1, 2, 3), (-7, 0.25, 11)]:
        v = np.array(point + (1,), dtype=float) @ r
        rows.append(line("matrix_transform_vertex", flat(r) + list(point), list(v[:3])))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "matrix_cases.txt"), "w") as out:
        out.write("\n".join(rows) + "\n")


main()
