// CInstance's motion values, path state, image and sprite state, skeleton state
// and the lazily computed bounding box.
//
// Motion values are kept consistent both ways: setting a component derives the
// polar pair and the other way round, in single precision, snapping results
// that land within 0.0001 of a whole number. Every setter that can move the box
// marks it out of date (bit 0x8) and tells the collision tree; the box is
// recomputed only when read. Bounding boxes follow one of two rule sets, chosen
// by g_Collision_Compatibility_Mode: whole pixels with inclusive right and
// bottom edges, or exact edges with exclusive right and bottom.
//
// Relies on the sprite list, sequences (the sprite's frames track) and skeleton
// instances for their data, and on the collision tree for the box. Following a
// path is world/instance_path.cpp's.
#include <algorithm>
#include <cmath>

#include "core/float_maths.h"
#include "core/instance.h"
#include "core/profiler_hooks.h"
#include "core/runtime_error.h"
#include "core/tw_assert.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/object_main.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_instance.h"

// ---------------------------------------------------------------- helpers

// Motion values that land next to a whole number become that number, so that
// exact directions and speeds survive the trigonometry. A zero is always +0: a
// tiny negative component or a rightward direction must not read as -0.
static float Snap(float value)
{
    const float whole = RoundEven(value);
    return std::fabs(value - whole) < 0.0001f ? whole + 0.0f : value;
}

static bool IsSkeletonSprite(const CSprite* sprite)
{
    return sprite != nullptr && sprite->i_kind == SPRITE_KIND_SKELETON;
}

// The sprite's frames track when it has one with keyframes, else null.
static CSequenceBaseTrack* FramesTrack(const CSprite* sprite)
{
    if (sprite == nullptr || sprite->i_sequence == nullptr) return nullptr;
    CSequenceBaseTrack* track = sprite->i_sequence->m_tracks;
    if (track == nullptr || track->m_type != eSTT_SpriteFrames || track->getKeyframeCount() < 1) return nullptr;
    return track;
}

// The keyframe of a frames track at a frame position wrapped into its keyframe
// count; fraction receives the part of that keyframe already shown. Null when the
// position cannot be wrapped (not finite).
static const CKeyframeBase* KeyframeAt(CSequenceBaseTrack* track, float frame, float& fraction)
{
    const int32_t count = track->getKeyframeCount();
    const float wrapped = fwrap(frame, float(count));
    if (!(wrapped >= 0.0f && wrapped < float(count))) return nullptr;
    const int32_t index = int32_t(wrapped);
    fraction = wrapped - float(index);
    return track->getKeyframes()->GetKeyframeBase(index);
}


