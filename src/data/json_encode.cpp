// JSON text of script values through json-c: numbers, strings, bools, arrays and
// structs (a struct through its variables, its own winning over inherited ones).
//
// Not done yet: the script-set JSON filter function (no built-in installs one yet),
// and the other JSON built-ins.
#include "data/json_encode.h"

#include <json-c/json.h>

#include <algorithm>
#include <vector>

#include "core/gc_containers.h"
#include "core/object_model.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_variable.h"

namespace {

json_object* EncodeArray(RefDynamicArrayOfRValue* array)
{
    JsonOpenGuard guard(array);
    if (!guard.Fresh())
        return nullptr;
    json_object* json = json_object_new_array();
    const int length = Array_GetLength(array);
    for (int i = 0; i < length; ++i) {
        RValue* element = Array_GetEntry(array, i);
        json_object_array_add(json, element != nullptr ? EncodeValue(nullptr, element) : nullptr);
    }
    return json;
}

}  // namespace

namespace {
std::vector<const void*> s_open;
}  // namespace

JsonOpenGuard::JsonOpenGuard(const void* thing) : m_fresh(std::find(s_open.begin(), s_open.end(), thing) == s_open.end())
{
    if (m_fresh)
        s_open.push_back(thing);
}

JsonOpenGuard::~JsonOpenGuard()
{
    if (m_fresh)
        s_open.pop_back();
}

json_object* EncodeValue(const char*, const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
        return json_object_new_double(value->val);
    case VALUE_INT32:
        return json_object_new_int64(value->v32);
    case VALUE_INT64:
        return json_object_new_int64(value->v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val != 0.0);
    case VALUE_STRING:
        return json_object_new_string(RValueText(*value));
    case VALUE_ARRAY:
        return value->pArray != nullptr ? EncodeArray(value->pArray) : nullptr;
    case VALUE_OBJECT:
        return value->pObj != nullptr ? EncodeObject(value->pObj) : nullptr;
    default:
        return nullptr;                           // JSON null
    }
}

void F_JsonEncodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QFCreateString(&result, "");
        return;
    }
    const bool pretty = argc > 1 && BOOL_RValue(&args[1]);
    json_object* json = EncodeValue(nullptr, &args[0]);
    const char* text = json_object_to_json_string_ext(json, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
    QFCreateString(&result, text);
    json_object_put(json);
}
