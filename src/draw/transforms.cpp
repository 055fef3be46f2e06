// Drawing depth, view and projection setters, world transforms and their stack.
#include "draw/transforms.h"

#include <algorithm>
#include <cmath>

#include "core/qf_value.h"
#include "draw/sprite.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"

// Holds the depth given to drawn vertices and builds the view, projection and world matrices
// stored through Graphics. Setters that change the projection also update g_ProjIsOrtho,
// g_ProjNear, g_ProjFar and the sprite cull flag, which must stay in step with it. World setters
// replace the world matrix, while the Add members read it back, multiply and store it. The stack
// keeps copies of that matrix in a fixed array. Angles here are in degrees, unlike the radians of
// the texture drawing members.
float GR_Depth = 0.0f;

namespace {

constexpr float kDegToRad = 0.017453292f;
qfMatrix mstack[kWorldStackSize];

qfMatrix World()
{
    qfMatrix w;
    Graphics::GetMatrix(eMatrix_World, w.m);
    return w;
}

void SetWorld(const qfMatrix& w) { Graphics::SetMatrix(eMatrix_World, w.m); }
// The current world is the first operand. Matrix products depend on order, so swapping the two
// would change how successive Add calls combine.
void AddWorld(const qfMatrix& t) { SetWorld(qfMatrix::Multiply(World(), t)); }

qfMatrix Translation(float x, float y, float z)
{
    qfMatrix t = qfMatrix::Identity();
    // Elements 12 to 14 hold the translation, the same ones GR_3D_TransformVertex adds to its
    // result.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

qfMatrix Scaling(float x, float y, float z)
{
    qfMatrix t = qfMatrix::Identity();
    t.m[0] = x;
    t.m[5] = y;
    t.m[10] = z;
    return t;
}

qfMatrix Rotation(void (*build)(qfMatrix&, float), float angle)
{
    qfMatrix t;
    build(t, angle * kDegToRad);
    return t;
}

qfMatrix AxisRotation(float x, float y, float z, float angle)
{
    qfVector3 axis{x, y, z};
    qfMatrix t;
    // The axis builder turns the other way round to the single-axis ones.
    qfMatrix::CreateRotationAxis(t, axis, -angle * kDegToRad);
    return t;
}

void SetViewAndProjection(const qfVector3& eye, const qfVector3& at, const qfVector3& up, const qfMatrix& projection)
{
    qfMatrix view;
    // Passes the address of each x as the start of three floats, so x, y and z must stay adjacent
    // in qfVector3.
    qfMatrix::LookAtLH(view, &eye.x, &at.x, &up.x);
    Graphics::SetMatrix(eMatrix_View, view.m);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
}

}  // namespace

// Index of the newest saved matrix, -1 when there is none; entries of mstack above it are stale.
int mstacktop = -1;

float ClampDepth(float depth) { return std::clamp(depth, -16000.0f, 16000.0f); }
void GR_3D_Set_Depth(float depth) { GR_Depth = ClampDepth(depth); }

void GR_3D_Projection_LookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                             float yUp, float zUp)
{
    const float eye[3] = {xFrom, yFrom, zFrom}, at[3] = {xTo, yTo, zTo}, up[3] = {xUp, yUp, zUp};
    qfMatrix view;
    qfMatrix::LookAtLH(view, eye, at, up);
    // Only the view changes here; the projection and the values recorded with it stay as they
    // were.
    Graphics::SetMatrix(eMatrix_View, view.m);
}

void GR_3D_Projection_LookAt_Ext(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                                 float yUp, float zUp, float angle, float aspect, float zNear, float zFar)
{
    GR_3D_Projection_LookAt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
    g_ProjIsOrtho = 0;
    g_ProjNear = zNear;
    g_ProjFar = zFar;
    // On a surface the sign flips y back.
    const float sign = float(g_RenderTargetActive);
    qfMatrix projection;
    // The vertical scale changes sign with the field of view. The horizontal one is that scale
    // divided by the aspect, so negating both leaves x alone and flips only y.
    qfMatrix::PerspectiveFovLH(projection, angle * kDegToRad * sign, aspect * sign, zNear, zFar);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
    CSprite::ms_ignoreCull = false;
}

void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle)
{
    const float a = angle * -3.1415927f / 180.0f;
    qfMatrix projection;
    // The eye sits at z -16000, so planes at 1 and 32000 cover depths from -15999 to 16000, in
    // line with the range ClampDepth allows.
    qfMatrix::OrthoLH(projection, w, -(h * float(g_RenderTargetActive)), 1.0f, 32000.0f);
    // Eye and target share the centre of the view, so the camera looks straight along z. The angle
    // turns only the up vector: 0 gives (0, 1, 0) and 90 gives (-1, 0, 0).
    SetViewAndProjection({x + w / 2.0f, y + h / 2.0f, -16000.0f}, {x + w / 2.0f, y + h / 2.0f, 0.0f},
                         {std::sin(a), std::cos(a), 0.0f}, projection);
    g_ProjIsOrtho = 1;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
    CSprite::ms_ignoreCull = true;
}

