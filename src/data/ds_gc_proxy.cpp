// DS_GCProxy and the structures' store rule: see ds_gc_proxy.h. Marking asks the
// structure to hand each of its values to the collector.
#include "data/ds_gc_proxy.h"

#include "core/gc.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"

namespace {

// Calls f with the structure as its own type; nothing for a detached proxy.
template <class F>
void WithStructure(int kind, void* data, F&& f)
{
    switch (kind) {
    case DS_KIND_MAP: f(static_cast<CDS_Map*>(data)); break;
    case DS_KIND_LIST: f(static_cast<CDS_List*>(data)); break;
    case DS_KIND_STACK: f(static_cast<CDS_Stack*>(data)); break;
    case DS_KIND_QUEUE: f(static_cast<CDS_Queue*>(data)); break;
    case DS_KIND_GRID: f(static_cast<CDS_Grid*>(data)); break;
    case DS_KIND_PRIORITY: f(static_cast<CDS_Priority*>(data)); break;
    default: break;
    }
}

}  // namespace

bool DS_GCProxy::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    WithStructure(m_dsKind, m_pOwner, [&](auto* ds) { ds->Mark4GC(map, count); });
    return true;
}

void DS_GCProxy::ReleaseOwner(void* data)
{
    WithStructure(m_dsKind, data, [](auto* ds) { ds->m_pProxy = nullptr; });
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
