// An instance's shape as its sprite, mask and skeletons make it: the sprite's frame
// count and frames track, the skeleton animation and the collision skeleton, and the
// bounding box they give. Boxes follow one of two rule sets, chosen by
// g_Collision_Compatibility_Mode: whole pixels with inclusive right and bottom edges,
// or exact edges with exclusive right and bottom. The core's setters and box reach
// this through InstanceShapeHooks (core/instance_hooks.h), which this file fills.
//
// Relies on the sprite list, sequences (the sprite's frames track) and skeleton
// instances.
#include <algorithm>
#include <cmath>

#include "core/float_maths.h"
#include "core/instance.h"
#include "core/instance_hooks.h"
#include "core/tw_assert.h"
#include "draw/sprite.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_instance.h"

namespace {

// ---------------------------------------------------------------- helpers

bool IsSkeletonSprite(const CSprite* sprite)
{
    return sprite != nullptr && sprite->i_kind == SPRITE_KIND_SKELETON;
}

// The sprite's frames track when it has one with keyframes, else null.
CSequenceBaseTrack* FramesTrack(const CSprite* sprite)
{
    // Only the track that m_tracks points at is examined. An empty frames track counts as none, so
    // KeyframeAt is never handed a count of zero by FollowFrame.
    if (sprite == nullptr || sprite->i_sequence == nullptr) return nullptr;
    CSequenceBaseTrack* track = sprite->i_sequence->m_tracks;
    if (track == nullptr || track->m_type != eSTT_SpriteFrames || track->getKeyframeCount() < 1) return nullptr;
    return track;
}

// The keyframe of a frames track at a frame position wrapped into its keyframe
// count; fraction receives how much of that keyframe is already shown. Null when the
// position cannot be wrapped (not finite).
const CKeyframeBase* KeyframeAt(CSequenceBaseTrack* track, float frame, float& fraction)
{
    const int32_t count = track->getKeyframeCount();
    // With 4 keyframes, frame 5.5 wraps to 1.5, which gives keyframe 1 and a fraction of 0.5.
    const float wrapped = fwrap(frame, float(count));
    // The test is written as a negated range so that NaN fails it too. It also rejects a value
    // equal to count, which would index one past the last keyframe.
    if (!(wrapped >= 0.0f && wrapped < float(count))) return nullptr;
    const int32_t index = int32_t(wrapped);
    fraction = wrapped - float(index);
    return track->getKeyframes()->GetKeyframeBase(index);
}


// Takes the pointer by reference so that the instance's own field becomes null. The lazy builders
// test that field for null, and a null field may be passed in freely.
void DeleteSkeleton(CSkeletonInstance*& skeleton)
{
    delete skeleton;
    skeleton = nullptr;
}

// The box of a sprite placed at the instance, under the current rule set.
tagQFRECT SpriteBox(const CInstance* inst, const CSprite* sprite)
{
    const bool compat = g_Collision_Compatibility_Mode;
    const float x = inst->i_x, y = inst->i_y;
    const float sx = inst->i_imagescalex, sy = inst->i_imagescaley;
    const float ox = float(sprite->i_xorig), oy = float(sprite->i_yorig);
    const float l = sprite->i_bbox.left, t = sprite->i_bbox.top, r = sprite->i_bbox.right, b = sprite->i_bbox.bottom;
    const bool nineSlice = sprite->i_nineslice != nullptr && sprite->i_nineslice->enabled;
    tagQFRECT box;

    if (inst->i_imageangle == 0.0f) {
        // The nine-slice box only needs moving to the instance. It leaves before the rounding, the
        // swap and the inclusive-edge step below.
        if (nineSlice) {
            box = sprite->GetScaledBoundingBox(sx, sy);
            box.left += x;
            box.right += x;
            box.top += y;
            box.bottom += y;
            return box;
        }
        // The sprite's box has inclusive edges, hence the + 1 in the size. With l = 0, r = 15, ox
        // = 8, sx = 2 and x = 100, left is 84 and right is 116; compatibility mode then stores
        // 115.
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
        // A negative scale puts right before left. The swap has to come before the compatibility
        // step below, or the pixel would be taken off the wrong edge: with sx = -2 in the example
        // above, 116 and 84 become 84 and 116, then 84 and 115.
        if (box.right < box.left) std::swap(box.left, box.right);
        if (box.bottom < box.top) std::swap(box.top, box.bottom);
        if (compat) {
            box.right -= 1.0f;
            box.bottom -= 1.0f;
        }
        return box;
    }

    // Edges relative to the sprite's origin, scaled but not yet turned, with right and bottom
    // exclusive under both rule sets. That is why the nine-slice box gets 1 added back in
    // compatibility mode.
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
    // A local point (X, Y) turns to (X * c + Y * s, Y * c - X * s). X and Y vary independently, so
    // each extreme is the sum of the extremes of its two terms, and no corner needs visiting. For
    // a quarter turn with L = 0, R = 10, T = 0, B = 4, the box runs from x to x + 4 and from y -
    // 10 to y. The min and max also absorb edges reversed by a negative scale, so no swap follows.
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

// ---------------------------------------------------------------- the core's questions

CSkeletonInstance* SkeletonAnimationOf(CInstance* inst)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (!IsSkeletonSprite(sprite)) {
        DeleteSkeleton(inst->m_pSkeletonAnimation);
        return nullptr;
    }
    // A skeleton sprite whose skeleton could not be built animates nothing.
    if (inst->m_pSkeletonAnimation == nullptr && sprite->i_skeleton != nullptr)
        inst->m_pSkeletonAnimation = new CSkeletonInstance(sprite->i_skeleton);
    // The instance owns the result, and it can be null even for a skeleton sprite, so callers have
    // to test it.
    return inst->m_pSkeletonAnimation;
}

// The old skeleton must go first: SkeletonAnimationOf builds only when the field is null, so a
// change from one skeleton sprite to another would otherwise keep the old pose data. Returns the
// new sprite's frame count, or 0 without a sprite.
int32_t SpriteChanged(CInstance* inst)
{
    DeleteSkeleton(inst->m_pSkeletonAnimation);
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite == nullptr) return 0;
    SkeletonAnimationOf(inst);
    return sprite->i_numb;
}

