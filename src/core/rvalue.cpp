// The script value's copy and release rules, shared strings and the small
// makers of string and object values.
#include "core/rvalue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/text_conv.h"
#include "core/threads.h"

bool g_fCopyOnWriteEnabled = true;
int64_t g_CurrentArrayOwner = 0;
uint32_t g_MaxRepeatedText = 0x7FFFFFFFu;

// ---------------------------------------------------------------- value mutex

static Mutex* ValueMutex()
{
    static Mutex* mutex = new Mutex("MemoryManagerMutex");   // outlives every static value
    return mutex;
}

void CREATE_RVALUE_MUTEX() { ValueMutex(); }
void LOCK_RVALUE_MUTEX() { ValueMutex()->Lock(); }
void UNLOCK_RVALUE_MUTEX() { ValueMutex()->Unlock(); }

// ---------------------------------------------------------------- shared strings

_RefThing<char const*>::_RefThing(const char* text)
    : m_thing(QFStrDup(text)), m_refCount(1), m_size(text != nullptr ? uint32_t(std::strlen(text)) : 0)
{
}

void _RefThing<char const*>::inc()
{
    LOCK_RVALUE_MUTEX();
    ++m_refCount;
    UNLOCK_RVALUE_MUTEX();
}

static bool InConstTable(const RefString* record);

void _RefThing<char const*>::dec()
{
    LOCK_RVALUE_MUTEX();
    if (--m_refCount == 0 && !InConstTable(this)) {
        const bool joined = m_thing == JoinedText();
        if (!joined && (m_size & CONSTANT) == 0) m_thing = _RefFactory<char const*>::Destroy(m_thing);
        m_thing = nullptr;
        m_size = 0;
        if (joined) {
            this->~_RefThing();
            MemoryManager::Free(this);
        } else {
            delete this;
        }
    }
    UNLOCK_RVALUE_MUTEX();
}

RefString* _RefThing<char const*>::MakeJoined(uint32_t length, char** text)
{
    void* block = MemoryManager::Alloc(sizeof(RefString) + 1 + size_t(length) + 1, __FILE__, __LINE__, false);
    RefString* record = new (block) RefString(nullptr, length, 1);
    char* bytes = const_cast<char*>(record->JoinedText());
    bytes[length] = '\0';
    record->m_thing = bytes;
    *text = bytes;
    return record;
}

RefString* _RefThing<char const*>::assign(RefString* record)
{
    if (record != nullptr) record->inc();
    return record;
}

RefString* _RefThing<char const*>::remove(RefString* record)
{
    if (record != nullptr) record->dec();
    return nullptr;
}

const char* _RefFactory<char const*>::Destroy(const char* text)
{
    MemoryManager::Free(text);
    return nullptr;
}

// ---------------------------------------------------------------- copy and release

void FREE_RValue__Pre(RValue* value)
{
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_STRING:
        if (value->pRefString != nullptr) value->pRefString->dec();
        value->pRefString = nullptr;
        break;
    case VALUE_ARRAY:
        if (g_fCopyOnWriteEnabled && value->pArray != nullptr) {
            RefDynamicArrayOfRValue* array = value->pArray;
            --array->m_refCount;
            if (array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
        }
        break;
    case VALUE_PTR:
        if ((value->flags & RVALUE_FLAG_OWNED) != 0 && value->ptr != nullptr)
            delete static_cast<CInstanceBase*>(value->ptr);
        break;
    default:
        break;
    }
}

void COPY_RValue_do__Post(RValue* dst, const RValue* src)
{
    switch (src->kind & MASK_KIND_RVALUE) {
    case VALUE_STRING:
        dst->pRefString = src->pRefString;
        if (dst->pRefString != nullptr) dst->pRefString->inc();
        break;
    case VALUE_ARRAY:
        dst->pArray = src->pArray;
        if (dst->pArray != nullptr) {
            RefDynamicArrayOfRValue* array = dst->pArray;
            TakeArrayReference(array);
            // The holder is read only when there is an owner to file it under: the
            // record is a load of its own, a cache miss for every array field a game
            // reads into its locals, where the context stack is empty.
            QFObjectBase* const owner = GetContextStackTop();
            DeterminePotentialRoot(owner, owner != nullptr ? array->m_pOwner : nullptr);
        }
        break;
    case VALUE_OBJECT:
        dst->pObj = src->pObj;
        if (dst->pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), dst->pObj);
        break;
    default:
        break;
    }
}

void COPY_RValue(RValue* dst, const RValue* src)
{
    uint32_t oldKind = dst->kind;
    if (KIND_NEEDS_REF(oldKind)) FREE_RValue__Pre(dst);
    dst->flags = src->flags;
    dst->kind = src->kind;
    if (KIND_NEEDS_REF(src->kind)) {
        COPY_RValue_do__Post(dst, src);
        return;
    }
    if ((src->kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED) {
        uint32_t old = oldKind & MASK_KIND_RVALUE;
        if (old == VALUE_ARRAY) {
            if (dst->pArray != nullptr) GCCollectHint(dst->pArray->m_pOwner);
        } else if (old == VALUE_OBJECT || old == VALUE_ACCESSOR) {
            GCCollectHint(dst->pObj);
        }
    }
    dst->v64 = src->v64;
}

// ---------------------------------------------------------------- string makers

static RefString* NewRecord(const char* text)
{
    if (text == nullptr) return new RefString(text);
    const size_t length = std::strlen(text);
    char* bytes;
    RefString* record = RefString::MakeJoined(uint32_t(length), &bytes);
    std::memcpy(bytes, text, length);
    return record;
}

void QFCreateString(RValue* value, const char* text)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    QFSetString(value, text);
    value->flags = 0;
}

