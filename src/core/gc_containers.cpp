// The collected objects that exist for the collector's sake: the object
// container (and the runtime's global one), the array holder, the weak
// reference, and the constructor of shared prototypes.
//
// Relies on the collector (gc.h) for marking and the write barrier, on the
// collector thread's context (gc_thread.h) for freeing off the main thread,
// and on the object model (object_model.h) for the hooks and the standard
// prototype.
#include "core/gc_containers.h"

#include <cstring>
#include <new>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/instance_hooks.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/tw_assert.h"

GCObjectContainer* g_pGCObjectContainer = nullptr;

// ---------------------------------------------------------------- container

GCObjectContainer::GCObjectContainer() : QFObjectBase(g_nInstanceVariables, VALUE_UNSET)
{
    m_pObjects = new CHashMap<QFObjectBase*, QFObjectBase*, 3>();
    m_kind = OBJECT_KIND_CONTAINER;
    TakeSlot();
}

GCObjectContainer::~GCObjectContainer()
{
    delete m_pObjects;
    m_pObjects = nullptr;
}

bool GCObjectContainer::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    const auto* const elements = m_pObjects->m_elements;
    const int32_t size = m_pObjects->m_curSize;
    if (m_pObjects->m_numUsed <= GC_DIRECT_CHILDREN) {
        for (int32_t i = 0; i < size; ++i)
            if (elements[i].hash != 0) AddGCRefObj(elements[i].v, false);
        return true;
    }
    uintptr_t* const deferred = GCReserveDeferred(m_pObjects->m_numUsed);
    int32_t written = 0;
    for (int32_t i = 0; i < size && written < m_pObjects->m_numUsed; ++i)
        if (elements[i].hash != 0 && elements[i].v != nullptr) deferred[written++] = reinterpret_cast<uintptr_t>(elements[i].v);
    g_numGCDeferred += written;
    return true;
}

void GCObjectContainer::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void GCObjectContainer::AddObject(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    m_pObjects->Insert(obj, obj);
    DeterminePotentialRoot(this, obj);
}

void GCObjectContainer::RemoveObject(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    m_pObjects->DeleteCheckKey(obj);   // two addresses can share a hash
    if (m_pObjects->m_numUsed * 4 < m_pObjects->m_curSize) m_pObjects->Shrink();
}

void AddGlobalObject(QFObjectBase* obj)
{
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->AddObject(obj);
}

bool IsGlobalObject(const QFObjectBase* obj)
{
    return obj != nullptr && g_pGCObjectContainer != nullptr &&
           g_pGCObjectContainer->m_pObjects->Find(const_cast<QFObjectBase*>(obj)) != nullptr;
}

void RemoveGlobalObject(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    if (obj->m_kind == OBJECT_KIND_INSTANCE && g_InstanceRoomHooks.freeBody != nullptr)
        g_InstanceRoomHooks.freeBody(static_cast<CInstance*>(obj));
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->RemoveObject(obj);
    // An old object let go (a room's instances, a world a screen held) would wait for
    // whenever a collection of its generation comes, and a world dropped while the next
    // one is built could outlive it: the hint makes the next collection take it.
    if (obj->m_gcgen >= 2) GCCollectHint(obj);
}

// ---------------------------------------------------------------- array holder

// The holder and its record are made with the array, beside ARRAY_RefAlloc (rvalue_array.cpp).
static constexpr size_t kItemsStart = kArrayItemsStart;

RValue* GCArrayThing::OwnItems(int64_t capacity)
{
    return capacity <= m_ownItems ? reinterpret_cast<RValue*>(reinterpret_cast<char*>(this) + kItemsStart) : nullptr;
}

bool GCArrayThing::HoldsItems(const RValue* items) const
{
    return m_ownItems > 0 && reinterpret_cast<const char*>(items) == reinterpret_cast<const char*>(this) + kItemsStart;
}

GCArrayThing::~GCArrayThing()
{
    RefDynamicArrayOfRValue* array = m_Array;
    if (array == nullptr) return;
    for (int32_t i = 0; i < array->length; ++i) FREE_RValue(&array->m_Array[i]);
    if (!HoldsItems(array->m_Array)) MemoryManager::Free(array->m_Array);
    m_Array = nullptr;
}

bool GCArrayThing::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_Array == nullptr) return true;
    const int32_t length = m_Array->length;
    RValue* const items = m_Array->m_Array;
    if (length <= GC_DIRECT_CHILDREN) {
        for (int32_t i = 0; i < length; ++i)
            if (GCKindRefers(items[i].Kind())) AddGCRefRValue(&items[i], this);
        return true;
    }
    // The children are copied unread: an array of arrays would otherwise wait on
    // memory for every element's record, all within this one entry.
    uintptr_t* const deferred = GCReserveDeferred(length);
    int32_t written = 0;
    for (int32_t i = 0; i < length; ++i)
        if (const uintptr_t child = GCDeferredChild(&items[i])) deferred[written++] = child;
    g_numGCDeferred += written;
    return true;
}

void GCArrayThing::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    Retire(this, nullptr);
}

void GCArrayThing::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    if (RefDynamicArrayOfRValue* array = m_Array) {
        for (int32_t i = 0; i < array->length; ++i) {
            RValue* element = &array->m_Array[i];
            uint32_t kind = element->Kind();
            // String and array references are the main thread's to drop; the
            // element stays in the storage, which lives until the next pass.
            if (ctx != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY))
                ctx->AddRValToDecRef(element, false);
            else
                FREE_RValue(element);
        }
        array->length = 0;
    }
    if (ctx != nullptr)
        ctx->AddArrayToFree(this);
    else
        delete this;
}

