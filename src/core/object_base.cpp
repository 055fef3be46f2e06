// QFObjectBase, its variable map, the object slot table, the per-kind pools
// and method values. Objects die through the collector (gc.cpp): on the main
// thread through Free, on the collector thread through ThreadFree.
#include "core/core_hooks.h"
#include "core/loop_hooks.h"
#include "core/object_base.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_map>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_handout.h"
#include "core/object_model.h"
#include "core/prefetch.h"
#include "core/rvalue_array.h"
#include "core/script_hooks.h"
#include "core/text_nursery.h"
#include "core/tw_assert.h"

uint32_t QFObjectBase::ms_currentCounter = 1;
QFObjectBase* QFObjectBase::ms_pFreeList[OBJECT_KIND_MAX] = {};

static bool IsPooledKind(int kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

// A plain object of a kind that is not pooled (a shared prototype, say) has
// no class of its own to destroy it: it is deleted here instead of leaking.
static bool IsPlainObject(const QFObjectBase* obj) { return typeid(*obj) == typeid(QFObjectBase); }

// ---------------------------------------------------------------- variable map

// As FindNearHome computes it in the header.
static int32_t SlotHash(int slot) { return int32_t((uint32_t(slot) + 1u) & 0x7FFFFFFFu); }

static StructVarsMap::Element* NewElements(int32_t count)
{
    return static_cast<StructVarsMap::Element*>(
        MemoryManager::Alloc(sizeof(StructVarsMap::Element) * size_t(count), __FILE__, __LINE__, true));
}

uint32_t StructVarsMap::ms_lastToken = 0;

StructVarsMap::StructVarsMap() : m_elements(NewElements(8)) {}

StructVarsMap::StructVarsMap(int32_t reserve)
{
    m_blockSize = 8;
    while (m_blockSize < reserve && m_blockSize < kMaxReserve) m_blockSize *= 2;
    m_elements = NewElements(m_blockSize);
}

StructVarsMap::StructVarsMap(PackedTag, Element* elements, bool elementsPacked, int32_t blockSize, RValue* values,
                             int32_t numValues)
    : m_elements(elements), m_blockSize(blockSize), m_numValues(numValues), m_storage(kPackedBlock),
      m_elementsPacked(elementsPacked), m_values(values)
{
}

StructVarsMap::StructVarsMap(InObjectTag) : m_elements(nullptr), m_storage(kInObject) {}

void StructVarsMap::StartInObject(const StructShape* shape, int32_t values)
{
    TW_ASSERT(m_storage == kInObject && m_shape == nullptr && m_elements == nullptr);
    if (values > kMaxValues) values = kMaxValues;
    m_numValues = int16_t(values);
    m_valuesTaken = 0;
    m_valueDropped = false;
    m_token = 0;
    m_values = reinterpret_cast<RValue*>(reinterpret_cast<char*>(this) + kHeaderBytes);
    TakeShape(shape);
}

// Where a packed map's own values start: past the map, at the values' alignment; its
// elements, when packed, follow them.
static constexpr size_t kPackedHeader = StructVarsMap::kHeaderBytes;
static_assert(sizeof(StructVarsMap) <= kPackedHeader && kPackedHeader % 16 == 0, "a map's header fits one cache line");
using object_handout::kLargestSmallBlock;

StructVarsMap::Element* StructVarsMap::PackedElements() const
{
    if (!m_elementsPacked) return nullptr;
    return reinterpret_cast<Element*>(reinterpret_cast<char*>(const_cast<StructVarsMap*>(this)) + kPackedHeader +
                                      sizeof(RValue) * size_t(m_numValues));
}

StructVarsMap::~StructVarsMap()
{
    if (m_shape == nullptr && m_elements != PackedElements()) MemoryManager::Free(m_elements);
}

StructVarsMap* StructVarsMap::Make(int32_t reserve, int32_t values)
{
    int32_t block = 8;
    while (block < reserve && block < kMaxReserve) block *= 2;
    if (values > kMaxValues) values = kMaxValues;
    if (values < 0) values = 0;
    const size_t valueBytes = sizeof(RValue) * size_t(values);
    const size_t elementBytes = sizeof(Element) * size_t(block);
    // A larger struct's elements take a small block of their own rather than the whole
    // going to the general allocator.
    const bool packElements = kPackedHeader + valueBytes + elementBytes <= kLargestSmallBlock;
    // Only the elements need clearing: a value slot is written as it is handed out.
    void* memory = MemoryManager::Alloc(kPackedHeader + valueBytes + (packElements ? elementBytes : 0), __FILE__, __LINE__, false);
    if (memory == nullptr) return new StructVarsMap(reserve);   // the memory manager has reported it
    char* bytes = static_cast<char*>(memory);
    Element* elements;
    if (packElements) {
        elements = reinterpret_cast<Element*>(bytes + kPackedHeader + valueBytes);
        std::memset(static_cast<void*>(elements), 0, elementBytes);
    } else {
        elements = NewElements(block);
    }
    return ::new (memory) StructVarsMap(PackedTag{}, elements, packElements, block,
                                        reinterpret_cast<RValue*>(bytes + kPackedHeader), values);
}

StructVarsMap* StructVarsMap::MakeShaped(const StructShape* shape, int32_t values)
{
    if (values > kMaxValues) values = kMaxValues;
    if (values < 1) values = 1;
    // The memory manager hands out its small blocks by powers of two: the whole block
    // is asked for and its room past the values asked for is own values too, so that
    // the pool can give the map to a constructor of a few more names (a sprite's map
    // to a point's) without a new one.
    size_t bytes = kPackedHeader + sizeof(RValue) * size_t(values);
    if (bytes <= kLargestSmallBlock) {
        bytes = size_t(8) << BucketIndex(bytes);
        values = std::min(kMaxValues, int32_t((bytes - kPackedHeader) / sizeof(RValue)));
    }
    void* memory = MemoryManager::Alloc(bytes, __FILE__, __LINE__, false);
    if (memory == nullptr) return new StructVarsMap();   // the memory manager has reported it
    auto* map = ::new (memory) StructVarsMap(PackedTag{}, nullptr, false, 8,
                                             reinterpret_cast<RValue*>(static_cast<char*>(memory) + kPackedHeader), values);
    map->TakeShape(shape);
    return map;
}

static_assert(offsetof(StructShape, m_curSize) == offsetof(StructVarsMap, m_curSize) &&
                  offsetof(StructShape, m_numUsed) == offsetof(StructVarsMap, m_numUsed) &&
                  offsetof(StructShape, m_curMask) == offsetof(StructVarsMap, m_curMask) &&
                  offsetof(StructShape, m_growThreshold) == offsetof(StructVarsMap, m_growThreshold) &&
                  offsetof(StructShape, m_elements) == offsetof(StructVarsMap, m_elements),
              "a shape's first fields lie as the map's");

bool StructVarsMap::FollowShape(int slot, RValue* value, bool absent)
{
    if (m_numUsed >= m_numValues || value != &m_values[m_numUsed] || (!absent && Find(slot) != nullptr)) return false;
    const StructShape* next = m_shape->Next(slot);
    if (next == nullptr) return false;
    TakeShape(next);
    return true;
}

RValue* StructVarsMap::FollowKnownShape(int slot)
{
    if (m_shape == nullptr || m_valuesTaken != m_numUsed || m_numUsed >= m_numValues) return nullptr;
    const StructShape* next = m_shape->Child(slot);
    if (next == nullptr) return nullptr;
    RValue* value = TakeValue();
    TakeShape(next);
    return value;
}

RValue* StructVarsMap::FollowKnownShapes(const StructShape* root, const StructShape* shape, int32_t count)
{
    if (root == nullptr || m_shape != root || m_numUsed != 0 || m_valuesTaken != 0 || count > m_numValues ||
        shape->m_root != root || shape->m_numUsed != count)
        return nullptr;
    m_valuesTaken = count;
    TakeShape(shape);
    return m_values;
}

void StructVarsMap::Unshare()
{
    if (m_shape == nullptr) return;
    Element* own = NewElements(m_curSize);
    for (int32_t i = 0; i < m_curSize; ++i)
        if (m_elements[i].hash != 0) own[i] = Element{ValueOf(m_elements[i]), m_elements[i].k, m_elements[i].hash};
    m_elements = own;
    m_blockSize = m_curSize;
    m_valueBase = 0;
    m_shape = nullptr;
}

void StructVarsMap::Destroy(StructVarsMap* map)
{
    if (map == nullptr) return;
    switch (map->m_storage) {
    case kOwnBlock: delete map; return;
    case kInObject:
        // The object's block holds it: it goes back to unused, its shape null.
        map->~StructVarsMap();
        ::new (map) StructVarsMap(InObjectTag{});
        return;
    default:
        map->~StructVarsMap();
        MemoryManager::Free(map);
    }
}

void StructVarsMap::Insert(int slot, RValue* value)
{
    if (m_shape != nullptr && FollowShape(slot, value, false)) return;
    Place(slot, value);
}

void StructVarsMap::InsertNew(int slot, RValue* value)
{
    // A struct being built takes its names one after another, each new: the probe
    // that found the name missing need not be made again to follow the shape.
    if (m_shape != nullptr && FollowShape(slot, value, true)) return;
    Place(slot, value);
}

void StructVarsMap::Place(int slot, RValue* value)
{
    if (m_shape != nullptr) Unshare();
    if (GrowDue()) {
        const int32_t oldSize = m_curSize;
        m_curSize *= 2;
        m_curMask = m_curSize - 1;
        m_growThreshold = int32_t(float(m_curSize) * 0.6f);
        m_numUsed = 0;
        m_longestProbe = 0;
        if (m_curSize <= m_blockSize) {
            // Within the block: the old elements step aside, then go back in their order.
            Element saved[kMaxReserve / 2];
            std::memcpy(static_cast<void*>(saved), m_elements, sizeof(Element) * size_t(oldSize));
            std::memset(static_cast<void*>(m_elements), 0, sizeof(Element) * size_t(oldSize));
            for (int32_t i = 0; i < oldSize; ++i)
                if (saved[i].hash != 0) Insert(saved[i].k, saved[i].v);
        } else {
            Element* old = m_elements;
            m_elements = NewElements(m_curSize);
            m_blockSize = m_curSize;
            for (int32_t i = 0; i < oldSize; ++i)
                if (old[i].hash != 0) Insert(old[i].k, old[i].v);
            if (old != PackedElements()) MemoryManager::Free(old);
        }
    }
    Element item{value, slot, SlotHash(slot)};
    int32_t pos = item.hash & m_curMask;
    int32_t dist = 0;
    for (int32_t steps = 0;; ++steps) {
        Element& e = m_elements[pos];
        if (e.hash == 0) {
            e = item;
            ++m_numUsed;
            NoteProbe(steps);
            return;
        }
        if (e.hash == item.hash && e.k == item.k) {
            if (e.v != item.v) {
                m_valueDropped = true;
                m_token = 0;
            }
            e.v = item.v;
            NoteProbe(steps);
            return;
        }
        int32_t theirs = (m_curSize - (e.hash & m_curMask) + pos) & m_curMask;
        if (theirs < dist) {   // the resident is nearer home: it moves on instead
            Element swapped = e;
            e = item;
            item = swapped;
            dist = theirs;
        }
        pos = (pos + 1) & m_curMask;
        ++dist;
    }
}

RValue* StructVarsMap::Find(int slot) const
{
    const int32_t hash = SlotHash(slot);
    int32_t pos = hash & m_curMask;
    for (int32_t dist = 0; dist <= m_curSize; ++dist) {
        const Element& e = m_elements[pos];
        if (e.hash == hash && e.k == slot) return ValueOf(e);
        if (e.hash == 0 || ((m_curSize - (e.hash & m_curMask) + pos) & m_curMask) < dist) return nullptr;
        pos = (pos + 1) & m_curMask;
    }
    return nullptr;
}

RValue* StructVarsMap::FindAndHint(int slot, ShapeHint& hint) const
{
    RValue* value = FindNearHome(slot);
    // A name the shape does not hold tells nothing of where it will be.
    if (value != nullptr) hint = ShapeHint{m_shape, reinterpret_cast<uintptr_t>(value) - m_valueBase};
    return value;
}

bool StructVarsMap::DeleteCheckKey(int slot)
{
    if (m_shape != nullptr) {
        if (Find(slot) == nullptr) return false;
        Unshare();
    }
    const int32_t hash = SlotHash(slot);
    int32_t pos = hash & m_curMask;
    for (int32_t dist = 0; dist <= m_curSize; ++dist) {
        const Element& e = m_elements[pos];
        if (e.hash == 0 || ((m_curSize - (e.hash & m_curMask) + pos) & m_curMask) < dist) return false;
        if (e.hash == hash && e.k == slot) break;
        pos = (pos + 1) & m_curMask;
    }
    if (m_elements[pos].hash != hash || m_elements[pos].k != slot) return false;
    // Backward shift: each follower away from its home moves one place back.
    for (;;) {
        const int32_t next = (pos + 1) & m_curMask;
        const Element& f = m_elements[next];
        if (f.hash == 0 || (f.hash & m_curMask) == next) break;
        m_elements[pos] = f;
        pos = next;
    }
    m_elements[pos] = Element{nullptr, 0, 0};
    --m_numUsed;
    m_valueDropped = true;
    m_token = 0;
    return true;
}

void StructVarsMap::Clear()
{
    m_token = 0;
    if (m_shape != nullptr) {
        TakeShape(m_shape->m_root);
        m_valuesTaken = 0;
        m_valueDropped = false;
        return;
    }
    std::memset(static_cast<void*>(m_elements), 0, sizeof(Element) * size_t(m_curSize));
    m_numUsed = 0;
    m_longestProbe = 0;
    m_valuesTaken = 0;
    m_valueDropped = false;
}

// ---------------------------------------------------------------- shapes

// Shapes grown from one root at most: a constructor that adds names in many orders
// (or names made from data) leaves the shapes there and fills maps of its own.
static constexpr int32_t kMaxShapesPerRoot = 256;

static StructShape* NewShape(const StructShape* parent, int32_t key, const StructVarsMap& layout)
{
    auto* shape = new StructShape;
    shape->m_elements = NewElements(layout.m_curSize);
    std::memcpy(static_cast<void*>(shape->m_elements), layout.m_elements, sizeof(StructVarsMap::Element) * size_t(layout.m_curSize));
    shape->m_curSize = layout.m_curSize;
    shape->m_curMask = layout.m_curMask;
    shape->m_growThreshold = layout.m_growThreshold;
    shape->m_numUsed = layout.m_numUsed;
    shape->m_longestProbe = layout.m_longestProbe;
    shape->m_key = key;
    shape->m_parent = parent;
    shape->m_root = parent != nullptr ? parent->m_root : shape;
    return shape;
}

const StructShape* StructShape::RootFor(const void* maker)
{
    // Kept to the end of the run, and reachable: maps may point to any of them.
    static auto* roots = new std::unordered_map<const void*, const StructShape*>();
    const StructShape*& root = (*roots)[maker];
    if (root == nullptr) {
        const StructVarsMap empty;
        root = NewShape(nullptr, -1, empty);
    }
    return root;
}

const StructShape* StructShape::Child(int slot) const
{
    for (const StructShape* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->m_key == slot) return child;
    return nullptr;
}

const StructShape* StructShape::Next(int slot) const
{
    if (const StructShape* known = Child(slot)) return known;
    if (m_root->m_shapes >= kMaxShapesPerRoot || m_numUsed >= StructVarsMap::kMaxValues) return nullptr;
    // The names again, in their order, into an empty map, exactly as a map of the
    // struct's own would take them: the i-th value lies i slots on.
    int32_t keys[StructVarsMap::kMaxValues];
    int32_t count = 0;
    keys[count++] = slot;
    for (const StructShape* shape = this; shape->m_parent != nullptr; shape = shape->m_parent) keys[count++] = shape->m_key;
    StructVarsMap layout;
    for (int32_t i = 0; i < count; ++i)
        layout.Insert(keys[count - 1 - i], reinterpret_cast<RValue*>(uintptr_t(i) * sizeof(RValue)));
    StructShape* child = NewShape(this, slot, layout);
    child->m_nextSibling = m_firstChild;
    m_firstChild = child;
    ++m_root->m_shapes;
    return child;
}

// ---------------------------------------------------------------- slot table

QFSlot<QFObjectBase> g_slotObjects;
// Defined after the slot table so that it is torn down first: its destructor
// deletes any instance still entered, which gives back that instance's slot.
Hash<CInstance> CInstance::ms_ID2Instance(512);

template <typename T>
QFSlot<T>::QFSlot()
{
    m_capacity = 128;
    m_slots = static_cast<T**>(MemoryManager::Alloc(sizeof(T*) * size_t(m_capacity), __FILE__, __LINE__, true));
    m_freeListMax = 16;
    m_freeList = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * size_t(m_freeListMax), __FILE__, __LINE__, false));
    m_freeList[0] = 0;
    m_freeList[1] = m_capacity - 1;
    m_freeListLen = 2;
    m_usedBitsWords = (m_capacity + 31) / 32;
    m_usedBits = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof(uint32_t) * size_t(m_usedBitsWords), __FILE__, __LINE__, true));
}

