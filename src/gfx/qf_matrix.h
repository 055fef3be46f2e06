// The runtime's 4 x 4 float matrix in the row-vector layout GL's matrix uniforms take
// (a point is a row vector multiplied on the left; the translation sits in elements
// 12 to 14). Every builder is left-handed: the view looks down +z.
#pragma once

struct qfVector3 {
    float x, y, z;
};

struct qfMatrix {
    float m[16];

    // out = a x b (a is applied first); out must be a third matrix.
    static void Multiply(qfMatrix& out, const qfMatrix& a, const qfMatrix& b);
    static qfMatrix Multiply(const qfMatrix& a, const qfMatrix& b);
    static void Transpose(qfMatrix& out, const qfMatrix& in);
    // Left-handed view matrix looking from eye at target.
    static void LookAtLH(qfMatrix& out, const float eye[3], const float target[3], const float up[3]);
    // Left-handed orthographic projection; the identity when w or h is 0 or near equals far.
    static void OrthoLH(qfMatrix& out, float w, float h, float zn, float zf);
    // Perspective from the view's size at the near plane; identity when degenerate as above.
    static void PerspectiveLH(qfMatrix& out, float w, float h, float zn, float zf);
    // Perspective from a vertical field of view in radians; identity when fovY or
    // aspect is 0 or near equals far.
    static void PerspectiveFovLH(qfMatrix& out, float fovY, float aspect, float zn, float zf);
    // Rotations about one axis by radians.
    static void SetXRotation(qfMatrix& out, float angle);
    static void SetYRotation(qfMatrix& out, float angle);
    static void SetZRotation(qfMatrix& out, float angle);
    // Rotation by radians about an axis, turning the opposite way to the single-axis
    // builders; the caller's axis is normalised in place.
    static void CreateRotationAxis(qfMatrix& out, qfVector3& axis, float angle);
    static qfMatrix Identity();
    // In place by cofactors; a singular matrix (determinant exactly 0) is left as it is
    // and gives false.
    bool Invert();
};
