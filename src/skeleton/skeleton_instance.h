// Skeleton data (CSkeletonSprite) and posed skeletons (CSkeletonInstance), as
// instances use them: frame counts, posing and the bounding box of a pose.
//
// Not done yet: the skeleton runtime. Skeleton data is a frame count and an
// optional box about the origin; a pose scales and offsets that box, ignoring the
// angle, and reports a change whenever its inputs changed.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class CInstance;
class CSprite;

class CSkeletonSprite {
public:
    int32_t m_frameCount = 1;                     // frames of the current animation
    bool m_hasBoundingBox = false;                // has bounding-box attachments
    tagQFRECT m_box = {0.0f, 0.0f, 0.0f, 0.0f};   // their box about the origin, unscaled

    static CInstance* ms_drawInstance;            // the instance whose skeleton is being posed
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(CSkeletonSprite* data);
    CSkeletonInstance(const CSkeletonInstance& other);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    CSkeletonSprite* GetSkeletonData() const { return m_pData; }
    float m_frame = 0.0f;                         // the skeleton's own current frame

    // Poses the skeleton when any input changed; true when it changed.
    bool SetAnimationTransform(float frame, float xscale, float yscale, float angle, CInstance* instance,
                               CSprite* sprite);
    // Poses and writes the box of the bounding-box attachments; false when there is none.
    bool ComputeBoundingBox(tagQFRECT& box, float frame, float x, float y, float xscale, float yscale,
                            float angle);
    int FrameCount(CSprite* sprite, int track) const;

private:
    CSkeletonSprite* m_pData;
    bool m_posed = false;
    float m_pose[4] = {};                         // frame, scales and angle of the last pose
};