template <typename T>
QFSlot<T>::~QFSlot()
{
    MemoryManager::Free(m_slots);
    MemoryManager::Free(m_freeList);
    MemoryManager::Free(m_usedBits);
}

template <typename T>
void QFSlot<T>::pushFreeRange(int32_t start, int32_t end)
{
    if (m_freeListLen + 2 > m_freeListMax) {
        m_freeListMax = m_freeListMax * 2 + 2;
        m_freeList = static_cast<int32_t*>(
            MemoryManager::ReAlloc(m_freeList, sizeof(int32_t) * size_t(m_freeListMax), __FILE__, __LINE__, false));
    }
    m_freeList[m_freeListLen++] = start;
    m_freeList[m_freeListLen++] = end;
}

template <typename T>
int QFSlot<T>::allocSlotSlow(T* obj)
{
    ErrorIfNotMainThread(
        "You are allocating a struct/array on a thread - this can also be caused by putting an object/array into a data structure (i.e. a ds_map) on a thread");
    const auto fromFreeList = [this] {
        while (m_freeListLen > 0) {
            int32_t& start = m_freeList[m_freeListLen - 2];
            const int32_t end = m_freeList[m_freeListLen - 1];
            const int32_t candidate = start;
            if (start < end) {
                ++start;
            } else {
                m_freeListLen -= 2;
            }
            if (candidate >= 0 && candidate < m_capacity && m_slots[candidate] == nullptr) return int(candidate);
        }
        return -1;
    };
    int slot = m_used == m_capacity ? -1 : fromFreeList();
    if (m_used == m_capacity) {
        const int32_t old = m_capacity;
        m_capacity = (old * 3 + 3) / 2;
        m_slots = static_cast<T**>(MemoryManager::ReAlloc(m_slots, sizeof(T*) * size_t(m_capacity), __FILE__, __LINE__, false));
        std::memset(static_cast<void*>(m_slots + old), 0, sizeof(T*) * size_t(m_capacity - old));
        pushFreeRange(old, m_capacity - 1);
        const int32_t words = (m_capacity + 31) / 32;
        m_usedBits = static_cast<uint32_t*>(MemoryManager::ReAlloc(m_usedBits, sizeof(uint32_t) * size_t(words), __FILE__, __LINE__, false));
        std::memset(m_usedBits + m_usedBitsWords, 0, sizeof(uint32_t) * size_t(words - m_usedBitsWords));
        m_usedBitsWords = words;
        slot = fromFreeList();
    }
    for (int32_t probe = 0; slot < 0 && probe < m_capacity; ++probe) {
        const int32_t i = (m_hint + probe) % m_capacity;
        if (m_slots[i] == nullptr) slot = i;
    }
    return placeInSlot(slot, obj);
}

