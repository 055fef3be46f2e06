// Script values written to and read from a buffer: the kind word, then the
// payload by kind. Objects are written as their kind alone.
#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"

namespace {

// Nested arrays deeper than this are refused rather than read recursively.
constexpr int kMaxSavedArrayDepth = 1024;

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

// owed: bytes that values after this one (later elements of the arrays it lies in)
// need at least, so each open array's count is checked against what the data can
// hold once its parents' claims are met. Without it, nested arrays could each claim
// the whole rest of the data, and their element blocks together exceed the input
// many times over.
bool DeSerialiseValue(RValue* value, IBuffer* buffer, int depth, int64_t owed);

bool DeSerialiseArray(RValue* value, IBuffer* buffer, int depth, int64_t owed)
{
    value->pArray = nullptr;   // a failure leaves no array behind
    RValue count;
    if (!ReadField(buffer, eBuffer_S32, &count)) {
        QFError("DeSerialise: array count past the end of the data");
        return false;
    }
    int32_t n = count.v32 < 0 ? 0 : count.v32;
    // Every element takes at least its 4-byte kind: a count the data cannot hold is bad.
    int64_t left = int64_t(buffer->m_Size) - buffer->m_Tell;
    if (left < 0) left = 0;
    if (int64_t(n) * 4 > left - owed) {
        QFError("DeSerialise: array of %d elements does not fit in the %lld bytes left", n,
                static_cast<long long>(left - owed < 0 ? 0 : left - owed));
        return false;
    }
    if (depth >= kMaxSavedArrayDepth) {
        QFError("DeSerialise: arrays nested deeper than %d", kMaxSavedArrayDepth);
        return false;
    }
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    value->pArray = array;
    if (n > 0) {
        array->m_Array = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * size_t(n), __FILE__, __LINE__, true));
        if (array->m_Array == nullptr) {
            QFError("DeSerialise: no memory for an array of %d elements", n);
            return false;
        }
        array->m_capacity = n;
        array->length = n;
        for (int i = 0; i < n; ++i) {
            if (!DeSerialiseValue(&array->m_Array[i], buffer, depth + 1, owed + int64_t(n - 1 - i) * 4)) return false;
        }
    }
    return true;
}

bool DeSerialiseValue(RValue* value, IBuffer* buffer, int depth, int64_t owed)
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
        ok = DeSerialiseArray(value, buffer, depth, owed);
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
        if (DeSerialiseValue(this, buffer, 0, 0)) return true;
    } catch (...) {
        FREE_RValue(this);
        throw;
    }
    FREE_RValue(this);
    return false;
}
