// Script arrays and the access routines through which variables, elements and
// native properties are read and written.
//
// An array record lives inside a collected holder (GCArrayThing); while
// copy-on-write is on it carries a reference count and an owner stamp, and a
// write through a holder whose owner differs from the running code's copies the
// array first. The reference count never frees an array: the collector does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"

struct RefDynamicArrayOfRValue {
    GCArrayThing* m_pOwner;     // the holder that owns this record
    RValue* m_Array;            // capacity elements, zero past the length
    int64_t m_Owner;            // copy-on-write owner stamp, 0 for none
    uint32_t m_refCount;        // values referring to the array (copy-on-write only)
    uint32_t m_flags;           // ARRAY_FLAG_*
    int32_t length;             // elements in use
    int32_t m_capacity;         // elements allocated

    static constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;
    static constexpr uint32_t ARRAY_FLAG_GROW_HALF = 2;
};

// Where a record lies in its holder's block (GCArrayThing::Make): past the holder.
constexpr size_t kArrayRecordAt = (sizeof(GCArrayThing) + alignof(RefDynamicArrayOfRValue) - 1) &
                                  ~(alignof(RefDynamicArrayOfRValue) - 1);
// One of the memory manager's size classes: the holder, its record and the items' room.
constexpr size_t kArrayHolderBlock = 256;
constexpr size_t kArrayItemsStart = (kArrayRecordAt + sizeof(RefDynamicArrayOfRValue) + alignof(RValue) - 1) &
                                    ~(alignof(RValue) - 1);
static_assert(kArrayItemsStart + sizeof(RValue) <= kArrayHolderBlock, "an array holder's block has room for an item");
// The holder whose block the record lies in when Make made it, from the record's
// address alone: a reader that checks it against m_pOwner waits for the record's line
// and the holder's at once, where reading m_pOwner first waits for one, then the other.
// Any other record's answer is some other address, never m_pOwner.
inline GCArrayThing* HolderInBlockOf(const RefDynamicArrayOfRValue* record)
{
    return reinterpret_cast<GCArrayThing*>(reinterpret_cast<uintptr_t>(record) - kArrayRecordAt);
}

// What a copy of an array value takes while copy-on-write is on: a reference, and the
// running code's owner stamp on an array that has none.
inline void TakeArrayReference(RefDynamicArrayOfRValue* array)
{
    if (!g_fCopyOnWriteEnabled) return;
    ++array->m_refCount;
    if (array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
}

// ---------------------------------------------------------------- access state

extern QFObjectBase* g_pGetRValueContainer;   // owner of values GET_RValue fetches; null: the global object
extern GCArrayThing* g_pArraySetContainer;    // holder of the element last fetched for writing
extern uint32_t g_flagBitPattern;             // flags of an element reference made by GET_RValue

// The out-of-range record; callers test and clear g_fIndexOutOfRange.
extern bool g_fIndexOutOfRange;
extern int32_t g_nIndexOutOfRange1;
extern int32_t g_nIndexOutOfRange2;
extern int32_t g_nMaxIndexRange1;
extern int32_t g_nMaxIndexRange2;

// ---------------------------------------------------------------- arrays

RefDynamicArrayOfRValue* ARRAY_RefAlloc();
// Asked before an array's storage grows, with the bytes the growth adds; it refuses the
// growth by throwing, before anything changed (the debugger bounds what its expressions
// allocate). Null: no bound.
extern void (*g_pfnArrayGrowth)(size_t bytes);
// Resizes the record's storage to capacity elements, the new ones cleared (real 0).
void SetArrayCapacity(RefDynamicArrayOfRValue* array, int capacity);
// The capacity a write of element i past a record's storage grows it to.
inline int ArrayGrownCapacity(const RefDynamicArrayOfRValue* array, int i)
{
    int capacity = i + 1;
    if ((array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF) != 0) {
        const int64_t half = int64_t(array->m_capacity) * 3 / 2;
        if (half > i && half <= INT32_MAX) capacity = int(half);
    }
    return capacity;
}
// One more element's room for a record whose length has reached its capacity, grown
// to the capacity a write past the end would give it, where that still fits the
// holder's own room and no growth bound is set: nothing moves or is allocated, only the
// new slots are cleared. False, with nothing changed, otherwise.
[[gnu::always_inline]] inline bool GrowInOwnRoom(RefDynamicArrayOfRValue* array)
{
    const int i = array->length;
    GCArrayThing* holder = array->m_pOwner;
    if (i != array->m_capacity || g_pfnArrayGrowth != nullptr || holder == nullptr ||
        (array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) != 0 || i >= holder->m_ownItems)
        return false;
    RValue* own = reinterpret_cast<RValue*>(reinterpret_cast<char*>(holder) + kArrayItemsStart);
    const int capacity = ArrayGrownCapacity(array, i);
    if (capacity > holder->m_ownItems || (array->m_Array != nullptr && array->m_Array != own)) return false;
    for (int k = i; k < capacity; ++k) {
        own[k].v64 = 0;
        own[k].flags = 0;
        own[k].kind = VALUE_REAL;
    }
    array->m_Array = own;
    array->m_capacity = capacity;
    return true;
}
// Sets a record's length as array_resize does, releasing what falls off the end; true.
bool ResizeArray(RefDynamicArrayOfRValue* array, int size);
RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* array, int64_t owner, int start, int count);
void DEEP_COPY_RValue(RValue* dst, const RValue* src);

QFObjectBase* CreateProperty(QFObjectBase* target, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter);
void RValue_AssignProperty(RValue* value, QFObjectBase* target, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter);

bool GET_RValue(RValue* dst, RValue* src, QFObjectBase* self, int index, bool prepare, bool grow);
void GET_RValue_Property(RValue* dst, RValue* src, QFObjectBase* self, int index);
void SET_RValue(RValue* dst, RValue* src, QFObjectBase* self, int index);
void SET_RValue_Array(RValue* arrayValue, RValue* src, QFObjectBase* self, int index);
void SET_RValue_Property(RValue* dst, RValue* src, QFObjectBase* self, int index);
RValue* ARRAY_RVAL_RValue(RValue* value, int index);
RValue* ARRAY_LVAL_RValue(RValue* value, int index);

// Makes value an array value (kind 2, flags 0) of a fresh array.
void MakeArrayValue(RValue* value, QFObjectBase* owner);

inline bool IsPropertyValue(const RValue& value)
{
    return value.kind == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_PROPERTY;
}
