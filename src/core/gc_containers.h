// The collected objects that exist for the collector's sake: the container of
// everything the runtime keeps alive, the holder through which the collector
// sees a script array, the weak reference, and shared prototypes.
#pragma once

#include <cstdint>

#include "core/hash_map.h"
#include "core/object_base.h"

struct RefDynamicArrayOfRValue;
struct GCContext;

// A set of objects kept alive by the container itself.
class GCObjectContainer : public QFObjectBase {
public:
    CHashMap<QFObjectBase*, QFObjectBase*, 3>* m_pObjects;

    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    void AddObject(QFObjectBase* obj);
    void RemoveObject(QFObjectBase* obj);
};

// The runtime's one container, made by the game-data loader and kept as a collector
// root of its own (not as a member of the global struct).
extern GCObjectContainer* g_pGCObjectContainer;

// Keeps obj alive until RemoveGlobalObject; nothing before the container exists.
void AddGlobalObject(QFObjectBase* obj);
// Lets obj die once nothing else reaches it; an instance loses its physics body.
void RemoveGlobalObject(QFObjectBase* obj);
// Whether the global container holds obj. obj is only compared, never read, so
// a cached pointer that may have been freed can be checked before it is used.
bool IsGlobalObject(const QFObjectBase* obj);

// The collected object that owns one array record. The record lies in the holder's
// own block, followed by room for a few items, so that a small array (most literals,
// most lists a step builds) takes one block from the memory manager, not three.
class GCArrayThing : public QFObjectBase {
public:
    RefDynamicArrayOfRValue* m_Array;   // the record, in this block
    int32_t m_ownItems = 0;             // items the block has room for after the record

    // A new holder with its cleared record, holding a slot in the new-object generation.
    static GCArrayThing* Make();
    ~GCArrayThing() override;   // releases the elements, frees items kept outside the block

    // The block's own room for items when capacity items fit there, else null.
    RValue* OwnItems(int64_t capacity);
    // Whether items is that room (never freed apart from the holder).
    bool HoldsItems(const RValue* items) const;

    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Destroys holder and keeps its block for a later Make: on ctx's list when a
    // context is given (the collector's thread, whose list the main thread takes with
    // TakeRetired), else in the main thread's own pool. Past either's bound the block
    // goes back to the memory manager.
    static void Retire(GCArrayThing* holder, GCContext* ctx);
    // Main thread, the collector's thread idle: ctx's retired blocks into the pool.
    static void TakeRetired(GCContext* ctx);
    // Back to the memory manager: the pool's blocks, and ctx's when its thread is idle.
    static void FreeRetired(GCContext* ctx);

private:
    GCArrayThing(RefDynamicArrayOfRValue* record, int32_t ownItems);
};

// Array helpers for native code. IncRef/DecRef/SetOwner act only while
// copy-on-write arrays are on; GetEntry does not check the index.
int Array_GetRef(RefDynamicArrayOfRValue* array);
int Array_IncRef(RefDynamicArrayOfRValue* array);
int Array_DecRef(RefDynamicArrayOfRValue* array);
void Array_SetOwner(RefDynamicArrayOfRValue* array);
int64_t Array_GetOwner(RefDynamicArrayOfRValue* array);
int Array_GetLength(RefDynamicArrayOfRValue* array);
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int index);

// A reference that does not keep its target alive. Its variable "ref" reads
// the target, or undefined once the target has been freed.
class CWeakRef : public QFObjectBase {
public:
    QFObjectBase* m_pTarget = nullptr;

    CWeakRef();

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Leaves the old target's list and points at target; the caller then
    // registers it with target->AddWeakReference(this).
    void SetReference(QFObjectBase* target);
    void DetachReference(QFObjectBase* obj);
};

void JS_WeakRefObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void WeakRef_prop_GetRef(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);

// One property of a shared prototype.
struct PropListEntry {
    const char* name;
    PFUNC_PROPERTY getter;
    PFUNC_PROPERTY setter;   // may be null
};

// Makes obj an object of a class whose prototype is shared: made on first use
// (through protoSlot) from props and kept alive by the global container.
void JS_SharedPrototypeObjectConstructor(QFObjectBase* obj, QFObjectBase** protoSlot, const char* className,
                                         const char* protoClassName, const PropListEntry* props, int count);