template <typename T>
void QFSlot<T>::freeSlot(int slot, bool listRange)
{
    T* obj = m_slots[slot];
    clearSlot(slot, listRange);
    if (obj != nullptr) obj->m_slot = -1;
}

template struct QFSlot<QFObjectBase>;

// ---------------------------------------------------------------- construction

void QFObjectBase::TakeSlot(bool plain)
{
    TakeSlotInline(plain);
}

QFObjectBase* QFObjectBase::Alloc(unsigned nvars, int initKind, int kind, bool)
{
    return AllocPooled(nvars, initKind, kind, false, 0);
}

QFObjectBase* QFObjectBase::AllocForConstructor(unsigned nvars, int initKind, int32_t values)
{
    return HandOutForConstructor(nvars, initKind, values);
}

// Releases a value's reference and returns its slot to the slab (no context)
// or to the context.
static void ReleaseSlot(RValue* value, GCContext* ctx)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    value->kind = VALUE_UNDEFINED;
    value->v64 = 0;
    FreeRValue(value, ctx);
}

bool QFObjectBase::ReleaseVars(GCContext* ctx)
{
    StructVarsMap* map = m_qfvarsMap;
    if (map == nullptr) return false;
    bool waiting = false;
    map->ForEach([ctx, map, &waiting](int, RValue* value) {
        const bool own = map->OwnsValue(value);
        const uint32_t kind = value->kind & MASK_KIND_RVALUE;
        if (ctx != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
            // The main thread drops the reference; a slot of the map's own waits for it
            // in the map, which the pooled object keeps until then.
            ctx->AddRValToDecRef(value, !own);
            waiting |= own;
            return;
        }
        if (!own) {
            ReleaseSlot(value, ctx);
        } else if (KIND_NEEDS_REF(value->kind)) {
            FREE_RValue__Pre(value);
        }
    });
    return waiting;
}

