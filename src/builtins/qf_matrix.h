// The runtime's 4 x 4 float matrix in the row-vector layout GL's matrix uniforms take
// (a point is a row vector multiplied on the left; the translation sits in elements
// 12 to 14), with the builders the renderer uses for its default and room views.
//
// Not done yet: the perspective, rotation and transpose builders and the transform
// built-ins come with the graphics built-ins.
#pragma once

struct qfMatrix {
    float m[16];

    // out = a x b (a is applied first); out must be a third matrix.
    static void Multiply(qfMatrix& out, const qfMatrix& a, const qfMatrix& b);
    // Left-handed view matrix looking from eye at target.
    static void LookAtLH(qfMatrix& out, const float eye[3], const float target[3], const float up[3]);
    // Left-handed orthographic projection; the identity when w or h is 0 or near equals far.
    static void OrthoLH(qfMatrix& out, float w, float h, float zn, float zf);
    static qfMatrix Identity();
    // In place by cofactors; a singular matrix is left as it is.
    void Invert();
};