void QFSetString(RValue* value, const char* text)
{
    value->pRefString = NewRecord(text);
    value->kind = VALUE_STRING;
}

// The records of constant texts, one per text address, shared by every value made of
// it: compiled code makes such a value for each literal it passes or joins, thousands a
// save, and each was an allocation and a free. A record here stays when its last
// holder lets it go, for the next value of its text; a slot taken by another text
// leaves the text to a record of its own.
namespace {
struct ConstSlot {
    const char* text = nullptr;
    RefString record{nullptr, 0, 0};
};
constexpr size_t kConstSlots = 4096;
constexpr size_t kConstProbes = 4;
// Constant-initialised: static values made before main use it too.
constinit ConstSlot g_constSlots[kConstSlots];   // under the value mutex
}  // namespace

static bool InConstTable(const RefString* record)
{
    const auto at = reinterpret_cast<uintptr_t>(record);
    return at >= reinterpret_cast<uintptr_t>(&g_constSlots[0]) && at < reinterpret_cast<uintptr_t>(&g_constSlots[kConstSlots]);
}

void QFConstString(RValue* value, const char* text)
{
    uint32_t size = text != nullptr ? uint32_t(std::strlen(text)) | RefString::CONSTANT : 0;
    RefString* shared = nullptr;
    if (text != nullptr) {
        const size_t hash = (reinterpret_cast<uintptr_t>(text) * uintptr_t(0x9E3779B97F4A7C15ull)) >> 40;
        LOCK_RVALUE_MUTEX();
        for (size_t probe = 0; probe < kConstProbes; ++probe) {
            ConstSlot& slot = g_constSlots[(hash + probe) % kConstSlots];
            if (slot.text == nullptr) {
                slot.text = text;
                slot.record = RefString(text, size, 0);
            } else if (slot.text != text) {
                continue;
            }
            // The same address with another length is a text that changed: not this record.
            if (slot.record.m_size == size) {
                ++slot.record.m_refCount;
                shared = &slot.record;
            }
            break;
        }
        UNLOCK_RVALUE_MUTEX();
    }
    value->pRefString = shared != nullptr ? shared : new RefString(text, size, 1);
    value->kind = VALUE_STRING;
}

void QFCreateString(RValue* value, RefString* record)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    QFSetString(value, record);
    value->flags = 0;
}

void QFSetString(RValue* value, RefString* record)
{
    // Text and size come from the record; the count is the new record's own. A count
    // copied from a record that others hold would outnumber the new record's holders,
    // and it would never be freed.
    value->pRefString = new RefString(record->m_thing, record->m_size, 1);
    value->kind = VALUE_STRING;
}

const char* RValueText(const RValue& value)
{
    if (value.pRefString == nullptr || value.pRefString->m_thing == nullptr) return "";
    return value.pRefString->m_thing;
}

// ---------------------------------------------------------------- text helpers

// A memory-manager block holding la bytes of a then lb bytes of b, terminated.
static char* JoinTexts(const char* a, size_t la, const char* b, size_t lb)
{
    char* out = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, __FILE__, __LINE__, false));
    if (la != 0) std::memcpy(out, a, la);
    if (lb != 0) std::memcpy(out + la, b, lb);
    out[la + lb] = '\0';
    return out;
}

char* QFTWS_AddString(const char* a, const char* b)
{
    if (a == nullptr && b == nullptr) return nullptr;
    return JoinTexts(a, a != nullptr ? std::strlen(a) : 0, b, b != nullptr ? std::strlen(b) : 0);
}

void QFTWS_AddString(RValue& a, const RValue& b)
{
    const RefString* left = (a.kind & MASK_KIND_RVALUE) == VALUE_STRING ? a.pRefString : nullptr;
    const RefString* right = (b.kind & MASK_KIND_RVALUE) == VALUE_STRING ? b.pRefString : nullptr;
    uint32_t la = left != nullptr && left->m_thing != nullptr ? left->length() : 0;
    uint32_t lb = right != nullptr && right->m_thing != nullptr ? right->length() : 0;
    char* bytes;
    RefString* record = RefString::MakeJoined(la + lb, &bytes);
    if (la != 0) std::memcpy(bytes, left->m_thing, la);
    if (lb != 0) std::memcpy(bytes + la, right->m_thing, lb);
    // a's own record goes only now: b may be a, or share its record.
    QFAdoptRecord(&a, record);
}

void QFAdoptString(RValue* value, char* text, uint32_t length) { QFAdoptRecord(value, new RefString(text, length, 1)); }

void QFAdoptRecord(RValue* value, RefString* record)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    value->pRefString = record;
    value->kind = VALUE_STRING;
}

char* QFStrDup(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, len + 1);
    return copy;
}

void QFStrFree(const char* text) { MemoryManager::Free(text); }
void* QFAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void* QFRealloc(void* block, size_t size) { return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__, false); }
void QFFree(void* block) { MemoryManager::Free(block); }

size_t QFstrnlen(const char* text, size_t max)
{
    const void* zero = std::memchr(text, 0, max);
    return zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : max;
}

char* qfitoa(int value, char* buffer, int radix) { return _itoa(value, buffer, radix); }

// ---------------------------------------------------------------- object makers

QFObjectBase* QFSetInstance(RValue* value)
{
    QFObjectBase* obj = QFObjectBase::Alloc(unsigned(g_nInstanceVariables), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    value->pObj = obj;
    value->kind = VALUE_OBJECT;
    return obj;
}

QFObjectBase* QFAllocLocalStackNew(int n)
{
    if (n <= 0) return nullptr;
    QFObjectBase* obj = QFObjectBase::Alloc(unsigned(n), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    obj->m_class = "Locals";
    obj->m_pPrototype = nullptr;
    return obj;
}
