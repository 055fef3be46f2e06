// GCProxy: the collected object through which the collector sees the values held
// by something it does not collect itself (a camera, a sprite, a layer, a time
// source, a data structure: the owner). The owner makes its proxy when it first
// stores a collected value; the proxy is a global root, so every collection marks
// it and its Mark4GC marks what the owner holds, until the owner detaches it and a
// later collection frees it.
//
// An attached proxy is a root, so it is only freed attached when every object goes
// at once (the global container with it, at shut-down), and what it kept alive goes
// in the same sweep. The owner is then told to forget both: an owner that outlives
// that sweep must not detach, mark or call through freed objects.
//
// Each proxy class derives from GCProxy<its owner> and gives its marking and
// ReleaseOwner; the owner keeps the only pointer to its proxy.
#pragma once

#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"

struct GCContext;

template <class Owner>
class GCProxy : public QFObjectBase {
public:
    Owner* m_pOwner;                              // null once detached

    // No longer a root; forgets the owner. A later collection frees the proxy.
    void Detach()
    {
        m_pOwner = nullptr;
        RemoveGlobalObject(this);
    }

    void Free(bool keepMap) final
    {
        Release();
        FreeVars(this, keepMap, nullptr);
        delete this;
    }

    void ThreadFree(bool keepMap, GCContext* ctx) final
    {
        Release();
        FreeVars(this, keepMap, ctx);
        delete this;
    }

protected:
    // A container-kind object in a slot of its own, a global root from the start.
    explicit GCProxy(Owner* owner) : QFObjectBase(0, VALUE_UNSET), m_pOwner(owner)
    {
        TakeSlot();
        m_kind = OBJECT_KIND_CONTAINER;
        AddGlobalObject(this);
    }

    // Freed while attached: the owner drops its pointer to this proxy and the
    // collected values the proxy kept alive.
    virtual void ReleaseOwner(Owner* owner) = 0;

private:
    void Release()
    {
        if (m_pOwner != nullptr) ReleaseOwner(m_pOwner);
        m_pOwner = nullptr;
    }
};
