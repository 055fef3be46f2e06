// The pool's hand-out of a plain object and its slot, inline: a struct that a compiled
// constructor shapes is made in the frame of the built-in that calls the constructor,
// with no call of its own, as the thousands a road build makes are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/gc.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/prefetch.h"

// Inline into every maker of an object: each takes one.
template <typename T>
[[gnu::always_inline]] inline int QFSlot<T>::allocSlot(T* obj)
{
    // Most objects take the first slot of the last free range, on the main thread with
    // room in the table: that with no call; anything else as allocSlotSlow decides.
    if (IsMainThread() && m_used < m_capacity && m_freeListLen > 0) [[likely]] {
        int32_t& start = m_freeList[m_freeListLen - 2];
        const int32_t candidate = start;
        if (candidate >= 0 && candidate < m_capacity && m_slots[candidate] == nullptr) [[likely]] {
            if (candidate < m_freeList[m_freeListLen - 1])
                ++start;
            else
                m_freeListLen -= 2;
            return placeInSlot(candidate, obj);
        }
    }
    return allocSlotSlow(obj);
}

template <typename T>
inline int QFSlot<T>::placeInSlot(int slot, T* obj)
{
    m_slots[slot] = obj;
    m_hint = slot;
    m_usedBits[slot >> 5] |= 1u << (slot & 31);
    ++m_used;
    return slot;
}


[[gnu::always_inline]] inline void QFObjectBase::TakeSlotInline(bool plain)
{
    m_slot = g_slotObjects.allocSlot(this);
    if (g_fGarbageCollection) {
        m_gcgen = GetNewObjGCGen();
        m_gcCreationCounter = ms_currentCounter;
    }
    GCNoteNewObject(this, plain);
}

namespace object_handout {

// The largest of the memory manager's small blocks, which its thread caches hand out.
constexpr size_t kLargestSmallBlock = 512;

// The lines of a kept map a constructor touches first: its header and the values
// packed after it, up to a segment's worth. Fetched blind: reading the map's size
// would wait for the very line being fetched, and a prefetch past a block's end is harmless.
[[gnu::always_inline]] inline void PrefetchMapLines(const StructVarsMap* map)
{
    const char* bytes = reinterpret_cast<const char*>(map);
    for (size_t at = 0; at < 4 * 64; at += 64) PrefetchForWrite(bytes + at);
}


// Whether obj's kept shaped map has room for values, or with none its block.
inline bool KeepsMapFor(const QFObjectBase* obj, int32_t values)
{
    const StructVarsMap* map = obj->m_qfvarsMap;
    if (map == nullptr) return obj->m_inlineValues >= uint32_t(values);
    return map->m_shape != nullptr && map->m_numValues >= values;
}

static_assert(sizeof(QFObjectBase) == 128 && sizeof(StructVarsMap) <= StructVarsMap::kHeaderBytes,
              "a struct's map in its block is the object's third line, its values right after it");

// The block of a new plain object with room for values value slots past it: a small
// block is the memory manager's whole power of two, all of its room past the object
// value slots (a struct of a few more names than the constructor's last one still
// fits); with room for one at least, as a shaped map starts.
inline size_t PlainObjectBytes(int32_t values, uint32_t& room)
{
    values = std::clamp(values, 1, int32_t(StructVarsMap::kMaxValues));
    constexpr size_t kValuesAt = sizeof(QFObjectBase) + StructVarsMap::kHeaderBytes;
    size_t bytes = kValuesAt + sizeof(RValue) * size_t(values);
    if (bytes <= kLargestSmallBlock) bytes = size_t(8) << BucketIndex(bytes);
    room = uint32_t(std::min<size_t>(StructVarsMap::kMaxValues, (bytes - kValuesAt) / sizeof(RValue)));
    return bytes;
}

}  // namespace object_handout

