// DS_GCProxy: the collected object through which the collector sees what a data
// structure holds. The structures themselves are not collected; the first time one
// stores an array, struct, method or accessor it makes a proxy, a global root whose
// marking walks the structure's values. A clear or destruction detaches the proxy
// (it stops being a root and forgets the structure) and the collector frees it later.
//
// Also the store rule every structure uses: make the proxy when the value needs one,
// and copy with the proxy on the collector's context stack so the write barrier
// records the proxy as the stored object's owner.
#pragma once

#include <cstdint>

#include "core/gc_proxy.h"
#include "core/rvalue.h"

enum eDSKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
    DS_KIND_DETACHED = -1,
};

// The owner is the structure (not owned), of the kind m_dsKind names.
class DS_GCProxy : public GCProxy<void> {
public:
    int32_t m_dsKind;                             // eDSKind; -1 once detached

    DS_GCProxy(int kind, void* data) : GCProxy(data), m_dsKind(kind) {}

    // No longer a root; forgets the structure.
    void Detach()
    {
        m_dsKind = DS_KIND_DETACHED;
        GCProxy::Detach();
    }

    bool Mark4GC(uint32_t* map, int count) override;

protected:
    void ReleaseOwner(void* data) override;       // the structure forgets the proxy
};

// The kinds whose values the collector must see through a proxy.
inline bool DSNeedsProxy(const RValue& value)
{
    const uint32_t k = value.Kind();
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

// Detaches and forgets a structure's proxy.
inline void DSDetachProxy(DS_GCProxy*& proxy)
{
    if (proxy != nullptr) proxy->Detach();
    proxy = nullptr;
}

// Makes the structure's proxy when value needs one and there is none yet.
inline void DSEnsureProxy(DS_GCProxy*& proxy, const RValue& value, int kind, void* data)
{
    if (proxy == nullptr && DSNeedsProxy(value)) proxy = new DS_GCProxy(kind, data);
}

// Copies value into slot (releasing what the slot held) by the store rule.
void DSStore(RValue* slot, const RValue* value, DS_GCProxy*& proxy, int kind, void* data);

// The proxy (when there is one) as the collector's context owner for a scope.
class DSProxyContext {
public:
    explicit DSProxyContext(DS_GCProxy* proxy);
    ~DSProxyContext();
    DSProxyContext(const DSProxyContext&) = delete;
    DSProxyContext& operator=(const DSProxyContext&) = delete;

private:
    bool m_pushed;
};