// Turns a frame number into a position on the frames track, where keyframes may have unequal
// lengths. Frame 2.25 on a keyframe that starts at 10 and lasts 4 gives 11. Without a usable track
// or a finite frame, i_sequencePos keeps its value.
void FollowFrame(CInstance* inst, float frame)
{
    if (CSequenceBaseTrack* track = FramesTrack(Sprite_Data(inst->i_spriteindex))) {
        float fraction = 0.0f;
        if (const CKeyframeBase* key = KeyframeAt(track, frame, fraction))
            inst->i_sequencePos = key->m_key + fraction * key->m_length;
    }
}

float ImageIndex(CInstance* inst)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (!IsSkeletonSprite(sprite)) {
        DeleteSkeleton(inst->m_pSkeletonAnimation);
        return inst->i_imageindex;
    }
    const float frames = float(inst->m_pSkeletonAnimation->FrameCount(sprite, 0));
    if (frames <= 0.0f) return inst->i_imageindex;
    // The animation changed length: keep the same relative place in it.
    if (inst->i_lastImageNumber > 0.0f && inst->i_lastImageNumber != frames) {
        // Going from 40 frames to 10 gives a ratio of 0.25, so index 20 becomes 5. The skeleton's
        // own m_frame is scaled alike to stay in step.
        const float ratio = frames / inst->i_lastImageNumber;
        inst->i_imageindex *= ratio;
        inst->m_pSkeletonAnimation->m_frame *= ratio;
    }
    // Recording the new count makes the rescale happen once per change. While it is still 0, the
    // first call only records.
    inst->i_lastImageNumber = frames;
    return inst->i_imageindex;
}

float ImageNumber(CInstance* inst)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite == nullptr) return 0.0f;
    if (IsSkeletonSprite(sprite)) {
        if (CSkeletonInstance* skeleton = SkeletonAnimationOf(inst)) return float(skeleton->FrameCount(sprite, 0));
    }
    return float(sprite->i_numb);
}