void QFObjectBase::DropMap(bool keepMap)
{
    if (m_qfvarsMap == nullptr) return;
    // A pooled struct's shaped map stays, emptied on its root, for the struct's next
    // life as a constructor's (AllocForConstructor): its block is not made again.
    if (m_qfvarsMap->m_shape != nullptr && IsPooledKind(m_kind) && IsPlainObject(this)) {
        m_qfvarsMap->Clear();
        return;
    }
    if (keepMap && m_qfvarsMap->m_curSize <= 8 && m_qfvarsMap->m_shape == nullptr) {
        m_qfvarsMap->Clear();
        return;
    }
    StructVarsMap::Destroy(m_qfvarsMap);
    m_qfvarsMap = nullptr;
}

QFObjectBase::~QFObjectBase()
{
    ReleaseVars(nullptr);
    StructVarsMap::Destroy(m_qfvarsMap);
    m_qfvarsMap = nullptr;
    MemoryManager::Free(m_pWeakRefs);
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
    m_nvars = 0;
    m_pPrototype = nullptr;
}

// ---------------------------------------------------------------- variables by slot

void QFObjectBase::AllocVars()
{
    if (m_qfvarsMap == nullptr) {
        m_qfvarsMap = new StructVarsMap();
        m_auxWord = 0;
    }
}