// Inline into its callers: every struct made is one of its calls, the call a tenth of it.
[[gnu::always_inline]] inline QFObjectBase* QFObjectBase::AllocPooled(unsigned nvars, int initKind, int kind,
                                                                    bool keepShapedMap, int32_t values)
{
    QFObjectBase* obj = (kind >= 0 && kind < OBJECT_KIND_MAX) ? ms_pFreeList[kind] : nullptr;
    if (obj != nullptr) {
        if (!keepShapedMap && obj->m_qfvarsMap != nullptr && obj->m_qfvarsMap->m_shape != nullptr) {
            StructVarsMap::Destroy(obj->m_qfvarsMap);
            obj->m_qfvarsMap = nullptr;
        }
        QFObjectBase* next = obj->m_pNextObject;
        ms_pFreeList[kind] = next;
        if (next != nullptr) {
            next->m_pPrevObject = nullptr;
            // The pool hands out what a sweep left, long out of the cache: the next
            // object's kept map, which its constructor's first write reads, the first
            // line of the map of the object after it, which a constructor's look past
            // the next one reads, and the object after that. Each object's line is so
            // fetched a struct before its pointers are read: reading the pointers of
            // the object just fetched would wait for it here, every struct.
            // A map in the object's block: the object's second line too, which this
            // hand-out writes, and the map's lines after it, all from the object's address.
            if (next->m_inlineValues != 0)
                object_handout::PrefetchMapLines(reinterpret_cast<const StructVarsMap*>(reinterpret_cast<const char*>(next) + 64));
            else if (next->m_qfvarsMap != nullptr)
                object_handout::PrefetchMapLines(next->m_qfvarsMap);
            if (QFObjectBase* after = next->m_pNextObject) {
                if (after->m_qfvarsMap != nullptr) PrefetchForWrite(after->m_qfvarsMap);
                if (after->m_pNextObject != nullptr) PrefetchForWrite(after->m_pNextObject);
            }
        }
        if (obj->m_capacity < nvars) obj->m_capacity = nvars;
        obj->m_nvars = nvars;
        obj->m_rvalueInitType = initKind;
        obj->m_pNextObject = nullptr;
        obj->m_pPrevObject = nullptr;
        obj->m_pPrototype = nullptr;
        obj->m_gcMark = 0;   // a mark from its previous life must not count in this one
    } else {
        // The constructor writes every member: the block needs no clearing first.
        uint32_t room = 0;
        void* memory = MemoryManager::Alloc(object_handout::PlainObjectBytes(values, room), __FILE__, __LINE__, false);
        if (memory == nullptr) throw std::bad_alloc();   // as new would, after the memory manager's report
        obj = ::new (memory) QFObjectBase(int(nvars), initKind);
        ::new (obj + 1) StructVarsMap(StructVarsMap::InObjectTag{});
        obj->m_inlineValues = room;
    }
    obj->m_kind = kind;
    obj->m_slot = g_slotObjects.allocSlot(obj);
    obj->m_gcgen = GetNewObjGCGen();
    obj->m_gcCreationCounter = ms_currentCounter;
    obj->m_flags = OBJ_FLAG_EXTENSIBLE;
    GCNoteNewObject(obj, true);
    return obj;
}


[[gnu::always_inline]] inline QFObjectBase* QFObjectBase::HandOutForConstructor(unsigned nvars, int initKind,
                                                                             int32_t values)
{
    // The pool holds what a sweep freed, constructors' structs interleaved: when the
    // first keeps a map too small, the next few are looked at, and one that can serve
    // moved to the front. A first without a kept map is taken as it is: passed over, it
    // would stay first for every constructor after, each looking past it again.
    constexpr int kLookAhead = 3;
    QFObjectBase*& head = ms_pFreeList[OBJECT_KIND_STRUCT];
    const StructVarsMap* first = head != nullptr ? head->m_qfvarsMap : nullptr;
    if (values > 0 && first != nullptr && first->m_shape != nullptr && first->m_numValues < values) {
        QFObjectBase* before = head;
        for (int k = 0; k < kLookAhead && before->m_pNextObject != nullptr; ++k) {
            QFObjectBase* candidate = before->m_pNextObject;
            if (!object_handout::KeepsMapFor(candidate, values)) {
                before = candidate;
                continue;
            }
            before->m_pNextObject = candidate->m_pNextObject;
            if (candidate->m_pNextObject != nullptr) candidate->m_pNextObject->m_pPrevObject = before;
            candidate->m_pPrevObject = nullptr;
            candidate->m_pNextObject = head;
            head->m_pPrevObject = candidate;
            head = candidate;
            break;
        }
    }
    return AllocPooled(nvars, initKind, OBJECT_KIND_STRUCT, true, values);
}


// The standard struct JS_StandardBuiltInObjectConstructor makes, with prototype in
// place of the standard prototype (a constructor's statics, or null), for the
// constructor to shape: it may bring the shaped map of its last life
// (QFObjectBase::AllocForConstructor). Inline into the one built-in that makes every
// compiled constructor's struct.
// values: how many the constructor's last struct held, 0 when not known.
[[gnu::always_inline]] inline QFObjectBase* NewStandardStructOf(QFObjectBase* prototype, int32_t values = 0)
{
    // Made first all the same: it names "toString" and "length" the first time.
    if (g_pStandardObjectPrototype == nullptr) [[unlikely]] Create_StandardBuiltInObjectPrototype();
    QFObjectBase* obj = QFObjectBase::HandOutForConstructor(0, VALUE_UNSET, values);
    obj->m_pPrototype = prototype;
    DeterminePotentialRoot(obj, prototype);
    obj->m_class = "struct";   // the hand-out made it extensible
    obj->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    obj->m_deleteProperty = &JS_DeleteProperty;
    obj->m_defineOwnProperty = &JS_DefineOwnProperty_Internal;
    return obj;
}
