// The JSON encoder: EncodeValue and the ds_map form, json_encode, json_stringify and
// the registration of the JSON built-ins. See json_encode.h.
#include "data/json_encode.h"

#include <json-c/json.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/code_variable.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/json_reference_hooks.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/error_json_hooks.h"
#include "script/js_functions.h"
#include "script/variable_main.h"

RValue* g_pJSON_TWS_InFunc = nullptr;
RValue* g_pJSON_TWS_Func = nullptr;
bool g_fInhibitConvert = false;
char* g_pJsonParseError = nullptr;
bool g_strictJsonHandling = true;

namespace {
std::vector<const void*> s_open;
} // namespace

JsonOpenGuard::JsonOpenGuard(const void* thing) : m_fresh(std::find(s_open.begin(), s_open.end(), thing) == s_open.end())
{
    if (m_fresh) s_open.push_back(thing);
}

JsonOpenGuard::~JsonOpenGuard()
{
    if (m_fresh) s_open.pop_back();
}

namespace {

json_object* EncodeArray(RefDynamicArrayOfRValue* array)
{
    JsonOpenGuard guard(array);
    if (!guard.Fresh()) return nullptr;
    json_object* json = json_object_new_array();
    for (int i = 0; i < array->length; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(json, EncodeValue(key, &array->m_Array[i]));
    }
    return json;
}

// A value copied out of a structure being walked; released when it goes.
struct Taken {
    RValue v;
    Taken() { SetUndefined(&v); }
    ~Taken() { FREE_RValue(&v); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
};

// The list's elements, each copied out under the lock and encoded without it (a replacer
// is a script, and may take other locks or change the list). The walk ends where the
// list has gone, or was shortened, meanwhile.
json_object* EncodeDSListItems(int id, CDS_List* list)
{
    JsonOpenGuard guard(list);
    if (!guard.Fresh()) return nullptr;
    json_object* json = json_object_new_array();
    for (int i = 0;; ++i) {
        Taken value;
        {
            DS_AutoMutex lock;
            if (thelists.Get(id) != list || i >= list->Size()) break;
            COPY_RValue(&value.v, list->GetValue(i));
        }
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(json, EncodeValue(key, &value.v));
    }
    return json;
}

// The map's entries in its order. The keys are copied under the lock first; each value
// is then looked up again under it and encoded without it, so a replacer's changes to
// the map never meet a walk in progress: an entry it removed is left out, and the walk
// ends if the map itself has gone.
json_object* EncodeDSMapEntries(int id, CDS_Map* map)
{
    std::vector<Taken> keys;
    {
        DS_AutoMutex lock;
        if (themaps.Get(id) != map) return nullptr;
        keys = std::vector<Taken>(size_t(map->Size()));
        size_t n = 0;
        map->ForEach([&](MapStore* entry) {
            if (n < keys.size()) COPY_RValue(&keys[n++].v, &entry->k);
        });
    }
    json_object* json = json_object_new_object();
    for (const Taken& key : keys) {
        Taken value;
        {
            DS_AutoMutex lock;
            if (themaps.Get(id) != map) break;
            const MapStore* entry = map->Find(&key.v);
            if (entry == nullptr) continue;
            COPY_RValue(&value.v, &entry->v);
        }
        if (key.v.Kind() == VALUE_STRING) {
            const char* text = RValueText(key.v);
            json_object_object_add(json, text, EncodeValue(text, &value.v));
        } else {
            ValueText text(key.v);
            json_object_object_add(json, text.c_str(), EncodeValue(text.c_str(), &value.v));
        }
    }
    return json;
}

// Whether a live map has the id, and which: read under the lock.
CDS_Map* LiveMap(int id)
{
    DS_AutoMutex lock;
    return themaps.Get(id);
}

json_object* EncodeReal(double d)
{
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return json_object_new_double(d);
}

json_object* EncodeInt64(int64_t v)
{
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int64(v);
    const double d = double(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == v) return json_object_new_double(d);
    char text[40];
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", uint64_t(v));
    return json_object_new_string(text);
}

json_object* EncodeReference(const RValue& value)
{
    const int32_t type = RefType(value);
    const int32_t index = RefIndex(value);
    char text[512];
    const int high = (uint32_t(type) >> 24) & 0xFF;
    if (high == 1) {
        const char* name = JsonReferenceAssetName(index, type & 0xFFFF);
        if (name == nullptr || std::string_view(name) == "<undefined>") name = "-1";
        std::snprintf(text, sizeof text, "@ref %s(%s)", RefName(type), name);
    } else if (high == 2 || high == 4 || high == 8) {
        std::snprintf(text, sizeof text, "@ref %s(%d)", RefName(type), index);
    } else {
        std::snprintf(text, sizeof text, "@ref %s", RefName(type));
    }
    return json_object_new_string(text);
}

int MarkedId(const RValue& value)
{
    RValue plain = value;
    plain.kind &= MASK_KIND_RVALUE;
    return INT32_RValue(&plain);
}

} // namespace

json_object* EncodeValue(const char* key, const RValue* value)
{
    RValue replaced;
    SetUndefined(&replaced);
    if (g_pJSON_TWS_InFunc != nullptr && RValue_IsCallable(g_pJSON_TWS_InFunc)) {
        RValue args[2];
        SetUndefined(&args[0]);
        SetUndefined(&args[1]);
        QFCreateString(&args[0], key != nullptr ? key : "");
        COPY_RValue(&args[1], value);
        Call_RValue(reinterpret_cast<CInstance*>(g_pGlobal), &replaced, g_pJSON_TWS_InFunc, 2, args);
        FREE_RValue(&args[0]);
        FREE_RValue(&args[1]);
        value = &replaced;
    }
    struct Release {
        RValue* v;
        ~Release() { FREE_RValue(v); }
    } release{&replaced};

    // No lock is held from here on but while a structure's entry is read: children pass
    // through the replacer, and a script run under the lock could deadlock against a
    // thread that takes the request lock before it, or change what is being walked.
    if ((value->kind & DS_MARK_MAP) != 0) {
        const int id = MarkedId(*value);
        CDS_Map* map = LiveMap(id);
        if (map == nullptr) return nullptr;
        JsonOpenGuard guard(map);
        return guard.Fresh() ? EncodeDSMapEntries(id, map) : nullptr;
    }
    if ((value->kind & DS_MARK_LIST) != 0) {
        const int id = MarkedId(*value);
        CDS_List* list = nullptr;
        {
            DS_AutoMutex lock;
            list = thelists.Get(id);
        }
        return list != nullptr ? EncodeDSListItems(id, list) : nullptr;
    }
    switch (value->Kind()) {
    case VALUE_REAL:
        return EncodeReal(value->val);
    case VALUE_STRING:
        return json_object_new_string(RValueText(*value));
    case VALUE_ARRAY:
        return value->pArray != nullptr ? EncodeArray(value->pArray) : nullptr;
    case VALUE_PTR: {
        if (value->ptr == nullptr) return nullptr;
        char text[24];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
    }
    case VALUE_OBJECT:
        return value->pObj != nullptr ? EncodeObject(value->pObj) : nullptr;
    case VALUE_INT32:
        return json_object_new_int64(value->v32);
    case VALUE_INT64:
        return EncodeInt64(value->v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val != 0.0);
    case VALUE_REF:
        return EncodeReference(*value);
    default:
        return nullptr;                           // undefined and kinds JSON cannot carry
    }
}

json_object* EncodeObject(QFObjectBase* obj)
{
    JsonOpenGuard guard(obj);
    if (!guard.Fresh()) return nullptr;
    json_object* json = json_object_new_object();
    for (QFObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        // The slots first, each member then found again: a replacer that adds or removes
        // members would otherwise regrow the map under the walk.
        std::vector<int> slots;
        if (o->m_qfvarsMap != nullptr) o->m_qfvarsMap->ForEach([&slots](int slot, RValue*) { slots.push_back(slot); });
        for (int slot : slots) {
            RValue* found = o->m_qfvarsMap != nullptr ? o->m_qfvarsMap->Find(slot) : nullptr;
            if (found == nullptr || found->Kind() == VALUE_UNSET || slot == g_staticSlotIndex) continue;
            const char* name = Code_Variable_Find_Name(0, slot);
            if (json_object_object_get_ex(json, name, nullptr)) continue;   // own ones win
            Taken value;
            COPY_RValue(&value.v, found);
            json_object_object_add(json, name, EncodeValue(name, &value.v));
        }
        if (o->m_kind < OBJECT_KIND_ACCESSOR) break;
    }
    return json;
}

json_object* EncodeDSMap(int mapId)
{
    CDS_Map* map = LiveMap(mapId);
    return map != nullptr ? EncodeDSMapEntries(mapId, map) : nullptr;
}

void DSMapToJSON(int mapId, char** slot)
{
    json_object* json = EncodeDSMap(mapId);
    if (json == nullptr) return;
    char* text = QFStrDup(json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED));
    json_object_put(json);
    QFFree(*slot);
    *slot = text;
}

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    QFCreateString(&result, static_cast<const char*>(nullptr));
    if (argc < 1) return;
    const int id = QFGetInt32(args, 0);
    if (LiveMap(id) == nullptr) return;
    const int flags = argc > 1 && BOOL_RValue(&args[1]) ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
    json_object* json = EncodeDSMap(id);
    QFCreateString(&result, json_object_to_json_string_ext(json, flags));
    json_object_put(json);
}

void F_JsonEncodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QFError("json_stringify expects a parameter");
        return;
    }
    const int flags = argc > 1 && BOOL_RValue(&args[1]) ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
    RValue* saved = g_pJSON_TWS_InFunc;
    if (argc > 2) g_pJSON_TWS_InFunc = &args[2];
    json_object* json = nullptr;
    try {
        json = EncodeValue(nullptr, &args[0]);
    } catch (...) {
        g_pJSON_TWS_InFunc = saved;
        throw;
    }
    g_pJSON_TWS_InFunc = saved;
    QFCreateString(&result, json_object_to_json_string_ext(json, flags));
    json_object_put(json);
}

void InitJsonFunctions()
{
    Function_Add("json_encode", F_JsonEncode, -1, false);
    Function_Add("json_decode", F_JsonDecode, 1, false);
    Function_Add("json_stringify", F_JsonEncodeExt, -1, false);
    Function_Add("json_parse", F_JsonDecodeExt, 1, false);
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// JSON form of an uncaught error.
const bool g_errorJsonHooksFilled = (g_ErrorJsonHooks.stringify = F_JsonEncodeExt, true);

}  // namespace
