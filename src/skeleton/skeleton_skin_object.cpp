// Skin objects made by scripts; see skeleton_skin_object.h.
#include "skeleton_skin_object.h"

#include "core/gc_containers.h"
#include "core/tw_assert.h"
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

// Clearing the pointer after disposal keeps the destructor, which tests the same pair, from
// disposing the skin a second time.
void CSkeletonSkin::PreFree()
{
    QFObjectBase::PreFree();
    if (m_ownsSkin && m_pSkin != nullptr) spSkin_dispose(m_pSkin);
    m_pSkin = nullptr;
}

void CSkeletonSkin::AddGlobalRef()
{
    // Just the first reference registers the object and the last one removes it: two instances
    // showing the skin take the count 0, 1, 2 with one AddGlobalObject call, and dropping both
    // gives one RemoveGlobalObject call.
    if (m_globalRefcount++ == 0) AddGlobalObject(this);
}

void CSkeletonSkin::RemoveGlobalRef()
{
    if (m_globalRefcount <= 0) TWAssertFailed("m_globalRefcount > 0", __FILE__, __LINE__);
    if (--m_globalRefcount == 0) RemoveGlobalObject(this);
}
