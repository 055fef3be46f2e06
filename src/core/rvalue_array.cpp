// Script arrays with copy-on-write, and the variable, element and property
// access routines.
#include "core/rvalue_array.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/gc.h"
#include "core/gc_thread.h"
#include "core/memory_manager.h"
#include "core/object_handout.h"
#include "core/object_model.h"
#include "core/runtime_error.h"

QFObjectBase* g_pGetRValueContainer = nullptr;
GCArrayThing* g_pArraySetContainer = nullptr;
uint32_t g_flagBitPattern = 0xCAFEBABE;
void (*g_pfnArrayGrowth)(size_t bytes) = nullptr;

bool g_fIndexOutOfRange = false;
int32_t g_nIndexOutOfRange1 = 0;
int32_t g_nIndexOutOfRange2 = 0;
int32_t g_nMaxIndexRange1 = 0;
int32_t g_nMaxIndexRange2 = 0;

// ---------------------------------------------------------------- helpers

static void FillOutOfRange(int index, const RefDynamicArrayOfRValue* array)
{
    g_fIndexOutOfRange = true;
    g_nIndexOutOfRange1 = index;
    g_nIndexOutOfRange2 = 0;
    g_nMaxIndexRange1 = array != nullptr ? array->length : 0;
    g_nMaxIndexRange2 = -1;
}

