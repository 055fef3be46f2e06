// Skeleton data (CSkeletonSprite) and posed skeletons (CSkeletonInstance), as
// instances use them: frame counts, posing and the bounding box of a pose.
//
// Not done yet: the skeleton runtime. Skeleton data is a frame count and an
// optional box about the origin; a pose scales and offsets that box, ignoring the
// angle, and reports a change whenever its inputs changed. That posed box is the
// one bounding polygon the collision tests use.
#pragma once

#include <cstdint>
#include <vector>

#include "core/qf_rect.h"

class CInstance;
class CSprite;

class CSkeletonSprite {
public:
    int32_t m_frameCount = 1;                     // frames of the current animation
    bool m_hasBoundingBox = false;                // has bounding-box attachments
    tagQFRECT m_box = {0.0f, 0.0f, 0.0f, 0.0f};   // their box about the origin, unscaled
    std::vector<int32_t> m_atlasTextures;         // texture ids of the atlas pages; -1 not valid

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

    // ---- collision tests of the posed bounding polygons, placed at (x, y) with
    // the scales and angle; true on contact, edges included. Without bounding-box
    // attachments nothing collides.
    bool PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                        float py);
    bool RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle.
    bool EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2);
    bool LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                           float otherXscale, float otherYscale, float otherAngle);
    // Against a sprite's frame placed with its own box, position, scales and angle.
    bool SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                         const CSprite* sprite, int spriteFrame, const tagQFRECT& spriteBox, float spriteX,
                         float spriteY, float spriteXscale, float spriteYscale, float spriteAngle);

private:
    CSkeletonSprite* m_pData;
    bool m_posed = false;
    float m_pose[4] = {};                         // frame, scales and angle of the last pose
};
extern const char* g_pLastOstrelError;           // text of the last skeleton loading error, null none
