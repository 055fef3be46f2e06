// The renderer's view arithmetic without a context: the matrix builders against GLM,
// the room-space extents of a view, the view area recovered from matrices, and the
// view frustum's planes.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"

namespace {

constexpr float kPi = 3.14159265f;

// Compares the sixteen floats in storage order, so both matrices must use the same layout. GLM
// stores columns one after another, and agreement with it pins that layout for qfMatrix as well. A
// tolerance of 0 asks for equal values.
void ExpectMatrixNear(const float* actual, const float* expected, float tolerance)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// A 2-D camera's matrices for a view rectangle turned by angle degrees.
void CameraMatrices(float x, float y, float w, float h, float angle, qfMatrix* view, qfMatrix* projection)
{
    // The camera looks along +z at the rectangle's centre from z = -16000. With the near plane at
    // 1 and the far plane at 32000 it sees z from -15999 to 16000, which puts the room's plane z =
    // 0 in the middle.
    const float eye[3] = {x + w / 2, y + h / 2, -16000.0f};
    const float target[3] = {x + w / 2, y + h / 2, 0.0f};
    // The up vector carries the turn: angle 0 gives (0, 1, 0) and angle 90 gives (-1, 0, 0).
    const float up[3] = {std::sin(-angle * kPi / 180.0f), std::cos(-angle * kPi / 180.0f), 0.0f};
    qfMatrix::LookAtLH(*view, eye, target, up);
    qfMatrix::OrthoLH(*projection, w, h, 1.0f, 32000.0f);
}

void ExpectExtents(const tagQFRECT& r, float left, float top, float right, float bottom, float tolerance)
{
    EXPECT_NEAR(r.left, left, tolerance);
    EXPECT_NEAR(r.top, top, tolerance);
    EXPECT_NEAR(r.right, right, tolerance);
    EXPECT_NEAR(r.bottom, bottom, tolerance);
}

}  // namespace

TEST(ViewMatrices, BuildersAgreeWithGLM)
{
    struct Case {
        glm::vec3 eye, target, up;
        float w, h, zn, zf;
    };
    const Case cases[] = {
        {{160, 120, -16000}, {160, 120, 0}, {-0.0f, 1, 0}, 320, -240, 1, 32000},   // the window's default view
        {{50, -20, -16000}, {50, -20, 0}, {0.5f, 0.8660254f, 0}, 100, 50, 1, 32000},
        {{3, 4, 5}, {-2, 1, 9}, {0, 0, 1}, 8, 6, 0.5f, 100},
        {{0, 0, -1}, {0, 0, 0}, {0, 2, 0}, 1, 1, 0, 32000},                         // an unnormalised up
    };
    for (const Case& c : cases) {
        qfMatrix view, projection;
        const float eye[3] = {c.eye.x, c.eye.y, c.eye.z}, target[3] = {c.target.x, c.target.y, c.target.z},
                    up[3] = {c.up.x, c.up.y, c.up.z};
        qfMatrix::LookAtLH(view, eye, target, up);
        const glm::mat4 glmView = glm::lookAtLH(c.eye, c.target, c.up);
        // Near 16000 neighbouring floats lie about 0.001 apart, so the translation terms allow no
        // tighter tolerance than this.
        ExpectMatrixNear(view.m, glm::value_ptr(glmView), 1e-3f);
        qfMatrix::OrthoLH(projection, c.w, c.h, c.zn, c.zf);
        // GLM takes edges where OrthoLH takes sizes, so half of each size goes to either side of
        // zero. A height of -240 gives bottom 120 and top -120, hence a y scale of 2 / -240: the
        // negative height turns y over.
        const glm::mat4 glmProjection = glm::orthoLH_ZO(-c.w / 2, c.w / 2, -c.h / 2, c.h / 2, c.zn, c.zf);
        ExpectMatrixNear(projection.m, glm::value_ptr(glmProjection), 1e-6f);
        // The inverse undoes the view, as GLM's does.
        qfMatrix inverse = view;
        inverse.Invert();
        ExpectMatrixNear(inverse.m, glm::value_ptr(glm::inverse(glmView)), 2e-2f);
    }
    qfMatrix degenerate;
    // A width of 0 would divide by zero; the builder answers with the identity instead.
    qfMatrix::OrthoLH(degenerate, 0, 10, 1, 100);
    ExpectMatrixNear(degenerate.m, qfMatrix::Identity().m, 0);
    qfMatrix singular{};
    // With a single non-zero element the determinant is 0, so there is no inverse to compute.
    singular.m[0] = 5;
    const qfMatrix before = singular;
    singular.Invert();
    ExpectMatrixNear(singular.m, before.m, 0);                  // left as it was
}

