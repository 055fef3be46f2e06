// CInstance's motion values, path state, image and sprite state and the lazily
// computed bounding box.
//
// Motion values are kept consistent both ways: setting a component derives the
// polar pair and the other way round, in single precision, snapping results
// that land within 0.0001 of a whole number. Every setter that can move the box
// marks it out of date (bit 0x8) and tells the collision tree; the box is
// recomputed only when read.
//
// What the sprite, mask and skeletons make of the instance (frame counts, the
// frames track, skeleton animations, the box's shape) is the world's
// (world/instance_shape.cpp), and the collision tree the runner's: both are reached
// through core/instance_hooks.h. Following a path is world/instance_path.cpp's.
#include <algorithm>
#include <cmath>

#include "core/float_maths.h"
#include "core/instance.h"
#include "core/instance_hooks.h"
#include "core/profiler_hooks.h"
#include "core/runtime_error.h"

// ---------------------------------------------------------------- helpers

// Motion values that land next to a whole number become that number, so that
// exact directions and speeds survive the trigonometry. A zero is always +0: a
// tiny negative component or a rightward direction must not read as -0.
static float Snap(float value)
{
    const float whole = RoundEven(value);
    return std::fabs(value - whole) < 0.0001f ? whole + 0.0f : value;
}

// ---------------------------------------------------------------- motion

