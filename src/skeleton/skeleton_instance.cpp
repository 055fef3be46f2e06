#include "skeleton/skeleton_instance.h"

#include <algorithm>
#include <iterator>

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