static void TakeOwner(RefDynamicArrayOfRValue* array)
{
    if (array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
}

static QFObjectBase* TopOrGlobal()
{
    QFObjectBase* top = GetContextStackTop();
    return top != nullptr ? top : g_pGlobal;
}

// A write through value copies a shared array that belongs to other code.
// ownerTestOnly: copy whenever the owner differs, whatever the count.
static void CopyBeforeWrite(RValue* value, QFObjectBase* barrierOwner, bool ownerTestOnly)
{
    RefDynamicArrayOfRValue* array = value->pArray;
    if (!g_fCopyOnWriteEnabled || array == nullptr || array->m_Owner == g_CurrentArrayOwner) return;
    if (!ownerTestOnly && array->m_refCount == 1) return;
    value->pArray = CopyRefArrayAndUnref(array, g_CurrentArrayOwner, 0, 0x7FFFFFFF);
    DeterminePotentialRoot(barrierOwner, value->pArray->m_pOwner);
}

// The immutable check and growth of a write at index i (not negative).
static void GrowForWrite(RefDynamicArrayOfRValue* array, int i)
{
    if ((array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) != 0) QFError("Unable to write to immutable array");
    if (i < array->length) return;
    if (i >= array->m_capacity) SetArrayCapacity(array, ArrayGrownCapacity(array, i));
    // The length follows the growth: a refused growth leaves no length past the storage.
    array->length = i + 1;
}

// ---------------------------------------------------------------- arrays

// Made here, beside ARRAY_RefAlloc, so that an array's making is one frame with the
// memory manager's hand-out the only call: every empty literal makes one.
GCArrayThing::GCArrayThing(RefDynamicArrayOfRValue* record, int32_t ownItems)
    : QFObjectBase(0, VALUE_UNSET), m_Array(record), m_ownItems(ownItems)
{
    m_kind = OBJECT_KIND_ARRAY;
    // Its thread free does all its dying: nothing of the main thread's beyond the base's.
    TakeSlotInline(true);
}

// Holder blocks of arrays that died, for the next arrays to take before the memory
// manager: a road build makes thousands of short-lived empty arrays, and the pool's
// hand-out is a pointer's pop where the memory manager's is a bucket's lookup and lock.
// Main thread only; the collector's thread keeps its own list (GCContext).
namespace {
constexpr int32_t kPooledHolders = 8192;   // each list's bound, 2 MB of blocks
void* g_pHolderPool = nullptr;             // linked through each block's first word
int32_t g_holderPoolCount = 0;

void*& NextRetired(void* block) { return *static_cast<void**>(block); }

// block onto the list at head, or back to the memory manager when the list is full.
void KeepBlock(void*& head, int32_t& count, void* block)
{
    if (count >= kPooledHolders) {
        ::operator delete(block);
        return;
    }
    NextRetired(block) = head;
    head = block;
    ++count;
}
}  // namespace

void GCArrayThing::Retire(GCArrayThing* holder, GCContext* ctx)
{
    holder->~GCArrayThing();
    if (ctx != nullptr)
        KeepBlock(ctx->m_pRetiredHolders, ctx->m_retiredCount, holder);
    else
        KeepBlock(g_pHolderPool, g_holderPoolCount, holder);
}

void GCArrayThing::TakeRetired(GCContext* ctx)
{
    while (void* block = ctx->m_pRetiredHolders) {
        ctx->m_pRetiredHolders = NextRetired(block);
        KeepBlock(g_pHolderPool, g_holderPoolCount, block);
    }
    ctx->m_retiredCount = 0;
}

void GCArrayThing::FreeRetired(GCContext* ctx)
{
    if (IsGCThreadDone()) TakeRetired(ctx);
    while (void* block = g_pHolderPool) {
        g_pHolderPool = NextRetired(block);
        ::operator delete(block);
    }
    g_holderPoolCount = 0;
}

GCArrayThing* GCArrayThing::Make()
{
    // The block is written at once (holder, record); the items' room is written as items arrive.
    char* block = static_cast<char*>(g_pHolderPool);
    if (block != nullptr) [[likely]] {
        g_pHolderPool = NextRetired(block);
        --g_holderPoolCount;
    } else {
        block = static_cast<char*>(MemoryManager::Alloc(kArrayHolderBlock, __FILE__, __LINE__, false));
        if (block == nullptr) throw std::bad_alloc();   // as new would, after the memory manager's report
    }
    auto* record = ::new (block + kArrayRecordAt) RefDynamicArrayOfRValue{};
    return ::new (block) GCArrayThing(record, int32_t((kArrayHolderBlock - kArrayItemsStart) / sizeof(RValue)));
}

[[gnu::flatten]] RefDynamicArrayOfRValue* ARRAY_RefAlloc()
{
    GCArrayThing* holder = GCArrayThing::Make();
    RefDynamicArrayOfRValue* array = holder->m_Array;
    array->m_pOwner = holder;
    if (g_fCopyOnWriteEnabled) array->m_refCount = 1;
    return array;
}

RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* source, int64_t owner, int start, int count)
{
    if (source == nullptr) return nullptr;
    if (count == 0x7FFFFFFF) count = source->length;
    RefDynamicArrayOfRValue* copy = ARRAY_RefAlloc();
    copy->m_Owner = owner;
    if (count > 0) {
        SetArrayCapacity(copy, count);
        copy->length = count;
        PushContextStack(copy->m_pOwner);
        for (int i = 0; i < count; ++i) COPY_RValue(&copy->m_Array[i], &source->m_Array[start + i]);
        PopContextStack();
    }
    if (g_fCopyOnWriteEnabled) --source->m_refCount;
    return copy;
}

void DEEP_COPY_RValue(RValue* dst, const RValue* src)
{
    dst->flags = src->flags;
    dst->kind = src->kind;
    switch (src->kind & MASK_KIND_RVALUE) {
    case VALUE_STRING:
        dst->pRefString = RefString::assign(src->pRefString);
        break;
    case VALUE_ARRAY:
        dst->pArray = CopyRefArrayAndUnref(src->pArray, g_CurrentArrayOwner, 0, 0x7FFFFFFF);
        break;
    case VALUE_INT32:
        dst->v64 = 0;
        dst->v32 = src->v32;
        break;
    default:
        dst->v64 = src->v64;
        break;
    }
}