int Array_GetRef(RefDynamicArrayOfRValue* array) { return int(array->m_refCount); }

int Array_IncRef(RefDynamicArrayOfRValue* array)
{
    if (g_fCopyOnWriteEnabled) ++array->m_refCount;
    return int(array->m_refCount);
}

int Array_DecRef(RefDynamicArrayOfRValue* array)
{
    if (g_fCopyOnWriteEnabled) --array->m_refCount;
    return int(array->m_refCount);
}

void Array_SetOwner(RefDynamicArrayOfRValue* array)
{
    if (g_fCopyOnWriteEnabled && array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
}

int64_t Array_GetOwner(RefDynamicArrayOfRValue* array) { return array->m_Owner; }

int Array_GetLength(RefDynamicArrayOfRValue* array) { return array->length; }

RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int index) { return &array->m_Array[index]; }

// ---------------------------------------------------------------- weak reference

CWeakRef::CWeakRef() : QFObjectBase(0, VALUE_UNSET)
{
    m_kind = OBJECT_KIND_WEAKREF;
    TakeSlot();
    RValue self;
    self.pObj = this;
    self.flags = 0;
    self.kind = VALUE_OBJECT;
    JS_WeakRefObjectConstructor(self, nullptr, nullptr, 0, nullptr);
}

void CWeakRef::PreFree()
{
    if (m_pTarget != nullptr) {
        m_pTarget->DetachWeakReference(this);
        m_pTarget = nullptr;
    }
    QFObjectBase::PreFree();
}

void CWeakRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CWeakRef::SetReference(QFObjectBase* target)
{
    // Leaving the old list even for the same target lets the caller register again.
    if (m_pTarget != nullptr) m_pTarget->DetachWeakReference(this);
    m_pTarget = target;
}

void CWeakRef::DetachReference(QFObjectBase* obj)
{
    TW_ASSERT(m_pTarget == obj);
    m_pTarget = nullptr;
}

void JS_WeakRefObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (result.Kind() != VALUE_OBJECT || result.pObj == nullptr) return;
    QFObjectBase* obj = result.pObj;
    JS_GenericObjectConstructor(result, self, other, argc, args);
    obj->m_class = "WeakRef";
    // Bound to the weak reference itself, so the getter always reads one.
    QFObjectBase* property = CreateProperty(obj, WeakRef_prop_GetRef, nullptr);
    if (property == nullptr || !obj->IsExtensible()) return;
    int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, "ref");
    if (slot == -1) return;
    RValue* variable = obj->InternalGetQFVar(slot);
    FREE_RValue(variable);
    variable->pObj = property;
    variable->flags = 0;
    variable->kind = VALUE_OBJECT;
    DeterminePotentialRoot(obj, property);
}

void WeakRef_prop_GetRef(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    if (argc >= 1 && args != nullptr && args[0] != nullptr && args[0]->v64 != int64_t(ARRAY_INDEX_NO_INDEX)) {
        QFError("trying to index a property which is not an array");
        return;
    }
    QFObjectBase* target = self != nullptr && self->m_kind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(self)->m_pTarget : nullptr;
    result->flags = 0;
    if (target != nullptr) {
        result->pObj = target;
        result->kind = VALUE_OBJECT;
    } else {
        result->v64 = 0;
        result->kind = VALUE_UNDEFINED;
    }
}

// ---------------------------------------------------------------- shared prototypes

// The prototype a slot holds, when it is still the live one of this class:
// a prototype freed with an earlier global container (a game that ended)
// must not be handed out again.
static QFObjectBase* LiveSharedPrototype(QFObjectBase* proto, const char* protoClassName)
{
    if (!IsGlobalObject(proto)) return nullptr;
    if (proto->m_kind != OBJECT_KIND_PROTOTYPE || proto->m_class == nullptr || protoClassName == nullptr ||
        std::strcmp(proto->m_class, protoClassName) != 0)
        return nullptr;
    return proto;
}

void JS_SharedPrototypeObjectConstructor(QFObjectBase* obj, QFObjectBase** protoSlot, const char* className,
                                         const char* protoClassName, const PropListEntry* props, int count)
{
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    obj->m_class = className;
    SetDefaultObjectHooks(obj);
    if (protoSlot == nullptr) return;

    QFObjectBase* proto = LiveSharedPrototype(*protoSlot, protoClassName);
    if (proto == nullptr) {
        QFObjectBase* standard = g_pStandardObjectPrototype != nullptr ? g_pStandardObjectPrototype : Create_StandardBuiltInObjectPrototype();
        RValue holder;
        proto = QFSetInstance(&holder);
        proto->m_pPrototype = standard;
        DeterminePotentialRoot(proto, standard);
        proto->m_class = protoClassName;
        proto->m_flags |= OBJ_FLAG_EXTENSIBLE;
        proto->m_kind = OBJECT_KIND_PROTOTYPE;
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        for (int i = 0; i < count; ++i) proto->SetProperty(props[i].name, true, props[i].getter, props[i].setter, 0);
        AddGlobalObject(proto);
        *protoSlot = proto;
    }
    obj->m_pPrototype = proto;
    DeterminePotentialRoot(obj, proto);
}
