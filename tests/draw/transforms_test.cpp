// Depth, world transforms and their stack, the 2D and 3D view setters, and the
// bounds of rotated rectangles. The matrices live in the renderer, so a GL context
// is needed.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"

namespace {

// Depths are held to -16000..16000 with both ends included. The table covers a value past each
// end, the lower limit itself, and two values inside that must come back unchanged.
TEST(Depth, ClampsToTheDrawableRange)
{
    struct Case {
        float in, out;
    } cases[] = {{-20000, -16000}, {16000.5f, 16000}, {-16000, -16000}, {123.25f, 123.25f}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ClampDepth(c.in), c.out) << c.in;
    // The setter stores the clamped value, so 99999 reads back as 16000 from GR_Depth. That
    // variable is global, hence the reset to 0 at the end.
    GR_3D_Set_Depth(99999);
    EXPECT_EQ(GR_Depth, 16000);
    GR_3D_Set_Depth(0);
}

// Angles are in degrees and a positive one takes +x towards +y: at 90 about the origin, corner
// (10, 20) goes to (-20, 10), giving the bounds -20..0 by 0..10. A 10 by 10 square turned 45 about
// its centre reaches half its diagonal, 7.071, each way.
TEST(RotatedRect, BoundsOfTheTurnedCorners)
{
    struct Case {
        tagQFRECT in;
        float ox, oy, angle;
        tagQFRECT out;
    } cases[] = {
        {{0, 0, 10, 20}, 0, 0, 90, {-20, 0, 0, 10}},
        {{0, 0, 10, 20}, 0, 0, 0.000001f, {0, 0, 10, 20}},
        {{3, 4, 10, 20}, 0, 0, 0, {3, 4, 10, 20}},           // unchanged, left and top kept
        {{3, 4, 10, 20}, 0, 0, 180, {-10, -20, 0, 0}},       // left and top taken as 0
        {{0, 0, 10, 10}, 5, 5, 45, {5 - 7.0710678f, 5 - 7.0710678f, 5 + 7.0710678f, 5 + 7.0710678f}},
    };
    for (const Case& c : cases) {
        const tagQFRECT r = RotateRectAroundOrigin(c.in, c.ox, c.oy, c.angle);
        EXPECT_NEAR(r.left, c.out.left, 1e-4f) << c.angle;
        EXPECT_NEAR(r.top, c.out.top, 1e-4f) << c.angle;
        EXPECT_NEAR(r.right, c.out.right, 1e-4f) << c.angle;
        EXPECT_NEAR(r.bottom, c.out.bottom, 1e-4f) << c.angle;
    }
}

class Transforms : public GLBatch {
protected:
    // The world matrix and its stack are global state, so each test starts from identity and an
    // empty stack, whatever ran before.
    void SetUp() override
    {
        GLBatch::SetUp();
        GR_3D_Transform_Stack_Clear();
        GR_3D_Transform_Set_Identity();
    }
    void TearDown() override
    {
        GR_3D_Transform_Stack_Clear();
        GR_3D_Transform_Set_Identity();
        // The view test ends with this at -1, which flips projections vertically, so it goes back
        // to 1 for later tests.
        g_RenderTargetActive = 1;
        GLBatch::TearDown();
    }
    // Runs a point through the current world matrix. The call writes the result back into its
    // arguments, here the by-value copy, so the caller's point stays as it was.
    static glm::vec3 Transform(glm::vec3 p)
    {
        GR_3D_TransformVertex(p.x, p.y, p.z);
        return p;
    }
    static void ExpectMatrix(eMatrix which, const glm::mat4& expected, const char* what)
    {
        const float* m = Graphics::GetMatrixPtr(which);
        // The tolerance grows with the expected element: 1e-5 for a zero, but about 0.16 for one
        // of 16000, where a float cannot hold five decimals.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], glm::value_ptr(expected)[i], 1e-5f * (1 + std::fabs(glm::value_ptr(expected)[i])))
                << what << ", element " << i;
    }
};

// Cases run on one world matrix with no reset between them, so each begins with a Set form, which
// replaces what the last case left. Order shows in the Add cases: scaling by 2 then moving by 1
// takes x = 1 to 3, while moving first gives 4. A 90 degree Z rotation takes +x to -y, the
// opposite turn to RotateRectAroundOrigin, and the axis (0, 0, 5) shows that its length does not
// matter.
TEST_F(Transforms, SetAndAddFormsMoveAPoint)
{
    struct Case {
        void (*apply)();
        glm::vec3 in, out;
    } cases[] = {
        {[] { GR_3D_Transform_Set_Translation(5, 6, 7); }, {1, 1, 1}, {6, 7, 8}},
        {[] { GR_3D_Transform_Set_Scaling(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        {[] { GR_3D_Transform_Set_Rotation_Z(90); }, {1, 0, 0}, {0, -1, 0}},
        {[] { GR_3D_Transform_Set_Rotation_Axis(0, 0, 1, 90); }, {1, 0, 0}, {0, -1, 0}},
        {[] { GR_3D_Transform_Set_Rotation_X(90); }, {0, 1, 0}, {0, 0, -1}},
        {[] { GR_3D_Transform_Set_Rotation_Y(90); }, {0, 0, 1}, {-1, 0, 0}},
        {[] { GR_3D_Transform_Set_Rotation_Axis(1, 0, 0, 90); }, {0, 1, 0}, {0, 0, -1}},
        // Added transforms apply after the existing ones.
        {[] { GR_3D_Transform_Set_Scaling(2, 2, 2); GR_3D_Transform_Add_Translation(1, 0, 0); }, {1, 1, 1}, {3, 2, 2}},
        {[] { GR_3D_Transform_Set_Translation(1, 0, 0); GR_3D_Transform_Add_Scaling(2, 2, 2); }, {1, 1, 1}, {4, 2, 2}},
        {[] { GR_3D_Transform_Set_Translation(1, 0, 0); GR_3D_Transform_Add_Rotation_Z(90); }, {0, 0, 0}, {0, -1, 0}},
        {[] { GR_3D_Transform_Set_Translation(0, 1, 0); GR_3D_Transform_Add_Rotation_X(90); }, {0, 0, 0}, {0, 0, -1}},
        {[] { GR_3D_Transform_Set_Translation(0, 0, 1); GR_3D_Transform_Add_Rotation_Y(90); }, {0, 0, 0}, {-1, 0, 0}},
        {[] { GR_3D_Transform_Set_Translation(1, 0, 0); GR_3D_Transform_Add_Rotation_Axis(0, 0, 5, 90); }, {0, 0, 0},
         {0, -1, 0}},
    };
    int i = 0;
    for (const Case& c : cases) {
        c.apply();
        const glm::vec3 got = Transform(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f) << "case " << i;
        EXPECT_NEAR(got.y, c.out.y, 1e-5f) << "case " << i;
        EXPECT_NEAR(got.z, c.out.z, 1e-5f) << "case " << i;
        ++i;
    }
}

TEST_F(Transforms, StackHoldsFiftyOneMatrices)
{
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    // Entry i holds a translation by i, so the x of a transformed origin tells which entry was
    // loaded last.
    for (int i = 0; i < kWorldStackSize; ++i) {
        GR_3D_Transform_Set_Translation(float(i), 0, 0);
        EXPECT_TRUE(GR_3D_Transform_Stack_Push()) << i;
    }
    // A push on a full stack is refused and leaves the top index at 50.
    EXPECT_FALSE(GR_3D_Transform_Stack_Push());
    EXPECT_EQ(mstacktop, kWorldStackSize - 1);
    // Identity first, so that the 50 read next can only have come from the stack.
    GR_3D_Transform_Set_Identity();
    EXPECT_TRUE(GR_3D_Transform_Stack_Top());      // top leaves the entry
    EXPECT_EQ(Transform({0, 0, 0}).x, 50);
    EXPECT_TRUE(GR_3D_Transform_Stack_Discard());  // discard leaves the world matrix
    EXPECT_EQ(Transform({0, 0, 0}).x, 50);
    // Discard dropped entry 50, so the pop loads 49.
    EXPECT_TRUE(GR_3D_Transform_Stack_Pop());
    EXPECT_EQ(Transform({0, 0, 0}).x, 49);
    GR_3D_Transform_Stack_Clear();
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    for (bool (*op)() : {GR_3D_Transform_Stack_Pop, GR_3D_Transform_Stack_Top, GR_3D_Transform_Stack_Discard})
        EXPECT_FALSE(op());
    EXPECT_EQ(Transform({0, 0, 0}).x, 49);         // failed operations leave the world matrix
}

TEST_F(Transforms, ViewSettersOnScreenAndSurface)
{
    // 1 stands for drawing to the screen and -1 for a surface; the sign flips the projection's y
    // axis and leaves the view matrix alone.
    for (int target : {1, -1}) {
        g_RenderTargetActive = target;
        const float sign = float(target);
        // The view centres on the rectangle: 10 + 320 / 2 = 170 and 20 + 240 / 2 = 140. With the
        // eye at z = -16000, near 1 and far 32000 cover z from -15999 to 16000.
        GR_3D_Projection_Ortho(10, 20, 320, 240, 30);
        // The angle rolls the camera through its up vector, negated and in radians: 30 degrees
        // gives about (-0.5, 0.866, 0).
        const float a = 30 * -3.1415927f / 180;
        ExpectMatrix(eMatrix_View,
                     glm::lookAtLH(glm::vec3(170, 140, -16000), glm::vec3(170, 140, 0),
                                   glm::vec3(std::sin(a), std::cos(a), 0)),
                     "ortho view");
        ExpectMatrix(eMatrix_Projection, glm::orthoLH_ZO(-160.f, 160.f, 120.f * sign, -120.f * sign, 1.f, 32000.f),
                     "ortho projection");
        EXPECT_TRUE(g_ProjIsOrtho);
        EXPECT_TRUE(CSprite::ms_ignoreCull);

        // The eye stands back by the rectangle's width, 200, from its centre (100, 50).
        GR_3D_Projection_Perspective(0, 0, 200, 100, 0);
        ExpectMatrix(eMatrix_View, glm::lookAtLH(glm::vec3(100, 50, -200), glm::vec3(100, 50, 0), glm::vec3(0, 1, 0)),
                     "perspective view");
        EXPECT_FALSE(g_ProjIsOrtho);
        EXPECT_FALSE(CSprite::ms_ignoreCull);
        // At z = 0 the view spans exactly the rectangle: its corner lands on the clip edge.
        const glm::mat4 view = glm::make_mat4(Graphics::GetMatrixPtr(eMatrix_View));
        const glm::mat4 projection = glm::make_mat4(Graphics::GetMatrixPtr(eMatrix_Projection));
        // In view space the corner is 100 right of centre at distance 200, and the division by w
        // brings it to 1. The sign of y depends on the target, so only its size is checked.
        const glm::vec4 corner = projection * view * glm::vec4(200, 100, 0, 1);
        EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(corner.y / corner.w), 1.0f, 1e-4f);

        GR_3D_Projection_LookAt_Ext(0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 1.5f, 2, 500);
        // Negating both field of view and aspect flips y alone: the x scale divides by their
        // product, where the two signs cancel.
        ExpectMatrix(eMatrix_Projection, glm::perspectiveLH_ZO(60 * 0.017453292f * sign, 1.5f * sign, 2.f, 500.f),
                     "look-at projection");
        EXPECT_EQ(g_ProjNear, 2);
        EXPECT_EQ(g_ProjFar, 500);
        // This form takes no lens arguments, and only its view matrix is checked.
        GR_3D_Projection_LookAt(1, 2, 3, 4, 5, 6, 0, 0, 1);
        ExpectMatrix(eMatrix_View, glm::lookAtLH(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6), glm::vec3(0, 0, 1)),
                     "look-at view");
    }
}

}  // namespace