static void DeleteSkeleton(CSkeletonInstance*& skeleton)
{
    delete skeleton;
    skeleton = nullptr;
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
    DeleteSkeleton(m_pSkeletonAnimation);
    CSprite* sprite = Sprite_Data(index);
    int32_t frames = 0;
    if (sprite != nullptr) {
        frames = sprite->i_numb;
        SkeletonAnimation();
    }
    if (std::trunc(i_imageindex) >= float(frames)) {
        if (CSequenceBaseTrack* track = FramesTrack(sprite)) {
            float fraction = 0.0f;
            if (const CKeyframeBase* key = KeyframeAt(track, 0.0f, fraction)) i_sequencePos = key->m_key;
        }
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
    if (CSequenceBaseTrack* track = FramesTrack(Sprite_Data(i_spriteindex))) {
        float fraction = 0.0f;
        if (const CKeyframeBase* key = KeyframeAt(track, index, fraction))
            i_sequencePos = key->m_key + fraction * key->m_length;
    }
    i_imageindex = index;
}

float CInstance::GetImageIndex()
{
    if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
    if (m_pSkeletonAnimation == nullptr) return i_imageindex;
    CSprite* sprite = Sprite_Data(i_spriteindex);
    if (!IsSkeletonSprite(sprite)) {
        DeleteSkeleton(m_pSkeletonAnimation);
        return i_imageindex;
    }
    const float frames = float(m_pSkeletonAnimation->FrameCount(sprite, 0));
    if (frames <= 0.0f) return i_imageindex;
    // The animation changed length: keep the same relative place in it.
    if (i_lastImageNumber > 0.0f && i_lastImageNumber != frames) {
        const float ratio = frames / i_lastImageNumber;
        i_imageindex *= ratio;
        m_pSkeletonAnimation->m_frame *= ratio;
    }
    i_lastImageNumber = frames;
    return i_imageindex;
}

float CInstance::GetImageNumber()
{
    CSprite* sprite = Sprite_Data(i_spriteindex);
    if (sprite == nullptr) return 0.0f;
    if (IsSkeletonSprite(sprite)) {
        if (CSkeletonInstance* skeleton = SkeletonAnimation()) return float(skeleton->FrameCount(sprite, 0));
    }
    return float(sprite->i_numb);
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
    CSprite* sprite = Sprite_Data(i_spriteindex);
    if (!IsSkeletonSprite(sprite)) {
        DeleteSkeleton(m_pSkeletonAnimation);
        return nullptr;
    }
    // A skeleton sprite whose skeleton could not be built animates nothing.
    if (m_pSkeletonAnimation == nullptr && sprite->i_skeleton != nullptr)
        m_pSkeletonAnimation = new CSkeletonInstance(sprite->i_skeleton);
    return m_pSkeletonAnimation;
}

bool CInstance::CheckSkeletonAnimation()
{
    if (m_pSkeletonAnimation == nullptr) return false;
    if (IsSkeletonSprite(Sprite_Data(i_spriteindex))) return true;
    DeleteSkeleton(m_pSkeletonAnimation);
    return false;
}

bool CInstance::UseSkeletonCollision()
{
    if (i_maskindex >= 0) {
        const CSprite* mask = Sprite_Data(i_maskindex);
        return mask != nullptr && mask->i_colkind == COLKIND_SKELETON;
    }
    if (m_pSkeletonAnimation == nullptr) return false;
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    if (IsSkeletonSprite(sprite)) return sprite->i_colkind == COLKIND_SKELETON;
    DeleteSkeleton(m_pSkeletonAnimation);
    return false;
}

CSkeletonInstance* CInstance::MaskCollisionSkeleton()
{
    const CSprite* mask = i_maskindex >= 0 ? Sprite_Data(i_maskindex) : nullptr;
    CSkeletonSprite* wanted = mask != nullptr && mask->i_colkind == COLKIND_SKELETON ? mask->i_skeleton : nullptr;
    if (m_pMaskSkeleton != nullptr && m_pMaskSkeleton->GetSkeletonData() != wanted) {
        DeleteSkeleton(m_pMaskSkeleton);
        MarkBoxDirty();
    }
    if (m_pMaskSkeleton == nullptr && wanted != nullptr) {
        m_pMaskSkeleton = new CSkeletonInstance(wanted);
        MarkBoxDirty();
    }
    return m_pMaskSkeleton;
}

CSkeletonInstance* CInstance::GetCollisionSkeleton()
{
    if (i_maskindex >= 0) return MaskCollisionSkeleton();
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    return sprite != nullptr && sprite->i_colkind == COLKIND_SKELETON ? m_pSkeletonAnimation : nullptr;
}

float CInstance::CollisionImageIndex(bool consume)
{
    if (i_maskindex >= 0) {
        const CSprite* mask = Sprite_Data(i_maskindex);
        if (mask != nullptr && mask->i_colkind == COLKIND_SKELETON) return 0.0f;
    }
    float frame = i_imageindex;
    if (consume) {
        frame += i_imageadvance;
        i_imageadvance = 0.0f;
    }
    return frame;
}

// ---------------------------------------------------------------- bounding box

// Returns 0 when the box was current, else what Compute_BoundingBox returns.
int CInstance::Maybe_Compute_BoundingBox(bool updateTree)
{
    MaskCollisionSkeleton();
    if ((m_Instflags & INSTFLAG_BBOX_DIRTY) == 0) {
        // A posed skeleton can move its box without any setter running.
        if (!UseSkeletonCollision()) return 0;
        CSkeletonInstance* skeleton = GetCollisionSkeleton();
        if (skeleton == nullptr) return 0;
        const bool maskSkeleton = skeleton == m_pMaskSkeleton;
        float frame = 0.0f;
        if (!maskSkeleton) frame = skeleton == m_pSkeletonAnimation ? CollisionImageIndex(true) : i_imageindex;
        CSprite* shape = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
        CInstance* const previous = CSkeletonSprite::ms_drawInstance;
        if (!maskSkeleton) CSkeletonSprite::ms_drawInstance = this;
        const bool changed = skeleton->SetAnimationTransform(frame, i_imagescalex, i_imagescaley, i_imageangle,
                                                             maskSkeleton ? nullptr : this, shape);
        CSkeletonSprite::ms_drawInstance = previous;
        if (!changed) return 0;
    }
    return Compute_BoundingBox(updateTree);
}

// The box of a sprite placed at the instance, under the current rule set.
static tagQFRECT SpriteBox(const CInstance* inst, const CSprite* sprite)
{
    const bool compat = g_Collision_Compatibility_Mode;
    const float x = inst->i_x, y = inst->i_y;
    const float sx = inst->i_imagescalex, sy = inst->i_imagescaley;
    const float ox = float(sprite->i_xorig), oy = float(sprite->i_yorig);
    const float l = sprite->i_bbox.left, t = sprite->i_bbox.top, r = sprite->i_bbox.right, b = sprite->i_bbox.bottom;
    const bool nineSlice = sprite->i_nineslice != nullptr && sprite->i_nineslice->enabled;
    tagQFRECT box;

    if (inst->i_imageangle == 0.0f) {
        if (nineSlice) {
            box = sprite->GetScaledBoundingBox(sx, sy);
            box.left += x;
            box.right += x;
            box.top += y;
            box.bottom += y;
            return box;
        }
        box.left = x + (l - ox) * sx;
        box.right = box.left + (r - l + 1.0f) * sx;
        box.top = y + (t - oy) * sy;
        box.bottom = box.top + (b - t + 1.0f) * sy;
        if (compat) {
            box.left = RoundEven(box.left);
            box.right = RoundEven(box.right);
            box.top = RoundEven(box.top);
            box.bottom = RoundEven(box.bottom);
        }
        if (box.right < box.left) std::swap(box.left, box.right);
        if (box.bottom < box.top) std::swap(box.top, box.bottom);
        if (compat) {
            box.right -= 1.0f;
            box.bottom -= 1.0f;
        }
        return box;
    }

    float L, R, T, B;
    if (nineSlice) {
        const tagQFRECT scaled = sprite->GetScaledBoundingBox(sx, sy);
        L = scaled.left;
        T = scaled.top;
        R = scaled.right + (compat ? 1.0f : 0.0f);
        B = scaled.bottom + (compat ? 1.0f : 0.0f);
    } else {
        L = sx * (std::min(l, r) - ox);
        R = sx * (std::max(l, r) - ox + 1.0f);
        T = sy * (std::min(t, b) - oy);
        B = sy * (std::max(t, b) - oy + 1.0f);
    }
    const float a = Radians(inst->i_imageangle);
    const float c = std::cos(a), s = std::sin(a);
    box.left = x + std::min(L * c, R * c) + std::min(T * s, B * s);
    box.right = x + std::max(L * c, R * c) + std::max(T * s, B * s);
    box.top = y + std::min(T * c, B * c) - std::max(L * s, R * s);
    box.bottom = y + std::max(T * c, B * c) - std::min(L * s, R * s);
    if (compat) {
        box.left = RoundEven(box.left);
        box.top = RoundEven(box.top);
        box.right = RoundEven(box.right) - 1.0f;
        box.bottom = RoundEven(box.bottom) - 1.0f;
    }
    return box;
}

// Always recomputes; returns 1.
int CInstance::Compute_BoundingBox(bool updateTree)
{
    if (g_bProfile) ProfilerPush(PROFILE_ENGINE, PROFILE_ENGINE_BOUNDING_BOX);
    const tagQFRECT oldBox = i_bbox;
    const tagQFRECT point = {i_x, i_y, i_x, i_y};
    const bool hasMask = i_maskindex >= 0;
    const CSprite* shape = Sprite_Data(hasMask ? i_maskindex : i_spriteindex);

    CSkeletonInstance* skeleton = nullptr;
    float frame = 0.0f;
    CInstance* drawInstance = nullptr;
    if (m_pMaskSkeleton != nullptr) {
        skeleton = m_pMaskSkeleton;
        frame = shape != nullptr && shape->i_colkind == COLKIND_SKELETON ? 0.0f : i_imageindex;
    } else if (!hasMask && shape != nullptr && shape->i_colkind == COLKIND_SKELETON && m_pSkeletonAnimation != nullptr) {
        skeleton = GetCollisionSkeleton();
        TW_ASSERT(skeleton == m_pSkeletonAnimation && "collision_skel == m_pSkeletonAnimation");
        frame = CollisionImageIndex(true);
        drawInstance = this;
    }

    if (skeleton != nullptr) {
        CInstance* const previous = CSkeletonSprite::ms_drawInstance;
        if (drawInstance != nullptr) CSkeletonSprite::ms_drawInstance = drawInstance;
        tagQFRECT box;
        const bool posed =
            skeleton->ComputeBoundingBox(box, frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle);
        CSkeletonSprite::ms_drawInstance = previous;
        if (posed) {
            i_bbox = box;
            m_Instflags |= INSTFLAG_PRECISE;
        } else {
            i_bbox = point;
            m_Instflags &= ~uint32_t(INSTFLAG_PRECISE);
            updateTree = false;
        }
    } else if (shape == nullptr) {
        i_bbox = point;
        m_Instflags &= ~uint32_t(INSTFLAG_PRECISE);
        updateTree = false;
    } else {
        i_bbox = SpriteBox(this, shape);
        if (shape->i_colkind == COLKIND_PRECISE) m_Instflags |= INSTFLAG_PRECISE;
        else m_Instflags &= ~uint32_t(INSTFLAG_PRECISE);
    }
    m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    if (g_bProfile) ProfilerPop();

    const tagQFRECT& b = i_bbox;
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom)) {
        if (m_pObject != nullptr)
            QFError("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f "
                    "left %f right %f\n",
                    i_id, i_objectindex, m_pObject->m_pName != nullptr ? m_pObject->m_pName : "", double(b.top),
                    double(b.bottom), double(b.left), double(b.right));
        else
            QFError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left "
                    "%f right %f\n",
                    i_id, i_objectindex, double(b.top), double(b.bottom), double(b.left), double(b.right));
        return 1;
    }
    if (updateTree) CollisionUpdate(this, oldBox);
    return 1;
}
