// The runtime's matrix builders; see qf_matrix.h.
#include "gfx/qf_matrix.h"

#include <cmath>

namespace {

// The vector must not have zero length: 0 / 0 makes all three components NaN, and they spread into
// any matrix built from them.
void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// out is written while a and b are still being read, so it must be a separate array.
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

qfMatrix qfMatrix::Identity()
{
    qfMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Element (i, j) is row i of a times column j of b. Each one is stored while later ones still read
// both inputs, which is why out can be neither of them.
void qfMatrix::Multiply(qfMatrix& out, const qfMatrix& a, const qfMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] + a.m[i * 4 + 2] * b.m[8 + j] +
                               a.m[i * 4 + 3] * b.m[12 + j];
}

// The product is built in a local matrix, so the result may be assigned back to an operand, as in
// a = Multiply(a, b).
qfMatrix qfMatrix::Multiply(const qfMatrix& a, const qfMatrix& b)
{
    qfMatrix r;
    Multiply(r, a, b);
    return r;
}

// The two matrices must differ: in place, element 4 would be overwritten with element 1 before it
// had been copied to element 1.
void qfMatrix::Transpose(qfMatrix& out, const qfMatrix& in)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[c * 4 + r] = in.m[r * 4 + c];
}

// Builds the camera's axes and writes them as columns, so that multiplying a row vector gives its
// distance along each axis. With the eye at (0, 0, -5), the target at the origin and up (0, 1, 0),
// the axes are the world's own and element 14 is 5: the origin lands 5 in front of the camera. An
// eye equal to the target, or an up vector parallel to the view, leaves a zero vector to normalise
// and gives NaN.
void qfMatrix::LookAtLH(qfMatrix& out, const float eye[3], const float target[3], const float up[3])
{
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3], y[3];
    // The order of the operands sets the handedness: up x forward is right in a left-handed
    // system, and swapping them would mirror the view.
    Cross(u, z, x);
    Normalise(x);
    // Up is rebuilt from the other two axes, so the caller's up vector need not be perpendicular
    // to the view.
    Cross(z, x, y);
    Normalise(y);
    out = qfMatrix{};
    for (int i = 0; i < 3; ++i) {
        out.m[i * 4] = x[i];
        out.m[i * 4 + 1] = y[i];
        out.m[i * 4 + 2] = z[i];
    }
    // Moves the eye to the origin; the dot products are needed because the translation applies
    // after the rotation.
    out.m[12] = -Dot(x, eye);
    out.m[13] = -Dot(y, eye);
    out.m[14] = -Dot(z, eye);
    out.m[15] = 1.0f;
}

void qfMatrix::OrthoLH(qfMatrix& out, float w, float h, float zn, float zf)
{
    out = Identity();
    if (w == 0.0f || h == 0.0f || zn == zf) return;
    out.m[0] = 2.0f / w;
    out.m[5] = 2.0f / h;
    // Depth runs from 0 at zn to 1 at zf. With zn = 1 and zf = 11, elements 10 and 14 are 0.1 and
    // -0.1, so z = 1 gives 0 and z = 11 gives 1.
    out.m[10] = 1.0f / (zf - zn);
    out.m[14] = zn / (zn - zf);
}

namespace {

// A left-handed perspective with the given scales of x and y.
void Perspective(qfMatrix& out, float xScale, float yScale, float zn, float zf)
{
    out = qfMatrix{};
    out.m[0] = xScale;
    out.m[5] = yScale;
    out.m[10] = zf / (zf - zn);
    // Copies the view-space z into w, so the later division by w shrinks distant points. Depth
    // again runs from 0 to 1: with zn = 1 and zf = 11, z = 11 gives (12.1 - 1.1) / 11 = 1.
    out.m[11] = 1.0f;
    out.m[14] = -zn * zf / (zf - zn);
}

}  // namespace

void qfMatrix::PerspectiveLH(qfMatrix& out, float w, float h, float zn, float zf)
{
    if (w == 0.0f || h == 0.0f || zn == zf) out = Identity();
    else Perspective(out, 2.0f * zn / w, 2.0f * zn / h, zn, zf);
}

void qfMatrix::PerspectiveFovLH(qfMatrix& out, float fovY, float aspect, float zn, float zf)
{
    if (fovY == 0.0f || aspect == 0.0f || zn == zf) return void(out = Identity());
    // Half the angle lies on each side of the axis. A fovY of 90 degrees gives tan 45 = 1 and so a
    // yScale of 1; an aspect (width over height) of 2 then makes the x scale 0.5.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    Perspective(out, yScale / aspect, yScale, zn, zf);
}

namespace {

// The identity turned in one plane: c at a and d, -s at minusSin, s at plusSin.
void PlaneRotation(qfMatrix& out, float angle, int a, int minusSin, int plusSin, int d)
{
    out = qfMatrix::Identity();
    out.m[a] = out.m[d] = std::cos(angle);
    out.m[minusSin] = -std::sin(angle);
    out.m[plusSin] = std::sin(angle);
}

}  // namespace

// The index order fixes the direction of each turn. For row vectors, a positive quarter turn takes
// +y to -z here, +x to +z about y, and +x to -y about z.
void qfMatrix::SetXRotation(qfMatrix& out, float angle) { PlaneRotation(out, angle, 5, 6, 9, 10); }
void qfMatrix::SetYRotation(qfMatrix& out, float angle) { PlaneRotation(out, angle, 0, 8, 2, 10); }
void qfMatrix::SetZRotation(qfMatrix& out, float angle) { PlaneRotation(out, angle, 0, 1, 4, 5); }

void qfMatrix::CreateRotationAxis(qfMatrix& out, qfVector3& axis, float angle)
{
    float v[3] = {axis.x, axis.y, axis.z};
    Normalise(v);
    // Written back before the matrix is built, so the caller's vector changes even if only the
    // matrix is wanted. A zero axis becomes NaN here and in the matrix.
    axis = {v[0], v[1], v[2]};
    const float x = v[0], y = v[1], z = v[2];
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    out = qfMatrix{};
    out.m[0] = t * x * x + c;
    // The sine terms have the opposite sign to PlaneRotation's: about +z, a quarter turn takes +x
    // to +y.
    out.m[1] = t * x * y + s * z;
    out.m[2] = t * x * z - s * y;
    out.m[4] = t * x * y - s * z;
    out.m[5] = t * y * y + c;
    out.m[6] = t * y * z + s * x;
    out.m[8] = t * x * z + s * y;
    out.m[9] = t * y * z - s * x;
    out.m[10] = t * z * z + c;
    out.m[15] = 1.0f;
}

bool qfMatrix::Invert()
{
    const float* a = m;
    // The cofactors, already transposed, are gathered here because a points at m itself; writing m
    // early would spoil the terms still to come.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first row, reusing the first column of inv. For a scale by 2 in x, y and
    // z, inv[0] is 2 * 2 * 1 = 4 and the determinant 2 * 4 = 8, so element 0 becomes 4 / 8 = 0.5.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Returning before the loop is what leaves m untouched. The test is exact, so a nearly
    // singular matrix is still inverted, with very large elements.
    if (det == 0.0f) return false;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] / det;
    return true;
}