bool BoxOutOfDate(CInstance* inst)
{
    // Called for its side effects, and before the flag is read: replacing the mask skeleton marks
    // the box dirty, and PlaceBox later uses m_pMaskSkeleton as it finds it.
    inst->MaskCollisionSkeleton();
    if ((inst->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) return true;
    // A posed skeleton can move its box without any setter running.
    if (!inst->UseSkeletonCollision()) return false;
    CSkeletonInstance* skeleton = inst->GetCollisionSkeleton();
    if (skeleton == nullptr) return false;
    const bool maskSkeleton = skeleton == inst->m_pMaskSkeleton;
    float frame = 0.0f;
    // CollisionImageIndex(true) uses up the pending i_imageadvance, so this query changes the
    // instance.
    if (!maskSkeleton)
        frame = skeleton == inst->m_pSkeletonAnimation ? inst->CollisionImageIndex(true) : inst->i_imageindex;
    CSprite* shape = Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
    // ms_drawInstance is shared by all skeletons, so it is set just for this call and put back
    // afterwards. A mask skeleton is posed at frame 0 with no instance attached.
    CInstance* const previous = CSkeletonSprite::ms_drawInstance;
    if (!maskSkeleton) CSkeletonSprite::ms_drawInstance = inst;
    const bool changed = skeleton->SetAnimationTransform(frame, inst->i_imagescalex, inst->i_imagescaley,
                                                         inst->i_imageangle, maskSkeleton ? nullptr : inst, shape);
    CSkeletonSprite::ms_drawInstance = previous;
    return changed;
}

// Tries the mask skeleton, then the sprite's own skeleton, then the plain sprite box. False means
// that i_bbox and the flags were left as they were.
bool PlaceBox(CInstance* inst)
{
    const bool hasMask = inst->i_maskindex >= 0;
    // A mask index that names no sprite gives null here; the instance's own sprite does not step
    // in.
    const CSprite* shape = Sprite_Data(hasMask ? inst->i_maskindex : inst->i_spriteindex);

    CSkeletonInstance* skeleton = nullptr;
    float frame = 0.0f;
    CInstance* drawInstance = nullptr;
    if (inst->m_pMaskSkeleton != nullptr) {
        skeleton = inst->m_pMaskSkeleton;
        frame = shape != nullptr && shape->i_colkind == COLKIND_SKELETON ? 0.0f : inst->i_imageindex;
    } else if (!hasMask && shape != nullptr && shape->i_colkind == COLKIND_SKELETON &&
               inst->m_pSkeletonAnimation != nullptr) {
        skeleton = inst->GetCollisionSkeleton();
        TW_ASSERT(skeleton == inst->m_pSkeletonAnimation && "collision_skel == m_pSkeletonAnimation");
        frame = inst->CollisionImageIndex(true);
        drawInstance = inst;
    }

    if (skeleton != nullptr) {
        CInstance* const previous = CSkeletonSprite::ms_drawInstance;
        if (drawInstance != nullptr) CSkeletonSprite::ms_drawInstance = drawInstance;
        tagQFRECT box;
        const bool posed = skeleton->ComputeBoundingBox(box, frame, inst->i_x, inst->i_y, inst->i_imagescalex,
                                                        inst->i_imagescaley, inst->i_imageangle);
        CSkeletonSprite::ms_drawInstance = previous;
        if (!posed) return false;
        inst->i_bbox = box;
        inst->m_Instflags |= INSTFLAG_PRECISE;
        return true;
    }
    if (shape == nullptr) return false;
    inst->i_bbox = SpriteBox(inst, shape);
    // The flag is cleared as well as set, since an earlier shape or a skeleton box may have left
    // it on.
    if (shape->i_colkind == COLKIND_PRECISE) inst->m_Instflags |= INSTFLAG_PRECISE;
    else inst->m_Instflags &= ~uint32_t(INSTFLAG_PRECISE);
    return true;
}

void FreeSkeletons(CInstance* inst)
{
    DeleteSkeleton(inst->m_pMaskSkeleton);
    DeleteSkeleton(inst->m_pSkeletonAnimation);
}

// Filled as the program starts: every program linking the sprite-aware shape has
// instances take their boxes and frames from it.
const bool g_instanceShapeHooksFilled =
    (g_InstanceShapeHooks = {SpriteChanged, FollowFrame, ImageIndex, ImageNumber, SkeletonAnimationOf, BoxOutOfDate,
                             PlaceBox, FreeSkeletons},
     true);

}  // namespace

// ---------------------------------------------------------------- skeleton state

bool CInstance::CheckSkeletonAnimation()
{
    if (m_pSkeletonAnimation == nullptr) return false;
    if (IsSkeletonSprite(Sprite_Data(i_spriteindex))) return true;
    DeleteSkeleton(m_pSkeletonAnimation);
    return false;
}

// A set mask decides alone, whatever the instance's sprite is. Without one, the sprite must be a
// skeleton sprite with skeleton collision and its animation already built; an animation left over
// from another kind of sprite is deleted on the way.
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
    // On a change from one skeleton mask to another, both blocks run: the old skeleton is deleted
    // here and its successor built below. Pointers returned earlier are then no longer valid.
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

// With no mask this hands back the animation as it stands, possibly null, and does not build it.
CSkeletonInstance* CInstance::GetCollisionSkeleton()
{
    if (i_maskindex >= 0) return MaskCollisionSkeleton();
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    return sprite != nullptr && sprite->i_colkind == COLKIND_SKELETON ? m_pSkeletonAnimation : nullptr;
}

// With index 3 and a pending advance of 0.5, consuming returns 3.5 and the next call returns 3. A
// skeleton mask returns 0 before that point, which leaves the advance pending.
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