void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle)
{
    const float a = angle * -kDegToRad;
    qfMatrix projection;
    // The near plane at distance 1 is 1 wide and h / w high. The eye is w away from z 0, so for
    // 640 by 480 the view there spans 640 by 480, one unit per pixel.
    qfMatrix::PerspectiveLH(projection, w / w, (h / w) * float(g_RenderTargetActive), 1.0f, 32000.0f);
    SetViewAndProjection({x + w / 2.0f, y + h / 2.0f, -w}, {x + w / 2.0f, y + h / 2.0f, 0.0f},
                         {std::sin(a), std::cos(a), 0.0f}, projection);
    g_ProjIsOrtho = 0;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
    CSprite::ms_ignoreCull = false;
}

void GR_3D_Transform_Set_Identity() { SetWorld(qfMatrix::Identity()); }
void GR_3D_Transform_Set_Translation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_Transform_Set_Scaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Set_Rotation_X(float angle) { SetWorld(Rotation(qfMatrix::SetXRotation, angle)); }
void GR_3D_Transform_Set_Rotation_Y(float angle) { SetWorld(Rotation(qfMatrix::SetYRotation, angle)); }
void GR_3D_Transform_Set_Rotation_Z(float angle) { SetWorld(Rotation(qfMatrix::SetZRotation, angle)); }
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float angle)
{
    SetWorld(AxisRotation(x, y, z, angle));
}
void GR_3D_Transform_Add_Translation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_Transform_Add_Scaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Add_Rotation_X(float angle) { AddWorld(Rotation(qfMatrix::SetXRotation, angle)); }
void GR_3D_Transform_Add_Rotation_Y(float angle) { AddWorld(Rotation(qfMatrix::SetYRotation, angle)); }
void GR_3D_Transform_Add_Rotation_Z(float angle) { AddWorld(Rotation(qfMatrix::SetZRotation, angle)); }
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float angle)
{
    AddWorld(AxisRotation(x, y, z, angle));
}

// Forgets the saved matrices without touching the current world.
void GR_3D_Transform_Stack_Clear() { mstacktop = -1; }
bool GR_3D_Transform_Stack_Empty() { return mstacktop < 0; }

bool GR_3D_Transform_Stack_Push()
{
    // A full stack saves nothing. A caller that ignores the false and pops later would get an
    // older matrix.
    if (mstacktop >= kWorldStackSize - 1) return false;
    // The world is copied and stays in force, so transforms can be added to it straight after a
    // push.
    mstack[++mstacktop] = World();
    return true;
}

bool GR_3D_Transform_Stack_Pop()
{
    if (mstacktop < 0) return false;
    SetWorld(mstack[mstacktop--]);
    return true;
}

bool GR_3D_Transform_Stack_Top()
{
    if (mstacktop < 0) return false;
    // Restores the saved world but keeps it on the stack, so it can be restored again.
    SetWorld(mstack[mstacktop]);
    return true;
}

bool GR_3D_Transform_Stack_Discard()
{
    if (mstacktop < 0) return false;
    // Drops the newest entry and leaves the current world as it is.
    --mstacktop;
    return true;
}

void GR_3D_TransformVertex(float& x, float& y, float& z)
{
    const float* w = Graphics::GetMatrixPtr(eMatrix_World);
    // The inputs are copied because x, y and z are references overwritten one by one, and each
    // result needs all three old values.
    const float px = x, py = y, pz = z;
    x = w[0] * px + w[4] * py + w[8] * pz + w[12];
    y = w[1] * px + w[5] * py + w[9] * pz + w[13];
    z = w[2] * px + w[6] * py + w[10] * pz + w[14];
}

tagQFRECT RotateRectAroundOrigin(const tagQFRECT& rect, float originX, float originY, float angle)
{
    if (std::fabs(double(angle)) <= g_TWSMathEpsilon) return rect;
    const double r = double(angle) * 3.1415927410125732 / 180.0;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    // The rectangle is taken to start at (0, 0), with right and bottom as its width and height.
    const float xs[2] = {0.0f, rect.right}, ys[2] = {0.0f, rect.bottom};
    tagQFRECT out{};
    bool first = true;
    for (float px : xs)
        for (float py : ys) {
            // With y downwards a positive angle turns clockwise. A 10 by 4 rectangle turned 90
            // degrees about (0, 0) gets corners (0, 0), (-4, 0), (0, 10) and (-4, 10), so the
            // result is -4, 0, 0, 10.
            const float x = c * (px - originX) - s * (py - originY) + originX;
            const float y = s * (px - originX) + c * (py - originY) + originY;
            // The first corner seeds the box; starting from zeros would stretch the result to
            // include (0, 0).
            if (first) out = {x, y, x, y};
            out.left = std::min(out.left, x);
            out.top = std::min(out.top, y);
            out.right = std::max(out.right, x);
            out.bottom = std::max(out.bottom, y);
            first = false;
        }
    return out;
}
