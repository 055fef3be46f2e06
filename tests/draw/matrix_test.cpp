// The matrix builders against GLM's left-handed, zero-to-one depth builders. A
// row-vector matrix is the transpose of GLM's column-vector one, so the flat arrays
// (GLM stores by column) compare element for element.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "gfx/qf_matrix.h"

namespace {

// Checks each matrix builder by building the same transform with GLM and comparing all sixteen
// floats by flat index. Tests call a builder, then hand its result to the comparison helper with a
// label for failures. Inputs go the other way through a plain copy, which lets the product and
// transpose tests start from GLM matrices.
void ExpectNear(const qfMatrix& actual, const glm::mat4& expected, const char* what)
{
    // The tolerance grows with the expected value: 1e-5 for an expected 0, but about 0.16 for
    // 16000, where a float can't hold a fixed 1e-5.
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], 1e-5f * (1.0f + std::fabs(e[i]))) << what << ", element " << i;
}

// Copies without transposing: GLM's columns become this matrix's rows, so a translation by (1, 2,
// 3) sits in elements 12 to 14 on both sides.
qfMatrix FromGlm(const glm::mat4& g)
{
    qfMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = glm::value_ptr(g)[i];
    return m;
}

TEST(QfMatrixBuilders, LookAtMatchesGlm)
{
    // The second up vector is rolled 30 degrees about the view direction. The third isn't
    // perpendicular to its view direction (-4, 6, 2), so the builder must straighten it as well as
    // scale it.
    struct Case {
        glm::vec3 eye, at, up;
    } cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
        {{160, 120, -16000}, {160, 120, 0}, {0.5f, 0.8660254f, 0}},
        {{3, -4, 5}, {-1, 2, 7}, {0, 0, 2}},
        {{10, 20, 30}, {0, 0, 0}, {0, -3, 0}},  // an up of length 3 is normalised
    };
    for (const Case& c : cases) {
        qfMatrix m;
        const float eye[3] = {c.eye.x, c.eye.y, c.eye.z}, at[3] = {c.at.x, c.at.y, c.at.z},
                    up[3] = {c.up.x, c.up.y, c.up.z};
        qfMatrix::LookAtLH(m, eye, at, up);
        ExpectNear(m, glm::lookAtLH(c.eye, c.at, c.up), "look-at");
    }
}

TEST(QfMatrixBuilders, ProjectionsMatchGlm)
{
    // A negative height swaps bottom and top: -224 gives 112 and -112, so the y scale turns
    // negative.
    struct Case {
        float a, b, zn, zf;
    } cases[] = {{640, 480, 1, 32000}, {320, -224, 1, 32000}, {2, 3, 0.5f, 100}, {1, -0.75f, 1, 32000}};
    for (const Case& c : cases) {
        qfMatrix m;
        qfMatrix::OrthoLH(m, c.a, c.b, c.zn, c.zf);
        ExpectNear(m, glm::orthoLH_ZO(-c.a / 2, c.a / 2, -c.b / 2, c.b / 2, c.zn, c.zf), "ortho");
        // Width and height are measured at the near plane, so the x scale is 2 * zn / width: 2 *
        // 0.5 / 2 = 0.5 for the third case.
        qfMatrix::PerspectiveLH(m, c.a, c.b, c.zn, c.zf);
        ExpectNear(m, glm::frustumLH_ZO(-c.a / 2, c.a / 2, -c.b / 2, c.b / 2, c.zn, c.zf), "frustum");
    }
    // Angles are in radians. In the last case the negative angle flips y, while the two negative
    // signs cancel in the x scale.
    struct FovCase {
        float fov, aspect, zn, zf;
    } fovs[] = {{1.0471976f, 4.0f / 3.0f, 1, 32000}, {0.5f, 1, 0.1f, 10}, {-1.2f, -1.5f, 1, 100}};
    for (const FovCase& c : fovs) {
        qfMatrix m;
        qfMatrix::PerspectiveFovLH(m, c.fov, c.aspect, c.zn, c.zf);
        ExpectNear(m, glm::perspectiveLH_ZO(c.fov, c.aspect, c.zn, c.zf), "perspective");
    }
}