void QFObjectBase::ReserveVarsAnew(int32_t elements, int32_t values, const StructShape* shape)
{
    // Shapes are the structs' alone: a shape site's guard reads no kind (ShapedFieldSite).
    // A map kept as it is never gets here (ReserveVars): a kept one is on another shape.
    if (m_kind != OBJECT_KIND_STRUCT) shape = nullptr;
    StructVarsMap* kept = m_qfvarsMap;
    // Own value slots only for a pooled plain struct: its map may have to outlive a
    // collector pass (ReleaseVars), and only the pool keeps the object for that.
    const bool own = values > 0 && IsPooledKind(m_kind) && IsPlainObject(this);
    if (kept != nullptr) {
        // A pooled struct may bring its last life's map, emptied (on another
        // constructor's shapes, or with elements of its own): left so, every write of
        // the new constructor would look its name up. The pool hands the object out
        // only after the main thread has released what that map's values held.
        if (!own || kept->m_numUsed != 0 || kept->m_valuesTaken != 0) return;
        if (kept->StartOn(shape, values)) return;
        StructVarsMap::Destroy(kept);
        m_qfvarsMap = nullptr;
    }
    if (own && shape != nullptr && m_inlineValues >= uint32_t(std::max(values, 1))) {
        // One block with the object: its map there is free, the kept one destroyed above.
        auto* inner = const_cast<StructVarsMap*>(InlineMap());
        inner->StartInObject(shape, int32_t(m_inlineValues));
        m_qfvarsMap = inner;
    } else if (own)
        m_qfvarsMap = shape != nullptr ? StructVarsMap::MakeShaped(shape, values) : StructVarsMap::Make(elements, values);
    else
        m_qfvarsMap = new StructVarsMap(elements);
    m_auxWord = 0;
}

bool QFObjectBase::DeleteVar(int slot)
{
    StructVarsMap* map = m_qfvarsMap;
    RValue* value = map != nullptr ? map->Find(slot) : nullptr;
    if (value == nullptr) return false;
    map->DeleteCheckKey(slot);
    FREE_RValue(value);
    if (!map->OwnsValue(value)) FreeRValue(value);
    return true;
}

// The value slot of slot in map, or a new one from make, inserted, when there is none.
// A probe that misses stops where Insert would start to place (an empty element or a
// resident nearer its home), so the new slot is placed from there in the same probe,
// unless the map grows first.
template <typename Make>
static RValue* FindOrInsert(StructVarsMap* map, int slot, Make make)
{
    const int32_t hash = SlotHash(slot);
    const int32_t mask = map->m_curMask;
    int32_t pos = hash & mask;
    int32_t dist = 0;
    for (;;) {
        const StructVarsMap::Element& e = map->m_elements[pos];
        if (e.hash == hash && e.k == slot) return map->ValueOf(e);
        if (e.hash == 0 || ((map->m_curSize - (e.hash & mask) + pos) & mask) < dist) break;
        pos = (pos + 1) & mask;
        ++dist;
    }
    RValue* value = make();
    if (map->GrowDue() || map->m_shape != nullptr) {
        map->InsertNew(slot, value);
        return value;
    }
    StructVarsMap::Element item{value, slot, hash};
    // The probe has stepped dist elements from the name's home so far.
    for (int32_t steps = dist;; ++steps) {
        StructVarsMap::Element& e = map->m_elements[pos];
        if (e.hash == 0) {
            e = item;
            ++map->m_numUsed;
            map->NoteProbe(steps);
            return value;
        }
        const int32_t theirs = (map->m_curSize - (e.hash & mask) + pos) & mask;
        if (theirs < dist) {   // the resident is nearer home: it moves on instead
            const StructVarsMap::Element swapped = e;
            e = item;
            item = swapped;
            dist = theirs;
        }
        pos = (pos + 1) & mask;
        ++dist;
    }
}