// Flattened: an empty literal made in place (StoreNewArray) is one of these, the
// holder's making in the same frame.
[[gnu::flatten]] void MakeArrayValue(RValue* value, QFObjectBase* owner)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    value->kind = VALUE_ARRAY;
    value->flags = 0;
    value->pArray = ARRAY_RefAlloc();
    DeterminePotentialRoot(owner, value->pArray->m_pOwner);
    TakeOwner(value->pArray);
}

// ---------------------------------------------------------------- properties

// Property object variable slots: 0 target, 1 getter, 2 setter, as pointer values.
static void SetPointerSlot(QFObjectBase* obj, int slot, void* pointer)
{
    RValue* value = obj->InternalGetQFVar(slot);
    value->ptr = pointer;
    value->flags = 0;
    value->kind = VALUE_PTR;
}

QFObjectBase* CreateProperty(QFObjectBase* target, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter)
{
    QFObjectBase* property = QFObjectBase::Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY, false);
    property->m_class = "Property";
    QFObjectBase* standard = Create_StandardBuiltInObjectPrototype();
    property->m_pPrototype = standard;
    DeterminePotentialRoot(property, standard);
    SetPointerSlot(property, 0, target);
    SetPointerSlot(property, 1, reinterpret_cast<void*>(getter));
    SetPointerSlot(property, 2, reinterpret_cast<void*>(setter));
    return property;
}

void RValue_AssignProperty(RValue* value, QFObjectBase* target, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter)
{
    value->pObj = CreateProperty(target, getter, setter);
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

// The object a property is bound to: its target, or self when it has none.
static QFObjectBase* BoundSelf(const RValue* targetSlot, QFObjectBase* self)
{
    QFObjectBase* target = targetSlot != nullptr ? static_cast<QFObjectBase*>(targetSlot->ptr) : nullptr;
    return target != nullptr ? target : self;
}

static RValue IndexArgument(int index)
{
    RValue arg;
    arg.v64 = index;
    arg.flags = 0;
    arg.kind = VALUE_INT64;
    return arg;
}

void GET_RValue_Property(RValue* dst, RValue* src, QFObjectBase* self, int index)
{
    if (!IsPropertyValue(*src)) {
        if (dst != src) COPY_RValue(dst, src);
        return;
    }
    QFObjectBase* property = src->pObj;
    const RValue* getterSlot = property->InternalReadQFVar(1);
    auto getter = getterSlot != nullptr ? reinterpret_cast<PFUNC_PROPERTY>(getterSlot->ptr) : nullptr;
    if (getter == nullptr) {
        QFError("Unable to get property");
        return;
    }
    QFObjectBase* bound = BoundSelf(property->InternalReadQFVar(0), self);
    if (bound == nullptr) {
        QFError("Dynamically bound property called with NULL self");
        return;
    }
    if (bound->m_kind == OBJECT_KIND_PROTOTYPE) return;
    RValue arg = IndexArgument(index);
    RValue* args[1] = {&arg};
    getter(bound, bound, dst, 1, args);
    switch (dst->kind & MASK_KIND_RVALUE) {
    case VALUE_ARRAY:
        if (dst->pArray != nullptr) DeterminePotentialRoot(GetContextStackTop(), dst->pArray->m_pOwner);
        break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        if (dst->pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), dst->pObj);
        break;
    default:
        break;
    }
}

void SET_RValue_Property(RValue* dst, RValue* src, QFObjectBase* self, int index)
{
    if (!IsPropertyValue(*dst)) {
        if (dst != src) COPY_RValue(dst, src);
        return;
    }
    QFObjectBase* property = dst->pObj;
    const RValue* targetSlot = property->InternalReadQFVar(0);
    const RValue* setterSlot = property->InternalReadQFVar(2);
    if (targetSlot == nullptr || setterSlot == nullptr) return;
    auto setter = reinterpret_cast<PFUNC_PROPERTY>(setterSlot->ptr);
    if (setter == nullptr) {
        QFError("Unable to set property");
        return;
    }
    QFObjectBase* bound = BoundSelf(targetSlot, self);
    if (bound == nullptr) {
        QFError("Dynamically bound property called with NULL self");
        return;
    }
    // The setter's one argument is the value; the index travels beside it.
    RValue indexArg = IndexArgument(index);
    RValue* args[2] = {src, &indexArg};
    RValue result;
    SetUndefined(&result);
    setter(bound, bound, &result, 1, args);
    FREE_RValue(&result);
}

