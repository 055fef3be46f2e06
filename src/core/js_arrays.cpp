// Array literals, argument objects and array objects.
//
// An element storage keeps element i under raw slot id i, so an index must stay a
// slot id the variable map can key: lengths are held to at most INT32_MAX (indices 0
// to INT32_MAX - 1), and every key is range-checked as a 64-bit number before it
// becomes a slot. Storages are never filled ahead: a slot missing below the length
// (or left unset by a shrink) reads as undefined, and length changes walk the slots
// that exist, not the range, so a huge length costs nothing.
#include "core/js_arrays.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"

namespace {

constexpr int kStorageSlot = 1;                  // raw slot of the owner holding its storage
constexpr int64_t kMaxLength = INT32_MAX;        // slot id INT32_MAX cannot be keyed
constexpr uint32_t kArgumentElementFlags = 7;    // enumerable, configurable, writable
constexpr uint32_t kArgumentPropertyFlags = 6;   // configurable, writable

bool IsClass(const QFObjectBase* obj, const char* name)
{
    return obj != nullptr && obj->m_class != nullptr && std::strcmp(obj->m_class, name) == 0;
}

QFObjectBase* ObjectOf(const RValue* value)
{
    return value != nullptr && value->Kind() == VALUE_OBJECT ? value->pObj : nullptr;
}

QFObjectBase* StorageOf(const QFObjectBase* owner)
{
    return owner != nullptr ? ObjectOf(owner->InternalReadQFVar(kStorageSlot)) : nullptr;
}

int64_t LengthOf(const QFObjectBase* storage)
{
    if (storage == nullptr) return 0;
    return storage->m_nvars < kMaxLength ? int64_t(storage->m_nvars) : kMaxLength;
}

void SetLength(QFObjectBase* storage, int64_t length)
{
    storage->m_nvars = uint32_t(length);
    if (storage->m_capacity < storage->m_nvars) storage->m_capacity = storage->m_nvars;
}

// Dst (an owned value) is assigned a copy of value with its references. The value is
// taken first: it may be a view of what dst holds.
void Assign(RValue* dst, const RValue* value)
{
    if (dst == value) return;
    RValue taken;
    SetUndefined(&taken);
    COPY_RValue(&taken, value);
    COPY_RValue(dst, &taken);
    FREE_RValue(&taken);
}

// The stored element as a view (no reference); undefined when never written.
RValue ElementView(const QFObjectBase* storage, int64_t index)
{
    const RValue* element = storage->InternalReadQFVar(int(index));
    RValue view;
    if (element != nullptr && element->Kind() != VALUE_UNSET) {
        view = *element;
    } else {
        SetUndefined(&view);
    }
    return view;
}

// Element index of storage becomes a copy of value (with its references) with the
// given attributes; the storage is the write barrier's owner.
void AssignElement(QFObjectBase* storage, int64_t index, const RValue* value, uint32_t flags)
{
    RValue* element = storage->InternalGetQFVar(int(index));
    ContextOwner owner(storage);
    Assign(element, value);
    element->flags = flags;
}

// The index an array key names, or -1 when it names none inside 0 to kMaxLength - 1.
// Reads truncate a real toward zero; writes take only whole numbers.
int64_t KeyIndex(const RValue* key, bool forWrite)
{
    switch (key->Kind()) {
    case VALUE_REAL: {
        const double d = key->val;
        if (std::isnan(d)) return -1;
        const double whole = std::trunc(d);
        if (forWrite && whole != d) return -1;
        return whole >= 0 && whole < double(kMaxLength) ? int64_t(whole) : -1;
    }
    case VALUE_INT32:
        return key->v32 >= 0 && key->v32 < kMaxLength ? key->v32 : -1;
    case VALUE_INT64:
        return key->v64 >= 0 && key->v64 < kMaxLength ? key->v64 : -1;
    case VALUE_STRING: {
        int64_t index = 0;
        if (JS_IsIndexName(RValueText(*key), &index)) return index < kMaxLength ? index : -1;
        if (forWrite) return -1;
        const int32_t converted = INT32_RValue(key);
        return converted >= 0 ? converted : -1;
    }
    default:
        if (forWrite) return -1;
        const int32_t index = INT32_RValue(key);
        return index >= 0 ? index : -1;
    }
}

// Element of an array object read by a key; out is an owned value.
void ReadArrayElement(QFObjectBase* array, const RValue* key, RValue* out)
{
    if (key->Kind() == VALUE_UNDEFINED) {
        FREE_RValue(out);
        return;
    }
    const int64_t index = KeyIndex(key, false);
    QFObjectBase* storage = StorageOf(array);
    if (index < 0 || index >= LengthOf(storage)) {
        FREE_RValue(out);
        return;
    }
    const RValue element = ElementView(storage, index);
    Assign(out, &element);
}

RValue RealKey(int64_t index)
{
    RValue key;
    SetReal(&key, double(index));
    return key;
}

int Reject(bool throwOnFail) { return throwOnFail ? 2 : 0; }

}  // namespace

