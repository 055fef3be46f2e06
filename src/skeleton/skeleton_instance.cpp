#include "skeleton/skeleton_instance.h"

#include <algorithm>
#include <iterator>

#include "core/instance_collision.h"
#include "draw/sprite.h"

CInstance* CSkeletonSprite::ms_drawInstance = nullptr;

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* data) : m_pData(data) {}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other)
    : m_frame(other.m_frame), m_pData(other.m_pData), m_posed(other.m_posed)
{
    std::copy(std::begin(other.m_pose), std::end(other.m_pose), m_pose);
}

bool CSkeletonInstance::SetAnimationTransform(float frame, float xscale, float yscale, float angle, CInstance*,
                                              CSprite*)
{
    const float pose[4] = {frame, xscale, yscale, angle};
    if (m_posed && std::equal(std::begin(pose), std::end(pose), m_pose)) return false;
    std::copy(std::begin(pose), std::end(pose), m_pose);
    m_posed = true;
    return true;
}

bool CSkeletonInstance::ComputeBoundingBox(tagQFRECT& box, float frame, float x, float y, float xscale,
                                           float yscale, float angle)
{
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (m_pData == nullptr || !m_pData->m_hasBoundingBox) return false;
    const tagQFRECT& b = m_pData->m_box;
    const float l = b.left * xscale, r = b.right * xscale;
    const float t = b.top * yscale, bo = b.bottom * yscale;
    box.left = x + std::min(l, r);
    box.right = x + std::max(l, r);
    box.top = y + std::min(t, bo);
    box.bottom = y + std::max(t, bo);
    return true;
}

int CSkeletonInstance::FrameCount(CSprite*, int) const { return m_pData != nullptr ? m_pData->m_frameCount : 0; }

// ---------------------------------------------------------------- collision tests

// The posed box as an oriented box for the separating-axis tests.
static bool PosedCorners(CSkeletonInstance* skeleton, SAVec2 corners[4], float frame, float x, float y,
                         float xscale, float yscale, float angle)
{
    tagQFRECT b;
    if (!skeleton->ComputeBoundingBox(b, frame, x, y, xscale, yscale, angle)) return false;
    corners[0] = {b.left, b.top};
    corners[1] = {b.right, b.top};
    corners[2] = {b.right, b.bottom};
    corners[3] = {b.left, b.bottom};
    return true;
}

bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py)
{
    SAVec2 box[4];
    return PosedCorners(this, box, frame, x, y, xscale, yscale, angle) && sa_checkCollisionPoint(box, px, py);
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2)
{
    SAVec2 box[4];
    const SAVec2 rect[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    return PosedCorners(this, box, frame, x, y, xscale, yscale, angle) && sa_checkCollision(box, rect);
}

bool CSkeletonInstance::EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2)
{
    // A flat ellipse is its rectangle.
    if (x1 == x2 || y1 == y2) return RectangleCollision(frame, x, y, xscale, yscale, angle, x1, y1, x2, y2);
    tagQFRECT b;
    if (!ComputeBoundingBox(b, frame, x, y, xscale, yscale, angle)) return false;
    const tagQFRECT rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Box and ellipse share their axes: the box's point nearest the centre decides.
    const float cx = (rect.left + rect.right) / 2.0f, cy = (rect.top + rect.bottom) / 2.0f;
    return InEll(rect, std::clamp(cx, b.left, b.right), std::clamp(cy, b.top, b.bottom));
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2)
{
    SAVec2 box[4], segment[2];
    getPointsLine(x1, y1, x2, y2, segment);
    return PosedCorners(this, box, frame, x, y, xscale, yscale, angle) && sa_checkCollisionLine(box, segment);
}

bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                          float otherXscale, float otherYscale, float otherAngle)
{
    SAVec2 box[4], otherBox[4];
    return other != nullptr && PosedCorners(this, box, frame, x, y, xscale, yscale, angle) &&
           PosedCorners(other, otherBox, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle) &&
           sa_checkCollision(box, otherBox);
}

bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                        const CSprite* sprite, int spriteFrame, const tagQFRECT& spriteBox,
                                        float spriteX, float spriteY, float spriteXscale, float spriteYscale,
                                        float spriteAngle)
{
    tagQFRECT b;
    if (sprite == nullptr || !ComputeBoundingBox(b, frame, x, y, xscale, yscale, angle)) return false;
    return sprite->PreciseCollisionRectangle(spriteFrame, spriteBox, spriteX, spriteY, spriteXscale, spriteYscale,
                                             spriteAngle, b);
}
const char* g_pLastOstrelError = nullptr;