// ---------------------------------------------------------------- element access

RValue* ARRAY_RVAL_RValue(RValue* value, int index)
{
    uint32_t kind = value->kind & MASK_KIND_RVALUE;
    if (kind == VALUE_UNSET) {
        QFError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != VALUE_ARRAY || value->pArray == nullptr) return nullptr;
    RefDynamicArrayOfRValue* array = value->pArray;
    if (index < 0 || index >= array->length) return nullptr;
    return &array->m_Array[index];
}

RValue* ARRAY_LVAL_RValue(RValue* value, int index)
{
    if ((value->kind & MASK_KIND_RVALUE) != VALUE_ARRAY || value->pArray == nullptr) MakeArrayValue(value, TopOrGlobal());
    if (index < 0) return nullptr;
    CopyBeforeWrite(value, TopOrGlobal(), false);
    RefDynamicArrayOfRValue* array = value->pArray;
    TakeOwner(array);
    if (index == INT32_MAX) {   // one past it cannot be a length
        FillOutOfRange(index, array);
        return nullptr;
    }
    GrowForWrite(array, index);
    return &array->m_Array[index];
}

void SET_RValue_Array(RValue* arrayValue, RValue* src, QFObjectBase* self, int index)
{
    RefDynamicArrayOfRValue* array = arrayValue->pArray;
    if (index < 0 || index == INT32_MAX) {
        if ((array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) != 0) QFError("Unable to write to immutable array");
        FillOutOfRange(index, array);
        return;
    }
    // A source inside this array's items moves with the block when it grows.
    RValue* oldItems = array->m_Array;
    bool inside = oldItems != nullptr && src >= oldItems && src < oldItems + array->m_capacity;
    ptrdiff_t offset = inside ? src - oldItems : 0;
    GrowForWrite(array, index);
    if (inside) src = array->m_Array + offset;
    PushContextStack(array->m_pOwner);
    SET_RValue_Property(&array->m_Array[index], src, self, index);
    PopContextStack();
}

void SET_RValue(RValue* dst, RValue* src, QFObjectBase* self, int index)
{
    bool isArray = (dst->kind & MASK_KIND_RVALUE) == VALUE_ARRAY;
    if (index == ARRAY_INDEX_NO_INDEX && !isArray) {
        SET_RValue_Property(dst, src, self, index);
        return;
    }
    if (IsPropertyValue(*dst)) {
        SET_RValue_Property(dst, src, self, index);
        return;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (dst != src) COPY_RValue(dst, src);
        return;
    }
    if (isArray && dst->pArray != nullptr) {
        CopyBeforeWrite(dst, TopOrGlobal(), false);
        TakeOwner(dst->pArray);
    } else {
        // src may be the value being replaced: keep it alive across the change.
        RValue keep;
        SetUndefined(&keep);
        if (src == dst) {
            COPY_RValue(&keep, src);
            src = &keep;
        }
        MakeArrayValue(dst, GetContextStackTop());
        SET_RValue_Array(dst, src, self, index);
        FREE_RValue(&keep);
        return;
    }
    SET_RValue_Array(dst, src, self, index);
}