bool JS_IsIndexName(const char* name, int64_t* index)
{
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value < (INT64_MAX - 9) / 10 ? value * 10 + (*p - '0') : INT64_MAX;   // saturates
    }
    if (index != nullptr)
        *index = value;
    return true;
}

// ---------------------------------------------------------------- array literals

namespace {

// A new array value of the values, built aside so that a value may alias out; the
// running code's array owner is cleared meanwhile, so the array starts unowned.
void BuildArray(RValue* out, QFObjectBase* owner, int count, const RValue* const* values)
{
    const int64_t savedOwner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 0;
    RValue array;
    SetUndefined(&array);
    // Making the array reads no context owner (its barrier names owner itself): only
    // the items' copies need one, so an empty literal pushes none.
    MakeArrayValue(&array, owner);
    if (count > 0) {
        ContextOwner context(owner);
        RefDynamicArrayOfRValue* items = array.pArray;
        // A new array is neither immutable nor shared and holds no item yet: its
        // block is sized once and each item written once. A plain value is its
        // bits; one that holds a reference is copied as an element write does,
        // with the array's holder as the owner the collector's barrier names.
        RValue* own = items->m_pOwner->OwnItems(count);
        items->m_Array = own != nullptr ? own : static_cast<RValue*>(MemoryManager::Alloc(
                                                    sizeof(RValue) * size_t(count), __FILE__, __LINE__, false));
        items->m_capacity = count;
        items->length = count;
        bool references = false;
        for (int i = 0; i < count; ++i) {
            RValue& item = items->m_Array[i];
            const RValue* value = values[i];
            if (value == nullptr) {
                SetUndefined(&item);
            } else if (!KIND_NEEDS_REF(value->kind)) {
                item = *value;
            } else {
                item.v64 = 0;
                item.flags = 0;
                item.kind = VALUE_REAL;
                references = true;
            }
        }
        if (references) {
            ContextOwner holder(items->m_pOwner);
            for (int i = count - 1; i >= 0; --i)
                if (values[i] != nullptr && KIND_NEEDS_REF(values[i]->kind)) COPY_RValue(&items->m_Array[i], values[i]);
        }
    }
    g_CurrentArrayOwner = savedOwner;
    if (KIND_NEEDS_REF(out->kind)) FREE_RValue__Pre(out);
    *out = array;
}

}  // namespace

namespace {

// The item pointers of one literal. Most literals have a few items: their pointers
// need no allocation.
class ItemPointers {
public:
    explicit ItemPointers(int count) : m_count(count > 0 ? count : 0)
    {
        if (m_count > kOnStack) m_onHeap.resize(size_t(m_count));
    }
    const RValue** data() { return m_count > kOnStack ? m_onHeap.data() : m_onStack; }
    int size() const { return m_count; }

private:
    static constexpr int kOnStack = 16;
    int m_count;
    const RValue* m_onStack[kOnStack];
    std::vector<const RValue*> m_onHeap;
};

}  // namespace

void F_NewTWSArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ItemPointers values(argc);
    for (int i = 0; i < values.size(); ++i) values.data()[i] = &args[i];
    BuildArray(&result, reinterpret_cast<QFObjectBase*>(self), values.size(), values.data());
    if (g_fCopyOnWriteEnabled) ++result.pArray->m_refCount;   // the result's own reference
}

void QFTWS_CreateConstantArray(QFRValue& out, CInstance* self, int count, ...)
{
    // An empty literal has no item pointers to gather.
    if (count <= 0) {
        BuildArray(&out, reinterpret_cast<QFObjectBase*>(self), 0, nullptr);
        return;
    }
    ItemPointers values(count);
    va_list list;
    va_start(list, count);
    for (int i = 0; i < values.size(); ++i) values.data()[i] = va_arg(list, const QFRValue*);
    va_end(list);
    BuildArray(&out, reinterpret_cast<QFObjectBase*>(self), values.size(), values.data());
}