// Each case makes a divisor zero: width, height, aspect, depth range or the tangent of half the
// angle. The expected value is therefore a plain identity, not a GLM projection.
TEST(QfMatrixBuilders, DegenerateProjectionsAreIdentity)
{
    const glm::mat4 identity(1.0f);
    struct Case {
        // One signature serves all three builders; for PerspectiveFovLH, a is the angle and b the
        // aspect.
        void (*build)(qfMatrix&, float, float, float, float);
        float a, b, zn, zf;
    } cases[] = {
        {qfMatrix::OrthoLH, 0, 10, 1, 100},          {qfMatrix::OrthoLH, 10, 0, 1, 100},
        {qfMatrix::OrthoLH, 10, 10, 7, 7},           {qfMatrix::PerspectiveLH, 10, 10, 5, 5},
        {qfMatrix::PerspectiveLH, 0, 10, 1, 100},    {qfMatrix::PerspectiveFovLH, 0, 1, 1, 100},
        {qfMatrix::PerspectiveFovLH, 1, 0, 1, 100},  {qfMatrix::PerspectiveFovLH, 1, 1, 3, 3},
    };
    for (const Case& c : cases) {
        qfMatrix m;
        m.m[3] = 99;  // stale contents must not survive
        c.build(m, c.a, c.b, c.zn, c.zf);
        ExpectNear(m, identity, "degenerate");
    }
}

TEST(QfMatrixBuilders, RotationsMatchGlm)
{
    // The single-axis builders turn clockwise seen down the axis; the axis builder
    // turns the other way, as GLM does.
    for (float angle : {0.3f, -1.1f, 3.0f}) {
        // The matrix is reused from builder to builder, so an element one of them fails to write
        // shows up as a leftover of the last.
        qfMatrix m;
        qfMatrix::SetXRotation(m, angle);
        ExpectNear(m, glm::rotate(glm::mat4(1), -angle, glm::vec3(1, 0, 0)), "x");
        qfMatrix::SetYRotation(m, angle);
        ExpectNear(m, glm::rotate(glm::mat4(1), -angle, glm::vec3(0, 1, 0)), "y");
        qfMatrix::SetZRotation(m, angle);
        ExpectNear(m, glm::rotate(glm::mat4(1), -angle, glm::vec3(0, 0, 1)), "z");
        for (glm::vec3 axis : {glm::vec3(0, 0, 1), glm::vec3(1, 2, 3), glm::vec3(-4, 0, 0.5f)}) {
            // A fresh copy for each call, because the builder writes the normalised axis back: (1,
            // 2, 3) becomes about (0.267, 0.535, 0.802).
            qfVector3 v{axis.x, axis.y, axis.z};
            qfMatrix::CreateRotationAxis(m, v, angle);
            ExpectNear(m, glm::rotate(glm::mat4(1), angle, axis), "axis");
            // The caller's axis comes back normalised.
            const glm::vec3 n = glm::normalize(axis);
            EXPECT_NEAR(v.x, n.x, 1e-6f);
            EXPECT_NEAR(v.y, n.y, 1e-6f);
            EXPECT_NEAR(v.z, n.z, 1e-6f);
        }
    }
}

TEST(QfMatrixBuilders, ProductAppliesTheFirstMatrixFirstAndTransposeSwaps)
{
    // Rotation, translation and uneven scaling don't commute, so a product taken in the wrong
    // order can't pass.
    const glm::mat4 a = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)), 0.7f, glm::vec3(1, 1, 0));
    const glm::mat4 b = glm::scale(glm::translate(glm::mat4(1), glm::vec3(-5, 0, 9)), glm::vec3(2, 3, 4));
    // Row vectors: p x A x B is GLM's B * A * p.
    ExpectNear(qfMatrix::Multiply(FromGlm(a), FromGlm(b)), b * a, "product by value");
    qfMatrix out;
    qfMatrix::Multiply(out, FromGlm(a), FromGlm(b));
    ExpectNear(out, b * a, "product");
    qfMatrix::Transpose(out, FromGlm(a));
    ExpectNear(out, glm::transpose(a), "transpose");
}

}  // namespace