TEST(ViewExtents, TheVisibleRoomGrowsToCoverPartialPixelsAndRotation)
{
    struct Case {
        float x, y, w, h, angle;
        tagQFRECT expected;
    };
    // An unrotated view gets 0.999 added on each side. A turned one gets the bounding box about
    // its centre, with half width w/2 |cos| + h/2 |sin|: 200 x 100 at 90 degrees has centre (100,
    // 50) and half sizes 50 and 100, so x runs 50 to 150 and y -50 to 150.
    const Case cases[] = {
        {0, 0, 320, 240, 0, {-0.999f, -0.999f, 320.999f, 240.999f}},
        {10, 20, 100, 50, 0.0005f, {9.001f, 19.001f, 110.999f, 70.999f}},   // too small a turn to count
        {0, 0, 200, 100, 90, {50, -50, 150, 150}},                        // 100 wide, 200 high, same centre
        {0, 0, 200, 100, -90, {50, -50, 150, 150}},
        {0, 0, 100, 100, 45, {50 - 70.7107f, 50 - 70.7107f, 50 + 70.7107f, 50 + 70.7107f}},
        {-40, 8, 60, 20, 180, {-40, 8, 20, 28}},                           // turned over: no margin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const tagQFRECT r = SetViewExtents(c.x, c.y, c.w, c.h, c.angle);
        ExpectExtents(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom, 2e-3f);
        // The returned rectangle and the global one must be identical, hence the tolerance of 0.
        ExpectExtents(g_roomExtents, r.left, r.top, r.right, r.bottom, 0);
    }
}

