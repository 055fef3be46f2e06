#include "data/saved_variables.h"

#include <cstdio>

#include "core/code_variable.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "script/code_error.h"

namespace {

// Every kind word in the value, array elements included, names a known kind: a
// variable of an unknown kind would be taken for whatever its low bits say.
bool KnownKinds(const RValue& value)
{
    const uint32_t kind = value.Kind();
    if (kind == VALUE_UNSET) return true;
    if (kind > VALUE_REF) return false;
    if (kind != VALUE_ARRAY || value.pArray == nullptr) return true;
    for (int32_t i = 0; i < value.pArray->length; ++i)
        if (!KnownKinds(value.pArray->m_Array[i])) return false;
    return true;
}

}  // namespace

SavedVariableList::~SavedVariableList()
{
    for (SavedVariable& v : items) FREE_RValue(&v.value);
}

void WriteSavedInt(IBuffer* buffer, int32_t number)
{
    RValue v;
    v.v64 = 0;
    v.v32 = number;
    v.flags = 0;
    v.kind = VALUE_INT32;
    buffer->Write(eBuffer_S32, &v);
}

bool ReadSavedInt(IBuffer* buffer, int32_t* number)
{
    RValue v;
    if (buffer->Read(eBuffer_S32, &v) != 0) return false;
    *number = v.v32;
    return true;
}

int64_t BytesLeft(const IBuffer* buffer)
{
    const int64_t left = int64_t(buffer->m_Size) - buffer->m_Tell;
    return left < 0 ? 0 : left;
}

bool ReadSavedVariables(IBuffer* buffer, int32_t count, SavedVariableList* list, char* why, size_t whySize)
{
    // A pair takes at least its slot id and its value's kind word.
    if (count < 0 || int64_t(count) * 8 > BytesLeft(buffer)) {
        std::snprintf(why, whySize, "%d variables in %lld bytes", count, static_cast<long long>(BytesLeft(buffer)));
        return false;
    }
    list->items.reserve(list->items.size() + size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        if (!ReadSavedInt(buffer, &slot)) {
            std::snprintf(why, whySize, "the record ends in variable %d of %d", i, count);
            return false;
        }
        if (!NamesVariable(slot)) {
            std::snprintf(why, whySize, "variable %d has slot id %d", i, slot);
            return false;
        }
        list->items.push_back(SavedVariable{slot, {}});
        RValue& value = list->items.back().value;
        SetUndefined(&value);
        bool read;
        {
            QuietErrors quiet;
            read = value.DeSerialise(buffer);
        }
        // A text without its terminating zero is read to the end of the data and
        // leaves the position past it.
        if (!read || int64_t(buffer->m_Tell) > int64_t(buffer->m_Size)) {
            std::snprintf(why, whySize, "the value of variable %d (slot %d) is damaged", i, slot);
            return false;
        }
        if (!KnownKinds(value)) {
            std::snprintf(why, whySize, "the value of variable %d (slot %d) is of no known kind", i, slot);
            return false;
        }
    }
    return true;
}