void StoreNewArray(RValue* field, QFObjectBase* owner)
{
    // Made unowned as BuildArray makes it; the copy into a member then takes the running
    // code's owner where the array has none, as the copy's reference (given up again
    // with the literal's value) does.
    const int64_t savedOwner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 0;
    MakeArrayValue(field, owner);
    g_CurrentArrayOwner = savedOwner;
    RefDynamicArrayOfRValue* array = field->pArray;
    if (g_fCopyOnWriteEnabled && array->m_Owner == 0) array->m_Owner = savedOwner;
}

// ---------------------------------------------------------------- argument objects

namespace {

// The callee's "length" as a storage length: 0 when missing, not a number or negative.
int64_t DeclaredLength(QFObjectBase* callee)
{
    if (callee == nullptr) return 0;
    RValue length;
    JS_GetProperty(callee, &length, "length");
    double d = 0;
    switch (length.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        d = length.val;
        break;
    case VALUE_INT32:
        d = length.v32;
        break;
    case VALUE_INT64:
        d = double(length.v64);
        break;
    default:
        break;
    }
    if (std::isnan(d) || d <= 0) return 0;
    return d >= double(kMaxLength) ? kMaxLength : int64_t(d);
}

}  // namespace

void CreateArgumentsObject(RValue* out, QFObjectBase* callee, int count, RValue* args, bool strict)
{
    if (count < 0) count = 0;
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    QFObjectBase* obj = out->pObj;
    ContextOwner context(obj);
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    obj->m_class = "Arguments";
    obj->m_getOwnProperty = &JS_Argument_Get;
    obj->Add("length", count, int(kArgumentPropertyFlags));

    const int64_t declared = DeclaredLength(callee);
    const int64_t length = declared > count ? declared : count;
    QFObjectBase* storage = QFObjectBase::Alloc(unsigned(length), VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    // A pooled object keeps its class and hooks; a storage has neither.
    storage->m_class = nullptr;
    storage->m_getOwnProperty = nullptr;
    storage->m_deleteProperty = nullptr;
    storage->m_defineOwnProperty = nullptr;
    obj->Add(kStorageSlot, storage, 0);

    if (args != nullptr)
        for (int i = count - 1; i >= 0; --i) AssignElement(storage, i, &args[i], kArgumentElementFlags);

    if (!strict && callee != nullptr) {
        RValue descriptor;
        descriptor.pObj = callee;
        descriptor.flags = kArgumentPropertyFlags;
        descriptor.kind = VALUE_OBJECT;
        JS_DefineOwnProperty(obj, "callee", &descriptor, false);
    }
}

void JS_Argument_Get(QFObjectBase* obj, RValue* out, const char* name)
{
    // Like every get-own hook, out receives a view of the stored value, not a reference:
    // callers cannot tell which hook answered, so none may leave a reference to drop.
    ContextOwner context(nullptr);
    int64_t index = 0;
    if (JS_IsIndexName(name, &index)) {
        const QFObjectBase* storage = StorageOf(obj);
        if (index < LengthOf(storage)) {
            *out = ElementView(storage, index);
            return;
        }
    }
    JS_DefaultGetOwnProperty(obj, out, name);
}

void JS_Argument_Put(QFObjectBase* obj, RValue* value, const char* name)
{
    ContextOwner context(obj);
    int64_t index = 0;
    if (JS_IsIndexName(name, &index)) {
        QFObjectBase* storage = StorageOf(obj);
        // The length stays: an element written beyond it is not reachable by index.
        if (storage != nullptr && index < kMaxLength) AssignElement(storage, index, value, value->flags);
        return;
    }
    JS_DefineOwnProperty(obj, name, value, false);
}

// ---------------------------------------------------------------- array objects

void JS_Array_GetOwnProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    int64_t index = 0;
    if (!JS_IsIndexName(name, &index)) {
        JS_DefaultGetOwnProperty(obj, out, name);
        return;
    }
    // An object that only inherits the hook has no elements: its element reads find
    // nothing (as JSArrayGet with a number key), so lookups go on up its chain.
    if (!IsClass(obj, "Array")) {
        out->v64 = 0;
        out->flags = 0;
        out->kind = VALUE_UNSET;
        return;
    }
    // A view, as every get-own hook gives (see JS_Argument_Get).
    const QFObjectBase* storage = StorageOf(obj);
    if (index < LengthOf(storage)) {
        *out = ElementView(storage, index);
    } else {
        SetUndefined(out);
    }
}

