// Skin objects made by scripts; see skeleton_skin_object.h.
#include "skeleton_skin_object.h"

#include "core/console.h"
#include "core/gc_containers.h"
#include "skeleton_skin.h"

CSkeletonSkin::CSkeletonSkin(spSkin* skin, bool owns) : QFObjectBase(0, 0xFFFFFF), m_pSkin(skin), m_ownsSkin(owns)
{
    TakeSlot();
    m_kind = OBJECT_KIND_SKELETON_SKIN;
}

CSkeletonSkin::~CSkeletonSkin()
{
    // Freed without the collector's pre-free step (at shut-down): the skin goes here.
    if (m_ownsSkin && m_pSkin != nullptr) spSkin_dispose(m_pSkin);
}

void CSkeletonSkin::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSkeletonSkin::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CSkeletonSkin::PreFree()
{
    QFObjectBase::PreFree();
    if (m_ownsSkin && m_pSkin != nullptr) spSkin_dispose(m_pSkin);
    m_pSkin = nullptr;
}

void CSkeletonSkin::AddGlobalRef()
{
    if (m_globalRefcount++ == 0) AddGlobalObject(this);
}

void CSkeletonSkin::RemoveGlobalRef()
{
    if (m_globalRefcount <= 0) {
        // An unbalanced release would free a skin an instance still shows: keep it.
        dbg_csol->Output("Skeleton skin object released more often than held\n");
        return;
    }
    if (--m_globalRefcount == 0) RemoveGlobalObject(this);
}
