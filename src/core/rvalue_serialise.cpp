// Script values written to and read from a buffer: the kind word, then the
// payload by kind. Objects are written as their kind alone.
#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"
#include "script/code_error.h"

namespace {

// Nested arrays deeper than this are refused rather than read recursively.
constexpr int kMaxDepth = 1024;

void WriteNumber(IBuffer* buffer, eBuffer_Type type, uint32_t kind, int64_t bits)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    buffer->Write(type, &v);
}

bool ReadField(IBuffer* buffer, eBuffer_Type type, RValue* out)
{
    return buffer->Read(type, out) == 0;
}

bool DeSerialiseValue(RValue* value, IBuffer* buffer, int depth);

bool DeSerialiseArray(RValue* value, IBuffer* buffer, int depth)
{
    value->pArray = nullptr;   // a failure leaves no array behind
    RValue count;
    if (!ReadField(buffer, eBuffer_S32, &count)) return false;
    int32_t n = count.v32 < 0 ? 0 : count.v32;
    // Every element takes at least its 4-byte kind: a count the data cannot hold is bad.
    int64_t left = int64_t(buffer->m_Size) - buffer->m_Tell;
    if (int64_t(n) * 4 > left) {
        QFError("DeSerialise: array of %d elements does not fit in the %lld bytes left", n, static_cast<long long>(left < 0 ? 0 : left));
        return false;
    }
    if (depth >= kMaxDepth) {
        QFError("DeSerialise: arrays nested deeper than %d", kMaxDepth);
        return false;
    }
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    value->pArray = array;
    if (n > 0) {
        array->m_Array = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * size_t(n), __FILE__, __LINE__, true));
        array->m_capacity = n;
        array->length = n;
        for (int i = 0; i < n; ++i) {
            if (!DeSerialiseValue(&array->m_Array[i], buffer, depth + 1)) return false;
        }
    }
    return true;
}

bool DeSerialiseValue(RValue* value, IBuffer* buffer, int depth)
{
    value->v64 = 0;
    RValue field;
    if (!ReadField(buffer, eBuffer_S32, &field)) {
        value->kind = VALUE_UNDEFINED;            // before the report, which may leave by an exception
        QFError("DeSerialise: value kind past the end of the data");
        return false;
    }
    value->kind = uint32_t(field.v32);
    bool ok = true;
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        ok = ReadField(buffer, eBuffer_F64, &field);
        value->val = ok ? field.val : 0.0;
        break;
    case VALUE_STRING:
        // The read makes the string's record, which the value takes over (its
        // flags stay); a failed read leaves a string with no text.
        if (buffer->Read(eBuffer_String, &field) == 0 && (field.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
            value->pRefString = field.pRefString;
            value->kind = VALUE_STRING;
        } else {
            QFSetString(value, static_cast<const char*>(nullptr));
        }
        break;
    case VALUE_ARRAY:
        ok = DeSerialiseArray(value, buffer, depth);
        break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        ok = ReadField(buffer, eBuffer_U64, &field);
        value->v64 = ok ? field.v64 : 0;
        break;
    case VALUE_INT32:
        ok = ReadField(buffer, eBuffer_S32, &field);
        value->v32 = ok ? field.v32 : 0;
        break;
    default:
        break;
    }
    if (!ok && (value->kind & MASK_KIND_RVALUE) != VALUE_ARRAY) QFError("DeSerialise: value of kind %u past the end of the data", value->kind & MASK_KIND_RVALUE);
    return ok;
}

}

void RValue::Serialise(IBuffer* buffer) const
{
    WriteNumber(buffer, eBuffer_U32, VALUE_INT64, int64_t(kind));
    switch (kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        RValue v;
        SetReal(&v, val);
        buffer->Write(eBuffer_F64, &v);
        break;
    }
    case VALUE_STRING:
        buffer->Write(pRefString != nullptr ? pRefString->m_thing : nullptr);
        break;
    case VALUE_ARRAY: {
        int32_t n = pArray != nullptr ? pArray->length : 0;
        WriteNumber(buffer, eBuffer_S32, VALUE_INT32, n);
        for (int32_t i = 0; i < n; ++i) pArray->m_Array[i].Serialise(buffer);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        WriteNumber(buffer, eBuffer_U64, VALUE_INT64, v64);
        break;
    case VALUE_INT32:
        WriteNumber(buffer, eBuffer_S32, VALUE_INT32, v32);
        break;
    default:
        break;
    }
}

bool RValue::DeSerialise(IBuffer* buffer)
{
    // Bad data: drop what was read and leave the value undefined, also when the
    // report leaves by an exception.
    try {
        if (DeSerialiseValue(this, buffer, 0)) return true;
    } catch (...) {
        FREE_RValue(this);
        throw;
    }
    FREE_RValue(this);
    return false;
}