RValue* QFObjectBase::FreshVar(RValue* value) const
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = uint32_t(m_rvalueInitType);
    return value;
}

RValue* QFObjectBase::InternalGetQFVar(int s)
{
    // A struct its constructor is filling takes each next name's slot from its shape:
    // a constructor's every field write, done here with no frame of its own.
    if (m_qfvarsMap != nullptr) [[likely]] {
        if (RValue* value = m_qfvarsMap->FollowKnownShape(s)) return FreshVar(value);
    }
    return GetOrInsertVar(s);
}

RValue* QFObjectBase::GetOrInsertVar(int s)
{
    // InternalGetQFVar has tried the shape of a map there was; a map made here has none.
    AllocVars();
    StructVarsMap* map = m_qfvarsMap;
    return FindOrInsert(map, s, [this, map] {
        RValue* value = map->TakeValue();
        return FreshVar(value != nullptr ? value : GetRValue());
    });
}

RValue* QFObjectBase::AddShapedVars(const StructShape* root, const StructShape* shape, int32_t count, bool unwritten)
{
    RValue* values = m_qfvarsMap != nullptr ? m_qfvarsMap->FollowKnownShapes(root, shape, count) : nullptr;
    if (values != nullptr && !unwritten)
        for (int32_t i = 0; i < count; ++i) FreshVar(&values[i]);
    return values;
}

RValue* QFObjectBase::InternalReadQFVar(int s) const
{
    return m_qfvarsMap != nullptr ? m_qfvarsMap->Find(s) : nullptr;
}

RValue* QFObjectBase::InternalGetQFVarRef(int s)
{
    RValue* value = nullptr;
    for (QFObjectBase* obj = this; obj != nullptr && value == nullptr; obj = obj->m_pPrototype)
        value = obj->InternalReadQFVar(s);
    if (value == nullptr) return InternalGetQFVar(s);
    if (!IsPropertyValue(*value)) return value;
    RValue* result = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNDEFINED;
    GET_RValue(result, value, this, ARRAY_INDEX_NO_INDEX, false, false);
    return result;
}

RValue* QFObjectBase::InternalGetQFVarRefL(int s) { return InternalGetQFVar(s); }

void QFObjectBase::AssignVars(QFObjectBase* other, bool keep)
{
    if (other->m_qfvarsMap == nullptr || other->m_qfvarsMap->m_numUsed == 0) return;
    if (m_qfvarsMap != nullptr) {
        if (!keep) TWAssertFailed("m_qfvarsMap == NULL", __FILE__, __LINE__);   // callers assign into fresh objects
    } else {
        AllocVars();
    }
    CoreCopyAllVariables(this, other, 1, GetRValue);
}

// ---------------------------------------------------------------- variables by name

bool QFObjectBase::HasValue(const char* name) const
{
    if (m_qfvarsMap == nullptr) return false;
    const int slot = Code_Variable_Find_Slot_From_Name(const_cast<QFObjectBase*>(this), name);
    if (slot < 0) return false;
    const RValue* value = InternalReadQFVar(slot);
    return value != nullptr && value->kind != VALUE_UNSET;
}

RValue* QFObjectBase::FindValue(const char* name) const
{
    if (m_qfvarsMap == nullptr) return nullptr;
    const int slot = Code_Variable_Find_Slot_From_Name(const_cast<QFObjectBase*>(this), name);
    return slot < 0 ? nullptr : InternalReadQFVar(slot);
}

RValue* QFObjectBase::FindOrAllocValue(const char* name) { return InternalGetQFVar(NamedSlot(name)); }

void QFObjectBase::SetProperty(const char* name, bool noSelf, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter, int flags)
{
    int slot = BuiltinVariableFind(name);
    if (slot < 0) slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    TW_ASSERT(slot != -1);
    RValue* value = InternalGetQFVar(slot);
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    value->v64 = 0;
    value->kind = VALUE_UNDEFINED;
    QFObjectBase* property = CreateProperty(noSelf ? nullptr : this, getter, setter);
    if (property == nullptr) return;
    value->pObj = property;
    value->kind = VALUE_OBJECT;
    value->flags = uint32_t(flags);
    DeterminePotentialRoot(this, property);
}

// ---------------------------------------------------------------- typed setters

int QFObjectBase::NamedSlot(const char* name)
{
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    TW_ASSERT(slot != -1);
    return slot;
}

RValue* QFObjectBase::SetterSlot(int slot)
{
    if (!IsExtensible()) return nullptr;
    RValue* value = InternalGetQFVar(slot);
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    return value;
}