bool GET_RValue(RValue* dst, RValue* src, QFObjectBase* self, int index, bool prepare, bool grow)
{
    bool isArray = (src->kind & MASK_KIND_RVALUE) == VALUE_ARRAY;
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (IsPropertyValue(*src)) {
            GET_RValue_Property(dst, src, self, index);
            return true;
        }
        if (isArray && g_fCopyOnWriteEnabled && src->pArray != nullptr) TakeOwner(src->pArray);
        COPY_RValue(dst, src);
        return true;
    }
    QFObjectBase* container = g_pGetRValueContainer != nullptr ? g_pGetRValueContainer : g_pGlobal;
    if (!isArray) {
        if (!prepare) {
            if (IsPropertyValue(*src)) {
                GET_RValue_Property(dst, src, self, index);
            } else {
                QFError("trying to index a variable which is not an array");
                COPY_RValue(dst, src);
            }
            return true;
        }
        MakeArrayValue(src, g_pGetRValueContainer != nullptr ? g_pGetRValueContainer : TopOrGlobal());
    }
    if (src->pArray == nullptr || index < 0) {
        FillOutOfRange(index, src->pArray);
        SetReal(dst, 0.0);
        return false;
    }
    TakeOwner(src->pArray);
    if (prepare && grow) {
        // Copy before growing: growing the shared record first would lengthen the array
        // every other holder sees.
        if (g_fCopyOnWriteEnabled) CopyBeforeWrite(src, container, true);
        RefDynamicArrayOfRValue* array = src->pArray;
        if (index >= array->length && index != INT32_MAX) {
            if (array->m_capacity < index + 1) SetArrayCapacity(array, index + 1);
            array->length = index + 1;
        }
    }
    RefDynamicArrayOfRValue* array = src->pArray;
    if (index < array->length && array->m_Array != nullptr) {
        RValue* element = &array->m_Array[index];
        if (!prepare) {
            GET_RValue_Property(dst, element, self, index);
            g_pArraySetContainer = nullptr;
            return true;
        }
        if ((element->kind & MASK_KIND_RVALUE) != VALUE_ARRAY) MakeArrayValue(element, array->m_pOwner);
        dst->ptr = element;
        dst->flags = g_flagBitPattern;
        dst->kind = VALUE_PTR;
        g_pArraySetContainer = array->m_pOwner;
        return true;
    }
    FillOutOfRange(index, array);
    SetReal(dst, 0.0);
    return false;
}

void SetArrayCapacity(RefDynamicArrayOfRValue* array, int capacity)
{
    // Items that fit in the holder's own room live there; a move into or out of it
    // copies what the old block held, as a reallocation would.
    if (g_pfnArrayGrowth != nullptr && capacity > array->m_capacity)
        g_pfnArrayGrowth(sizeof(RValue) * size_t(capacity - array->m_capacity));
    GCArrayThing* holder = array->m_pOwner;
    RValue* old = array->m_Array;
    RValue* own = holder != nullptr && capacity > 0 ? holder->OwnItems(capacity) : nullptr;
    const bool wasOwn = holder != nullptr && old != nullptr && holder->HoldsItems(old);
    if (own != nullptr || wasOwn) {
        RValue* items = own;
        if (items == nullptr && capacity > 0)
            items = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * size_t(capacity), __FILE__, __LINE__, false));
        if (items != old) {
            const int kept = std::min(array->m_capacity, capacity);
            if (old != nullptr && kept > 0) std::memcpy(static_cast<void*>(items), old, sizeof(RValue) * size_t(kept));
            if (!wasOwn) MemoryManager::Free(old);
        }
        array->m_Array = items;
    } else {
        array->m_Array = static_cast<RValue*>(
            MemoryManager::ReAlloc(old, sizeof(RValue) * size_t(capacity), __FILE__, __LINE__, false));
    }
    if (capacity > array->m_capacity)
        std::memset(static_cast<void*>(array->m_Array + array->m_capacity), 0,
                    sizeof(RValue) * size_t(capacity - array->m_capacity));
    array->m_capacity = capacity;
}

bool ResizeArray(RefDynamicArrayOfRValue* array, int size)
{
    if (size < 0) size = 0;
    for (int i = size; i < array->length; ++i) FREE_RValue(&array->m_Array[i]);
    if (size != array->length) {
        if (array->m_capacity < size) SetArrayCapacity(array, size);
        array->length = size;
    }
    return true;
}
