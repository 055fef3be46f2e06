// DS_GCProxy and the structures' store rule: see ds_gc_proxy.h. Marking asks the
// structure to hand each of its values to the collector.
#include "data/ds_gc_proxy.h"

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"

DS_GCProxy::DS_GCProxy(int kind, void* data) : QFObjectBase(0, VALUE_UNSET), m_dsKind(kind), m_pData(data)
{
    TakeSlot();
    m_kind = OBJECT_KIND_CONTAINER;
    AddGlobalObject(this);
}

void DS_GCProxy::Detach()
{
    m_dsKind = DS_KIND_DETACHED;
    m_pData = nullptr;
    RemoveGlobalObject(this);
}

bool DS_GCProxy::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    switch (m_dsKind) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_pData)->Mark4GC(map, count); break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_pData)->Mark4GC(map, count); break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_pData)->Mark4GC(map, count); break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_pData)->Mark4GC(map, count); break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_pData)->Mark4GC(map, count); break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_pData)->Mark4GC(map, count); break;
    default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void DSStore(RValue* slot, const RValue* value, DS_GCProxy*& proxy, int kind, void* data)
{
    DSEnsureProxy(proxy, *value, kind, data);
    DSProxyContext context(proxy);
    if (value->Kind() == VALUE_UNDEFINED)
        if (QFObjectBase* old = GCTargetOf(slot)) GCCollectHint(old);
    COPY_RValue(slot, value);
}

DSProxyContext::DSProxyContext(DS_GCProxy* proxy) : m_pushed(proxy != nullptr)
{
    if (m_pushed) PushContextStack(proxy);
}

DSProxyContext::~DSProxyContext()
{
    if (m_pushed) PopContextStack();
}