void CInstance::SetPosition(float x, float y)
{
    if (SkeletonAnimation() == nullptr && x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    MarkBoxDirty();
}

void CInstance::SetDirection(float direction)
{
    direction = std::fmod(direction, 360.0f);
    if (direction < 0.0f) direction += 360.0f;
    i_direction = direction;
    Compute_Speed2();
    MarkBoxDirty();
}

void CInstance::SetSpeed(float speed)
{
    if (speed == i_speed) return;
    i_speed = speed;
    Compute_Speed2();
    MarkBoxDirty();
}

void CInstance::SetHspeed(float hspeed)
{
    if (hspeed == i_hspeed) return;
    i_hspeed = hspeed;
    Compute_Speed1();
    MarkBoxDirty();
}

void CInstance::SetVspeed(float vspeed)
{
    if (vspeed == i_vspeed) return;
    i_vspeed = vspeed;
    Compute_Speed1();
    MarkBoxDirty();
}

void CInstance::Compute_Speed1()
{
    const float h = i_hspeed, v = i_vspeed;
    float direction = i_direction;
    if (h != 0.0f) {
        const float a = std::atan2(v, h) * 180.0f / kPiFloat;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (v > 0.0f) {
        direction = 270.0f;
    } else if (v < 0.0f) {
        direction = 90.0f;
    }
    i_direction = std::fmod(Snap(direction), 360.0f);
    i_speed = Snap(std::sqrt(h * h + v * v));
}

void CInstance::Compute_Speed2()
{
    const float d = Radians(i_direction);
    i_hspeed = Snap(i_speed * std::cos(d));
    i_vspeed = Snap(-i_speed * std::sin(d));
}

void CInstance::AddTo_Speed(float direction, float amount)
{
    const float d = Radians(direction);
    i_hspeed += amount * std::cos(d);
    i_vspeed -= amount * std::sin(d);
    Compute_Speed1();
}

void CInstance::Adapt_Speed()
{
    if (i_friction != 0.0f && i_speed != 0.0f) {
        const float speed = i_speed > 0.0f ? i_speed - i_friction : i_speed + i_friction;
        if ((i_speed > 0.0f && speed < 0.0f) || (i_speed < 0.0f && speed > 0.0f)) {
            i_speed = 0.0f;
            i_hspeed = 0.0f;
            i_vspeed = 0.0f;
        } else if (speed != i_speed) {
            i_speed = speed;
            Compute_Speed2();
        }
    }
    if (i_gravity != 0.0f) AddTo_Speed(i_gravitydir, i_gravity);
}

// ---------------------------------------------------------------- paths

// Path positions are 0..1; a NaN position starts the path.
static float ClampPathPosition(float position)
{
    if (!(position > 0.0f)) return 0.0f;
    return position > 1.0f ? 1.0f : position;
}

void CInstance::SetPathIndex(int index) { PathData()->i_pathindex = index; }

void CInstance::SetPathPosition(float position) { PathData()->i_pathposition = ClampPathPosition(position); }

void CInstance::SetPathPositionPrevious(float position)
{
    PathData()->i_pathpositionprevious = ClampPathPosition(position);
}

// ---------------------------------------------------------------- sprite and image state

void CInstance::SetSpriteIndex(int index)
{
    if (index == i_spriteindex) return;
    i_lastImageNumber = -1.0f;
    i_spriteindex = index;
    const int32_t frames = g_InstanceShapeHooks.spriteChanged != nullptr ? g_InstanceShapeHooks.spriteChanged(this) : 0;
    if (std::trunc(i_imageindex) >= float(frames)) {
        if (g_InstanceShapeHooks.followFrame != nullptr) g_InstanceShapeHooks.followFrame(this, 0.0f);
        i_imageindex = 0.0f;
    }
    i_imageadvance = 0.0f;
    MarkBoxDirty();
}

void CInstance::Set_MaskIndex(int index)
{
    if (index == i_maskindex) return;
    i_maskindex = index;
    MarkBoxDirty();
}

void CInstance::SetImageIndexExt(float index)
{
    if (g_InstanceShapeHooks.followFrame != nullptr) g_InstanceShapeHooks.followFrame(this, index);
    i_imageindex = index;
}

float CInstance::GetImageIndex()
{
    if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
    if (m_pSkeletonAnimation == nullptr || g_InstanceShapeHooks.imageIndex == nullptr) return i_imageindex;
    return g_InstanceShapeHooks.imageIndex(this);
}

float CInstance::GetImageNumber()
{
    return g_InstanceShapeHooks.imageNumber != nullptr ? g_InstanceShapeHooks.imageNumber(this) : 0.0f;
}

void CInstance::UpdateUntransformed()
{
    if (i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f && i_imageblend == 0xFFFFFF &&
        i_imagealpha == 1.0f)
        m_Instflags |= INSTFLAG_UNTRANSFORMED;
    else
        m_Instflags &= ~uint32_t(INSTFLAG_UNTRANSFORMED);
}

void CInstance::SetImageScaleX(float scale)
{
    if (scale == i_imagescalex) return;
    i_imagescalex = scale;
    UpdateUntransformed();
    MarkBoxDirty();
}

void CInstance::SetImageScaleY(float scale)
{
    if (scale == i_imagescaley) return;
    i_imagescaley = scale;
    UpdateUntransformed();
    MarkBoxDirty();
}

void CInstance::SetImageAngle(float angle)
{
    if (angle == i_imageangle) return;
    if (std::isnan(angle)) QFError("Attempting to set image angle to NaN");
    i_imageangle = angle;
    UpdateUntransformed();
    MarkBoxDirty();
}

int CInstance::GetTimer(int n) const { return n >= 0 && n < 12 ? i_timer[n] : -1; }

void CInstance::SetTimer(int n, int value)
{
    if (n >= 0 && n < 12) i_timer[n] = value;
}

// ---------------------------------------------------------------- skeleton state

CSkeletonInstance* CInstance::SkeletonAnimation()
{
    return g_InstanceShapeHooks.skeletonAnimation != nullptr ? g_InstanceShapeHooks.skeletonAnimation(this) : nullptr;
}

// ---------------------------------------------------------------- bounding box

// Returns 0 when the box was current, else what Compute_BoundingBox returns.
int CInstance::Maybe_Compute_BoundingBox(bool updateTree)
{
    const bool outOfDate = g_InstanceShapeHooks.boxOutOfDate != nullptr ? g_InstanceShapeHooks.boxOutOfDate(this)
                                                                          : (m_Instflags & INSTFLAG_BBOX_DIRTY) != 0;
    return outOfDate ? Compute_BoundingBox(updateTree) : 0;
}

// Always recomputes; returns 1.
int CInstance::Compute_BoundingBox(bool updateTree)
{
    if (g_bProfile) ProfilerPush(PROFILE_ENGINE, PROFILE_ENGINE_BOUNDING_BOX);
    const tagQFRECT oldBox = i_bbox;
    // Without a shape to place, the box is the instance's position and stays out of the tree.
    if (g_InstanceShapeHooks.placeBox == nullptr || !g_InstanceShapeHooks.placeBox(this)) {
        i_bbox = {i_x, i_y, i_x, i_y};
        m_Instflags &= ~uint32_t(INSTFLAG_PRECISE);
        updateTree = false;
    }
    m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    if (g_bProfile) ProfilerPop();

    const tagQFRECT& b = i_bbox;
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom)) {
        const char* name = g_InstanceRoomHooks.objectName != nullptr ? g_InstanceRoomHooks.objectName(this) : nullptr;
        if (name != nullptr)
            QFError("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f "
                    "left %f right %f\n",
                    i_id, i_objectindex, name, double(b.top), double(b.bottom), double(b.left), double(b.right));
        else
            QFError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left "
                    "%f right %f\n",
                    i_id, i_objectindex, double(b.top), double(b.bottom), double(b.left), double(b.right));
        return 1;
    }
    if (updateTree) CollisionTreeUpdate(this, oldBox);
    return 1;
}