TEST(ViewExtents, TheViewAreaComesBackFromACamerasMatrices)
{
    struct Case {
        float x, y, w, h, angle;
    };
    const Case cases[] = {{0, 0, 320, 224, 0}, {100, -50, 640, 360, 30}, {-12, 7, 64, 48, 200}, {5, 5, 10, 40, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        qfMatrix view, projection;
        CameraMatrices(c.x, c.y, c.w, c.h, c.angle, &view, &projection);
        const tagQFRECT expected = SetViewExtents(c.x, c.y, c.w, c.h, c.angle);
        // SetViewExtents has just left the right answer in the global. Clearing it makes sure that
        // the later comparison sees what UpdateViewExtents writes.
        g_roomExtents = {};
        UpdateViewExtents(view, projection, nullptr, nullptr);
        EXPECT_NEAR(g_ViewAreaX, c.x, 0.05f);
        EXPECT_NEAR(g_ViewAreaY, c.y, 0.05f);
        EXPECT_NEAR(g_ViewAreaW, c.w, 0.05f);
        EXPECT_NEAR(g_ViewAreaH, c.h, 0.05f);
        // The angle is measured from the view's up; its cosine is the turn's either way round.
        EXPECT_NEAR(std::cos(g_ViewAreaA * kPi / 180.0f), std::cos(c.angle * kPi / 180.0f), 1e-3f);
        ExpectExtents(g_roomExtents, expected.left, expected.top, expected.right, expected.bottom, 0.1f);

        // The caller's own inverses give the same area.
        qfMatrix inverseView = view, inverseViewProjection;
        inverseView.Invert();
        // The view comes before the projection in the product; the other order would give a
        // different matrix and so a different inverse.
        qfMatrix::Multiply(inverseViewProjection, view, projection);
        inverseViewProjection.Invert();
        // Kept aside because the next call overwrites the same globals.
        const float area[4] = {g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH};
        UpdateViewExtents(view, projection, &inverseView, &inverseViewProjection);
        EXPECT_NEAR(g_ViewAreaX, area[0], 1e-3f);
        EXPECT_NEAR(g_ViewAreaY, area[1], 1e-3f);
        EXPECT_NEAR(g_ViewAreaW, area[2], 1e-3f);
        EXPECT_NEAR(g_ViewAreaH, area[3], 1e-3f);
    }
}

TEST(ViewExtents, APerspectiveViewSeesTheWholeRoomOrOnePixelWithoutOne)
{
    qfMatrix view = qfMatrix::Identity(), projection = qfMatrix::Identity();
    // With element 11 at 1 and element 15 at 0, the output w comes from z and is no longer a
    // constant 1. That is what makes the projection a perspective one.
    projection.m[11] = 1.0f;
    projection.m[15] = 0.0f;
    // Without a room callback the view falls back to a 1 x 1 area at the origin, and the margin
    // turns that into -0.999 to 1.999.
    g_pCurrentRoomSize = nullptr;
    UpdateViewExtents(view, projection, nullptr, nullptr);
    EXPECT_EQ(g_ViewAreaW, 1.0f);
    EXPECT_EQ(g_ViewAreaH, 1.0f);
    EXPECT_EQ(g_ViewAreaA, 0.0f);
    ExpectExtents(g_roomExtents, -0.999f, -0.999f, 1.999f, 1.999f, 1e-6f);

    g_pCurrentRoomSize = [](int32_t* w, int32_t* h) {
        *w = 1024;
        *h = 768;
        return true;
    };
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectExtents(g_roomExtents, -0.999f, -0.999f, 1024.999f, 768.999f, 1e-3f);
    // The callback is global, so it is cleared again before other tests run.
    g_pCurrentRoomSize = nullptr;
}

// A projection that drops y (as a script's matrix_set can make) flattens the view to no
// height: the view counts as unrotated, and its area and extents stay numbers.
TEST(ViewExtents, AViewOfNoHeightIsUnrotated)
{
    qfMatrix view = qfMatrix::Identity(), projection;
    qfMatrix::OrthoLH(projection, 100, 50, 1, 32000);
    // Elements 4 to 7 hold what the input y contributes. Zeroing them makes the projection
    // singular, so dividing by the recovered height or measuring an angle from it could give NaN
    // or infinity.
    for (int i = 4; i < 8; ++i) projection.m[i] = 0.0f;
    UpdateViewExtents(view, projection, nullptr, nullptr);
    EXPECT_EQ(g_ViewAreaH, 0.0f);
    EXPECT_EQ(g_ViewAreaA, 0.0f);
    EXPECT_GT(g_ViewAreaW, 0.0f);
    for (float v : {g_ViewAreaX, g_ViewAreaY, g_roomExtents.left, g_roomExtents.top, g_roomExtents.right,
                    g_roomExtents.bottom})
        EXPECT_TRUE(std::isfinite(v)) << v;
    // SetViewExtents writes the global extents too, so the matrices are applied once more before
    // comparing. With a tolerance of 0, both routes must give the same numbers for a height of 0.
    const tagQFRECT expected = SetViewExtents(g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, 0.0f, 0.0f);
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectExtents(g_roomExtents, expected.left, expected.top, expected.right, expected.bottom, 0);
}

TEST(ViewFrustum, PlanesKeepWhatTheViewSeesOnTheirInside)
{
    qfMatrix view, projection, viewProjection;
    CameraMatrices(0, 0, 100, 50, 0, &view, &projection);
    qfMatrix::Multiply(viewProjection, view, projection);
    qfFrustum frustum{};
    frustum.FromViewProjMat(viewProjection.m);
    // The normals have unit length, so the plane equation evaluated below is a true distance in
    // room units.
    for (const auto& p : frustum.planes) EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f);

    struct Case {
        float x, y, z;
        int outside;                              // the plane it falls behind; -1 inside all
    };
    // Each outside point lies behind exactly one plane, which fixes the planes' order: 0 and 1
    // bound x, 2 and 3 bound y (2 at the large end), 4 is near and 5 is far. At z = -16500 a point
    // is behind the eye; at 17000 it is past the far limit of 16000.
    const Case cases[] = {
        {50, 25, 0, -1}, {1, 1, 100, -1},
        {-10, 25, 0, 0}, {150, 25, 0, 1}, {50, 60, 0, 2}, {50, -5, 0, 3},
        {50, 25, -16500, 4}, {50, 25, 17000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        for (int i = 0; i < 6; ++i) {
            const float* p = frustum.planes[i];
            const float distance = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
            if (i == c.outside) EXPECT_LT(distance, 0.0f) << "plane " << i;
            else EXPECT_GE(distance, 0.0f) << "plane " << i;
        }
    }
}
