// A struct's text form: its own variables and the native properties of its prototype
// chain. Internal values are left out: unset variables, the static struct's
// initialised mark and names beginning with "@@". (Its JSON form is
// data/json_encode.cpp's.)
#include "core/object_model.h"

#include <cstring>

#include "core/code_variable.h"
#include "core/object_base.h"
#include "core/qf_str_builder.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"

int g_staticSlotIndex = -1;

namespace {

// Quoting of nested strings on for its lifetime; put back also when a value's report
// leaves by an exception.
class NestedQuotes {
public:
    NestedQuotes() { ++g_incQuotesSTRING_RValue; }
    ~NestedQuotes() { --g_incQuotesSTRING_RValue; }
    NestedQuotes(const NestedQuotes&) = delete;
    NestedQuotes& operator=(const NestedQuotes&) = delete;
};

bool IsNativeProperty(const RValue& value)
{
    return value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// Appends ", name : text" (no separator before the first entry).
void AppendEntry(QFStrBuilder& text, bool& first, int slot, const RValue& value)
{
    if (!first) text << ", ";
    first = false;
    text << Code_Variable_Find_Name(0, slot) << " : ";
    NestedQuotes quotes;
    text << value;
}

bool IsListed(int slot, const RValue& value)
{
    return value.Kind() != VALUE_UNSET && slot != g_staticSlotIndex &&
           std::strncmp(Code_Variable_Find_Name(0, slot), "@@", 2) != 0;
}

// A native property reads as what its getter gives for the struct: the property
// object's own text would list its target and its getter and setter pointers, a
// plainly wrong text for the struct's member.
void AppendNativeProperty(QFStrBuilder& text, bool& first, int slot, RValue* property, QFObjectBase* obj)
{
    RValue read;
    SetUndefined(&read);
    try {
        GET_RValue_Property(&read, property, obj, ARRAY_INDEX_NO_INDEX);
        AppendEntry(text, first, slot, read);
    } catch (...) {
        FREE_RValue(&read);
        throw;
    }
    FREE_RValue(&read);
}

}  // namespace

void F_TWS_Object_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
    QFStrBuilder text;
    text << "{ ";
    bool first = true;
    if (obj != nullptr && obj->m_qfvarsMap != nullptr) {
        obj->m_qfvarsMap->ForEach([&](int slot, RValue* value) {
            if (!IsListed(slot, *value)) return;
            if (IsNativeProperty(*value)) AppendNativeProperty(text, first, slot, value, obj);
            else AppendEntry(text, first, slot, *value);
        });
    }
    for (QFObjectBase* proto = obj != nullptr ? obj->m_pPrototype : nullptr; proto != nullptr; proto = proto->m_pPrototype) {
        if (proto->m_qfvarsMap == nullptr) continue;
        proto->m_qfvarsMap->ForEach([&](int slot, RValue* value) {
            if (IsListed(slot, *value) && IsNativeProperty(*value)) AppendNativeProperty(text, first, slot, value, obj);
        });
    }
    text << " }";
    QFCreateString(&result, text.buffer());
}