namespace {
// Each typed store: the payload and kind it leaves in a released slot.
void Store(RValue* v, QFObjectBase* owner, QFObjectBase* obj)
{
    v->pObj = obj;
    v->kind = VALUE_OBJECT;
    DeterminePotentialRoot(owner, obj);
}
void Store(RValue* v, QFObjectBase*, bool b)
{
    v->val = b ? 1.0 : 0.0;
    v->kind = VALUE_BOOL;
}
void Store(RValue* v, QFObjectBase*, int i)
{
    v->val = double(i);
    v->kind = VALUE_REAL;
}
void Store(RValue* v, QFObjectBase*, double d)
{
    v->val = d;
    v->kind = VALUE_REAL;
}
void Store(RValue* v, QFObjectBase*, long long i)
{
    v->v64 = int64_t(i);
    v->kind = VALUE_INT64;
}
void Store(RValue* v, QFObjectBase*, const char* text)
{
    v->v64 = 0;
    v->kind = VALUE_UNDEFINED;
    QFSetString(v, text);
}
void Store(RValue* v, QFObjectBase*, void* p)
{
    v->v64 = 0;
    v->ptr = p;
    v->kind = VALUE_PTR;
}
}  // namespace

#define TW_OBJECT_ADD(TYPE)                                                         \
    RValue* QFObjectBase::Add(const char* name, TYPE value, int flags)               \
    {                                                                               \
        return IsExtensible() ? Add(NamedSlot(name), value, flags) : nullptr;       \
    }                                                                               \
    RValue* QFObjectBase::Add(int slot, TYPE value, int flags)                       \
    {                                                                               \
        RValue* v = SetterSlot(slot);                                               \
        if (v == nullptr) return nullptr;                                           \
        Store(v, this, value);                                                      \
        v->flags = uint32_t(flags);                                                 \
        return v;                                                                   \
    }
TW_OBJECT_ADD(QFObjectBase*)
TW_OBJECT_ADD(bool)
TW_OBJECT_ADD(int)
TW_OBJECT_ADD(double)
TW_OBJECT_ADD(long long)
TW_OBJECT_ADD(const char*)
TW_OBJECT_ADD(void*)
#undef TW_OBJECT_ADD

RValue* QFObjectBase::Add(const char* name, RValue& value, int flags)
{
    return IsExtensible() ? Add(NamedSlot(name), value, flags) : nullptr;
}

RValue* QFObjectBase::Add(int slot, RValue& value, int flags)
{
    if (!IsExtensible()) return nullptr;
    RValue* v = InternalGetQFVar(slot);
    // The variable's own value stays as it is: releasing it before the copy would free
    // a text held only here and then copy the freed text.
    if (v != &value) {
        PushContextStack(this);
        COPY_RValue(v, &value);   // takes the reference, runs the barrier or the collect hint
        PopContextStack();
    }
    v->flags = uint32_t(flags);
    return v;
}

RValue* QFObjectBase::AddNull(const char* name, int flags)
{
    return IsExtensible() ? AddNull(NamedSlot(name), flags) : nullptr;
}

RValue* QFObjectBase::AddNull(int slot, int flags)
{
    RValue* v = SetterSlot(slot);
    if (v == nullptr) return nullptr;
    v->v64 = 0;
    v->kind = VALUE_NULL;
    v->flags = uint32_t(flags);
    return v;
}

RValue* QFObjectBase::AddRef(const char* name, long long value, int flags)
{
    return IsExtensible() ? AddRef(NamedSlot(name), value, flags) : nullptr;
}

RValue* QFObjectBase::AddRef(int slot, long long value, int flags)
{
    RValue* v = SetterSlot(slot);
    if (v == nullptr) return nullptr;
    v->v64 = int64_t(value);
    v->kind = VALUE_REF;
    v->flags = uint32_t(flags);
    return v;
}

// ---------------------------------------------------------------- weak references

void QFObjectBase::AddWeakReference(CWeakRef* ref)
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) TW_ASSERT(m_pWeakRefs[i] != ref);
    m_pWeakRefs = static_cast<CWeakRef**>(
        MemoryManager::ReAlloc(m_pWeakRefs, sizeof(CWeakRef*) * (m_numWeakRefs + 1), __FILE__, __LINE__, false));
    m_pWeakRefs[m_numWeakRefs++] = ref;
    GCNoteMainThreadFree(this);
    DeterminePotentialRoot(this, ref);
}

void QFObjectBase::DetachWeakReference(CWeakRef* ref)
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_pWeakRefs[i] != ref) continue;
        m_pWeakRefs[i] = m_pWeakRefs[--m_numWeakRefs];
        if (m_numWeakRefs == 0) {   // an empty list is no list: the free paths check for null
            MemoryManager::Free(m_pWeakRefs);
            m_pWeakRefs = nullptr;
        }
        return;
    }
}

// ---------------------------------------------------------------- marking

bool QFObjectBase::Mark4GC(uint32_t* map, int count) { return GCMarkObject(this, map, count); }

bool QFObjectBase::MarkThisOnly4GC(uint32_t* map, int count)
{
    if (m_gcMark == ms_currentCounter) return false;
    m_gcMark = ms_currentCounter;
    if (m_slot >= 0 && m_slot < count) map[m_slot >> 5] |= 1u << (m_slot & 31);
    return true;
}

bool QFObjectBase::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    if (m_pPrototype != nullptr) m_pPrototype->MarkThisOnly4GC(map, count);
    if (m_qfvarsMap != nullptr) {
        m_qfvarsMap->ForEach([map, count](int, RValue* value) {
            const uint32_t kind = value->kind & MASK_KIND_RVALUE;
            if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->pObj != nullptr)
                value->pObj->MarkThisOnly4GC(map, count);
        });
    }
    return true;
}

