// The least of CInstance: a collected object of kind 1 with its physics body.
#include "core/instance.h"

#include "world/physics_object.h"

CInstance::CInstance() : QFObjectBase(0, 0xFFFFFF)
{
    m_kind = OBJECT_KIND_INSTANCE;
    m_class = "[[Instance]]";
    TakeSlot();
}

CInstance::~CInstance() { delete m_pPhysicsObject; }

void CInstance::Free(bool keepMap)
{
    QFObjectBase::Free(keepMap);
    delete this;
}

void CInstance::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

CInstance* CInstance_FindById(int32_t) { return nullptr; }
