// Skin objects: a skin made by a script (skeleton_skin_create) as a collected object
// that instances can show. While instances hold it, the global-object container keeps
// it alive; when the collector frees it, the skin goes with it when it owns it.
#pragma once

#include <cstdint>

#include "core/object_base.h"

struct spSkin;

constexpr int32_t OBJECT_KIND_SKELETON_SKIN = 23;

class CSkeletonSkin : public QFObjectBase {
public:
    spSkin* m_pSkin;
    bool m_ownsSkin;
    int32_t m_globalRefcount = 0;                 // skeleton instances showing it

    CSkeletonSkin(spSkin* skin, bool owns);
    ~CSkeletonSkin() override;
    CSkeletonSkin(const CSkeletonSkin&) = delete;
    CSkeletonSkin& operator=(const CSkeletonSkin&) = delete;

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;

    void AddGlobalRef();
    void RemoveGlobalRef();
};
