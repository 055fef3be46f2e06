// WriteValue and ReadValue: see value_stream.h. Arrays read from a stream are made
// with the array being filled on the collector's context stack, so nested arrays
// are recorded with it as their owner.
#include "data/value_stream.h"

#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/stream.h"

namespace {

// Arrays inside arrays a stream may hold. Reading recurses once per level, so damaged
// or hostile text could otherwise nest deep enough to exhaust the stack; the bound is
// the one saved values use, so what a script builds and writes reads back.
constexpr int kMaxArrayDepth = 1024;

int64_t Left(const CStream* s) { return int64_t(s->GetSize()) - s->GetPosition(); }

// Fixed-size fields never fail: a stream that ends early reads zeros for the bytes
// it lacks (the stream's own readers read nothing past its end).
bool ReadInt(CStream* s, int32_t* out)
{
    *out = s->ReadInteger();
    return true;
}

bool ReadInt64(CStream* s, int64_t* out)
{
    *out = s->ReadInteger64();
    return true;
}

bool ReadDouble(CStream* s, double* out)
{
    *out = s->ReadReal();
    return true;
}

// A counted text into a string value (the empty string for count 0).
bool ReadText(CStream* s, RValue* value)
{
    int32_t length;
    if (!ReadInt(s, &length) || length < 0 || length > Left(s)) return false;
    char* text = static_cast<char*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    s->Read(text, length);
    text[length] = '\0';
    value->kind = VALUE_UNDEFINED;
    QFAdoptString(value, text, uint32_t(length));
    value->kind = VALUE_STRING;
    value->flags = 0;
    return true;
}

// A count of items that each take at least minBytes.
bool ReadCount(CStream* s, int minBytes, int32_t* count)
{
    return ReadInt(s, count) && *count >= 0 && int64_t(*count) * minBytes <= Left(s);
}

// value becomes a fresh array of n real 0 items.
RefDynamicArrayOfRValue* NewArray(RValue* value, int32_t n)
{
    MakeArrayValue(value, GetContextStackTop());
    RefDynamicArrayOfRValue* array = value->pArray;
    if (n > 0) {
        array->m_Array = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * size_t(n), __FILE__, __LINE__, true));
        array->m_capacity = n;
        array->length = n;
    }
    return array;
}

bool Read(RValue* value, CStream* s, int version, int depth);

// n items of the version into a fresh array.
bool ReadItems(RValue* value, CStream* s, int32_t n, int version, int depth)
{
    RefDynamicArrayOfRValue* array = NewArray(value, n);
    ContextOwner owner(array->m_pOwner);
    for (int32_t i = 0; i < n; ++i)
        if (!Read(&array->m_Array[i], s, version, depth + 1)) return false;
    return true;
}

// An array of rows: n rows, each a count and its items.
bool ReadRows(RValue* value, CStream* s, int32_t n, int version, int depth)
{
    RefDynamicArrayOfRValue* array = NewArray(value, n);
    ContextOwner owner(array->m_pOwner);
    for (int32_t i = 0; i < n; ++i) {
        int32_t m;
        if (!ReadCount(s, 4, &m) || !ReadItems(&array->m_Array[i], s, m, version, depth + 1)) return false;
    }
    return true;
}

bool Read(RValue* value, CStream* s, int version, int depth)
{
    FREE_RValue(value);
    int32_t kind;
    if (!ReadInt(s, &kind)) return false;

    if (version == 1) {
        double d;
        RValue text;
        SetUndefined(&text);
        if (!ReadDouble(s, &d) || !ReadText(s, &text)) {
            FREE_RValue(&text);
            return false;
        }
        if (kind == VALUE_REAL) {
            FREE_RValue(&text);
            SetReal(value, d);
        } else {
            *value = text;
        }
        return true;
    }

    const uint32_t k = uint32_t(kind) & MASK_KIND_RVALUE;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (version == 2 && k == VALUE_BOOL) break;
        if (!ReadDouble(s, &value->val)) return false;
        value->kind = k;
        return true;
    case VALUE_STRING:
        return ReadText(s, value);
    case VALUE_ARRAY: {
        if (depth >= kMaxArrayDepth) return false;
        int32_t n;
        if (!ReadCount(s, 4, &n)) return false;
        if (version == 0) return ReadItems(value, s, n, 0, depth);
        if (version == 2) return ReadRows(value, s, n, 2, depth);
        // Version 3: a count of 1 announces a plain array, any other a table of rows.
        if (n == 1) {
            int32_t m;
            return ReadCount(s, 4, &m) && ReadItems(value, s, m, 3, depth);
        }
        return ReadRows(value, s, n, 3, depth);
    }
    default:
        break;
    }
    if (version == 2) {
        // The older form has no payload for other kinds: each keeps its kind with a zero
        // payload (a number reads as zero, a pointer as null), except a struct, method or
        // accessor, which would have to refer to an object and stays undefined.
        if (k != VALUE_OBJECT && k != VALUE_ACCESSOR) {
            value->v64 = 0;
            value->kind = k;
        }
        return true;
    }
    switch (k) {
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        if (!ReadInt64(s, &value->v64)) return false;
        value->kind = k;
        return true;
    case VALUE_INT32:
        value->v64 = 0;
        if (!ReadInt(s, &value->v32)) return false;
        value->kind = k;
        return true;
    case VALUE_UNDEFINED:
        return true;
    default:
        dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", kind);
        return true;
    }
}

} // namespace

void WriteValue(CStream* stream, const RValue* value)
{
    const uint32_t kind = value->Kind();
    stream->WriteInteger(int32_t(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        stream->WriteReal(value->val);
        return;
    case VALUE_STRING:
        stream->WriteString(value->pRefString != nullptr ? value->pRefString->get() : nullptr);
        return;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value->pArray;
        const int32_t n = array != nullptr ? array->length : 0;
        stream->WriteInteger(n);
        for (int32_t i = 0; i < n; ++i) WriteValue(stream, &array->m_Array[i]);
        return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        stream->WriteInteger64(value->v64);
        return;
    case VALUE_UNDEFINED:
        return;
    case VALUE_INT32:
        stream->WriteInteger(value->v32);
        return;
    default:
        dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", value->kind);
        return;
    }
}

bool ReadValue(RValue* value, CStream* stream, int version)
{
    if (Read(value, stream, version, 0)) return true;
    FREE_RValue(value);
    return false;
}
