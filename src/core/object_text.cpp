// A struct's text and JSON forms.
#include "core/object_model.h"

#include <json-c/json.h>

#include <cstring>

#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "script/code_variable.h"

void F_TWS_Object_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
    int capacity = 64;
    char* buffer = static_cast<char*>(QFAlloc(size_t(capacity)));
    buffer[0] = '\0';
    char* cursor = buffer;
    auto append = [&](const char* text) {
        RValue piece;
        QFConstString(&piece, text);
        STRING_RValue(&cursor, &buffer, &capacity, &piece);
        FREE_RValue(&piece);
    };
    append("{ ");
    bool first = true;
    if (obj != nullptr && obj->m_qfvarsMap != nullptr) {
        ++g_incQuotesSTRING_RValue;
        auto entry = [&](int slot, RValue* value) {
            if (value->Kind() == VALUE_UNSET)
                return;
            const char* name = Code_Variable_Find_Name(0, slot);
            if (strncmp(name, "@@", 2) == 0)
                return;
            if (!first)
                append(", ");
            first = false;
            --g_incQuotesSTRING_RValue;           // the name is not a value: no quotes
            append(name);
            append(" : ");
            ++g_incQuotesSTRING_RValue;
            STRING_RValue(&cursor, &buffer, &capacity, value);
        };
        try {
            obj->m_qfvarsMap->ForEach(entry);
        } catch (...) {
            // A value's report may leave by an exception.
            --g_incQuotesSTRING_RValue;
            QFFree(buffer);
            throw;
        }
        --g_incQuotesSTRING_RValue;
    }
    append(" }");
    QFCreateString(&result, buffer);
    QFFree(buffer);
}

// The object's members, then those of each object up its prototype chain; plain
// structs and instances stop after themselves.
json_object* EncodeObject(QFObjectBase* obj)
{
    JsonOpenGuard guard(obj);
    if (!guard.Fresh())
        return nullptr;
    json_object* json = json_object_new_object();
    for (QFObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        if (o->m_qfvarsMap != nullptr) {
            o->m_qfvarsMap->ForEach([json](int slot, RValue* value) {
                if (value->Kind() == VALUE_UNSET)
                    return;
                const char* name = Code_Variable_Find_Name(0, slot);
                if (json_object_object_get_ex(json, name, nullptr))
                    return;
                json_object_object_add(json, name, EncodeValue(name, value));
            });
        }
        if (o->m_kind < OBJECT_KIND_ACCESSOR)
            break;
    }
    return json;
}