// ---------------------------------------------------------------- freeing

void QFObjectBase::PreFree()
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        CWeakRef* ref = m_pWeakRefs[i];
        TW_ASSERT(ref->m_pTarget == this && "_pRef == pWeakRef");
        ref->m_pTarget = nullptr;
    }
    MemoryManager::Free(m_pWeakRefs);
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
}

void QFObjectBase::Free(bool keepMap)
{
    PreFree();
    ReleaseVars(nullptr);
    DropMap(keepMap);
    m_pPrototype = nullptr;
    TW_ASSERT(m_pWeakRefs == nullptr && m_numWeakRefs == 0);
}

void QFObjectBase::FreeVars(QFObjectBase* obj, bool keepMap, GCContext* ctx)
{
    TW_ASSERT(obj->m_pWeakRefs == nullptr && obj->m_numWeakRefs == 0);
    if (obj->ReleaseVars(ctx)) {
        // Own value slots wait in the map for the main thread: the object keeps it, and
        // a new life of the object starts on it, after the merge has cleared them.
        TW_ASSERT(IsPlainObject(obj) && IsPooledKind(obj->m_kind));
        obj->m_qfvarsMap->Clear();
        return;
    }
    obj->DropMap(keepMap);
}

void QFObjectBase::ThreadFree(bool keepMap, GCContext* ctx) { FreeVars(this, keepMap, ctx); }

RValue* QFObjectBase::GetDispose()
{
    if (!LoopRunning() || g_disposeSlotID < 0) return nullptr;
    RValue* value = InternalReadQFVar(g_disposeSlotID);
    return value != nullptr && (value->kind & MASK_KIND_RVALUE) == VALUE_OBJECT ? value : nullptr;
}


void QFObjectBase::Free(QFObjectBase* obj, bool keepMap)
{
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        if (obj->m_slot >= 0) g_slotObjects.freeSlot(obj->m_slot);
        obj->PreFree();
        delete obj;
        return;
    }
    if (obj->m_slot >= 0) g_slotObjects.freeSlot(obj->m_slot);
    obj->m_gcgen = 0;
    obj->m_pPrototype = nullptr;
    obj->m_class = nullptr;
    obj->m_flags = OBJ_FLAG_EXTENSIBLE;
    const int kind = obj->m_kind;
    const bool plain = IsPlainObject(obj);
    obj->Free(keepMap);   // a derived class destroys the object here
    if (!plain) return;
    if (!IsPooledKind(kind)) {
        delete obj;
        return;
    }
    obj->m_pPrevObject = nullptr;
    obj->m_pNextObject = ms_pFreeList[kind];
    if (ms_pFreeList[kind] != nullptr) ms_pFreeList[kind]->m_pPrevObject = obj;
    ms_pFreeList[kind] = obj;
}

void QFObjectBase::ThreadFree(QFObjectBase* obj, bool keepMap, GCContext* ctx)
{
    const int kind = obj->m_kind;
    const bool plain = IsPlainObject(obj);
    obj->ThreadFree(keepMap, ctx);   // a derived class destroys the object here
    if (!plain) return;
    if (!IsPooledKind(kind)) {
        delete obj;
        return;
    }
    obj->m_pPrevObject = nullptr;
    obj->m_pNextObject = g_pObjectGCFreeList[kind];
    if (g_pObjectGCFreeList[kind] != nullptr) g_pObjectGCFreeList[kind]->m_pPrevObject = obj;
    else g_pObjectGCFreeListTail[kind] = obj;
    g_pObjectGCFreeList[kind] = obj;
}

void QFObjectBase::FreeAll()
{
    for (QFObjectBase*& head : ms_pFreeList) {
        while (head != nullptr) {
            QFObjectBase* next = head->m_pNextObject;
            delete head;
            head = next;
        }
    }
    GCArrayThing::FreeRetired(&g_GCContext);
}

// ---------------------------------------------------------------- method values

CScriptRef::CScriptRef(int nvars, int initKind) : QFObjectBase(nvars, initKind)
{
    m_tag.v64 = 0;
    m_tag.flags = 0;
    m_tag.kind = VALUE_UNDEFINED;
    m_boundThis = m_tag;
    m_kind = OBJECT_KIND_SCRIPTREF;
    m_pPrototype = CoreMethodPrototype();
    TakeSlot();
}

// The two values hold objects or nothing: objects need no release.
CScriptRef::~CScriptRef() = default;

void CScriptRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CScriptRef::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

CScriptRef* QFSetScriptRef(RValue* value)
{
    CScriptRef* method = new CScriptRef(g_nInstanceVariables, VALUE_UNSET);
    value->pObj = method;
    value->kind = VALUE_OBJECT;
    return method;
}

CScriptRef* QFSetScriptRef(RValue* value, CScriptRef::PFUNC_COMPILED function, QFObjectBase* self)
{
    CScriptRef* method = QFSetScriptRef(value);
    if (self != nullptr) {
        method->m_boundThis.pObj = self;
        method->m_boundThis.kind = VALUE_OBJECT;
        DeterminePotentialRoot(method, self);
    }
    method->m_callCompiled = function;
    ScriptLinkCompiledMethod(method);
    return method;
}