// JSArrayPut of an index name's element.
static int PutIndex(QFObjectBase* obj, int64_t index, RValue* value)
{
    RValue array = {};
    array.pObj = obj;
    array.kind = VALUE_OBJECT;
    RValue key = RealKey(index);
    return JSArrayPut(&array, &key, value);
}

int JS_Array_DefineOwnProperty(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail)
{
    int64_t index = 0;
    if (!JS_IsIndexName(name, &index)) return JS_DefineOwnProperty_Internal(obj, name, descriptor, throwOnFail);
    // An index no slot can hold is refused rather than reported as done; any other
    // index name gives 1 as defined, whatever the put did with it (an array object
    // without its storage, or another class that inherited the hook, keeps nothing).
    if (index >= kMaxLength) return Reject(throwOnFail);
    PutIndex(obj, index, descriptor);
    return 1;
}

int JS_Array_Put(QFObjectBase* obj, RValue* value, const char* name)
{
    int64_t index = 0;
    if (!JS_IsIndexName(name, &index)) return JS_DefineOwnProperty(obj, name, value, false);
    return PutIndex(obj, index, value);
}

int JSArrayGet(RValue* object, RValue* key, RValue* out)
{
    QFObjectBase* obj = ObjectOf(object);
    if (obj == nullptr || key == nullptr || out == nullptr) return 0;
    if (IsClass(obj, "Array")) {
        ReadArrayElement(obj, key, out);
        return 1;
    }
    if (key->Kind() != VALUE_STRING) return 0;
    const RValue* value = obj->FindValue(RValueText(*key));
    if (value == nullptr || value->Kind() == VALUE_UNSET) return 0;
    Assign(out, value);
    return 1;
}

int JSArrayPut(RValue* object, RValue* key, RValue* value)
{
    QFObjectBase* obj = ObjectOf(object);
    if (obj == nullptr || key == nullptr || value == nullptr) return 0;
    const bool stringKey = key->Kind() == VALUE_STRING;
    if (!IsClass(obj, "Array")) {
        if (stringKey) obj->Add(RValueText(*key), *value, 0);
        return 0;
    }
    // Text keys are names, index text included: only number keys write elements.
    const int64_t index = stringKey ? -1 : KeyIndex(key, true);
    if (index >= 0) {
        QFObjectBase* storage = StorageOf(obj);
        if (storage == nullptr) return 0;
        SetArrayEntry(storage, int(index), value);
        return 1;
    }
    // A named property goes on the array itself: in the storage its slot id would
    // alias an element.
    if (stringKey) obj->Add(RValueText(*key), *value, 0);
    return 0;
}

void SetArrayEntry(QFObjectBase* storage, int index, RValue* value)
{
    if (storage == nullptr || value == nullptr || index < 0 || index >= kMaxLength) return;
    if (index >= LengthOf(storage)) SetLength(storage, int64_t(index) + 1);
    AssignElement(storage, index, value, value->flags);
}

// ---------------------------------------------------------------- array object length

void F_JS_Array_isArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool isArray = argc > 0 && IsClass(ObjectOf(&args[0]), "Array");
    FREE_RValue(&result);
    result.val = isArray ? 1.0 : 0.0;
    result.kind = VALUE_BOOL;
}

void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    const QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
    const QFObjectBase* storage = IsClass(obj, "Array") ? StorageOf(obj) : nullptr;
    FREE_RValue(&result);
    SetReal(&result, double(LengthOf(storage)));
}

void F_JS_Array_setLength(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const int64_t requested = QFGetUint32(args, 0);
    QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
    QFObjectBase* storage = IsClass(obj, "Array") ? StorageOf(obj) : nullptr;
    if (storage == nullptr) return;
    // Element i lives under slot id i, an int: a length past INT32_MAX would make
    // elements no slot can hold, so it stops there.
    const int64_t length = requested < kMaxLength ? requested : kMaxLength;
    const int64_t old = LengthOf(storage);
    if (storage->m_qfvarsMap != nullptr && length != old) {
        // Dropped elements become unset; elements that come back into range start
        // undefined, whatever an earlier life left in them.
        const int64_t from = length < old ? length : old;
        const int64_t to = length < old ? old : length;
        const uint32_t kind = length < old ? VALUE_UNSET : VALUE_UNDEFINED;
        storage->m_qfvarsMap->ForEach([from, to, kind](int slot, RValue* element) {
            if (slot < from || slot >= to) return;
            if (KIND_NEEDS_REF(element->kind)) FREE_RValue__Pre(element);
            element->v64 = 0;
            element->flags = 0;
            element->kind = kind;
        });
    }
    SetLength(storage, length);
}
