// The JSON decoders: json_decode into ds_maps and ds_lists (nested ones marked),
// json_parse into structs and arrays (with a reviver), and the special text forms.
// See json_encode.h.
#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "data/json_encode.h"
#include "data/json_reference_hooks.h"
#include "script/asset_lookup_hooks.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/variable_main.h"

namespace {

// Passed to the tokener, so deeper nesting fails the parse. This also bounds the converters below,
// which recurse once per nesting level.
constexpr int kMaxJsonDepth = 128;

// A json-c tree owned for a scope.
struct Tree {
    json_object* p = nullptr;
    // json_object_put accepts null, so a Tree made from a failed parse needs no special case.
    ~Tree() { json_object_put(p); }
};

// Parses the text with json-c's tokener (its default flags, depth 128); null with
// *error set to json-c's description (null error: the text was null itself). With
// strictTail, anything but white space after a value that gave a tree fails the parse.
json_object* ParseText(const char* text, const char** error, bool strictTail)
{
    *error = nullptr;
    const size_t length = std::strlen(text);
    json_tokener* tok = json_tokener_new_ex(kMaxJsonDepth);
    if (tok == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    json_object* tree = json_tokener_parse_ex(tok, text, int(length));
    enum json_tokener_error err = json_tokener_get_error(tok);
    size_t end = json_tokener_get_parse_end(tok);
    if (tree == nullptr && err == json_tokener_continue) {
        // A value at the very end (a number, a literal) waits for more: show it the end.
        tree = json_tokener_parse_ex(tok, "", 1);
        err = json_tokener_get_error(tok);
        if (tree == nullptr && err == json_tokener_continue) err = json_tokener_error_parse_eof;
        // The parse end counts from the start of the latest call's text, so after the second call
        // it says nothing about this text, which the first call consumed whole.
        end = length;
    }
    // The tree holds its own reference and the error descriptions are static strings, so both
    // outlive the tokener.
    json_tokener_free(tok);
    if (tree == nullptr && err != json_tokener_success) {
        *error = json_tokener_error_desc(err);
        return nullptr;
    }
    if (tree == nullptr) return nullptr;   // the text null: nothing to hold text after it
    while (end < length && std::strchr(" \t\n\v\f\r", text[end]) != nullptr) ++end;
    // For {"a":1} x the scan stops at index 8 of 9: an error under strictTail, otherwise the
    // object is returned and the x ignored.
    if (end < length && strictTail) {
        json_object_put(tree);
        *error = "extra characters at the end of JSON";
        return nullptr;
    }
    return tree;
}

void SetJsonInt64(RValue* v, int64_t n)
{
    FREE_RValue(v);
    v->v64 = n;
    v->flags = 0;
    v->kind = VALUE_INT64;
}

// A whole number from json-c: a real below 2^31 in size, else an int64.
void SetWhole(RValue* v, int64_t n)
{
    // Both bounds are exclusive: 2147483647 and -2147483647 become reals, 2147483648 and
    // -2147483648 become int64s.
    if (n > -2147483648LL && n < 2147483648LL) {
        FREE_RValue(v);
        SetReal(v, double(n));
    } else {
        SetJsonInt64(v, n);
    }
}

// The special forms of a string beginning with "@"; false when it is none of them.
bool SpecialForm(RValue* v, const char* s)
{
    if (std::strncmp(s, "@ref ", 5) == 0) {
        // Counts as handled even when the reference cannot be decoded: v is then left released,
        // not given the text.
        DecodeHandleJSON(v, s);
        return true;
    }
    const size_t n = std::strlen(s);
    // 11 is the two five-character markers plus at least one digit. The hex is the unsigned bit
    // pattern, so "@i64@ffffffffffffffff$i64$" reads as -1.
    if (std::strncmp(s, "@i64@", 5) == 0 && n >= 11 && std::strcmp(s + n - 5, "$i64$") == 0) {
        unsigned long long bits = 0;
        if (std::sscanf(s, "@i64@%llx", &bits) == 1) {
            SetJsonInt64(v, int64_t(bits));
            return true;
        }
        return false;
    }
    double d;
    if (std::strcmp(s, "@@nan$$") == 0) d = std::numeric_limits<double>::quiet_NaN();
    else if (std::strcmp(s, "@@infinity$$") == 0) d = std::numeric_limits<double>::infinity();
    else if (std::strcmp(s, "@@-infinity$$") == 0) d = -std::numeric_limits<double>::infinity();
    else return false;
    FREE_RValue(v);
    SetReal(v, d);
    return true;
}

// ---------------------------------------------------------------- into ds structures

void json_value(json_object* tree, RValue* v)
{
    // json-c represents a JSON null as a null pointer, for which json_object_get_type gives
    // json_type_null.
    switch (json_object_get_type(tree)) {
    case json_type_null: FREE_RValue(v); return;
    // Booleans end up as plain reals here, whereas json_parse_ext gives them VALUE_BOOL.
    case json_type_boolean: FREE_RValue(v); SetReal(v, json_object_get_boolean(tree) ? 1.0 : 0.0); return;
    case json_type_double: FREE_RValue(v); SetReal(v, json_object_get_double(tree)); return;
    case json_type_int: SetWhole(v, json_object_get_int64(tree)); return;
    case json_type_string: {
        const char* s = json_object_get_string(tree);
        // g_fInhibitConvert is not consulted on this path: special forms are converted for ds
        // structures whatever its value.
        if (s[0] == '@' && SpecialForm(v, s)) return;
        QFCreateString(v, s);
        return;
    }
    // DSValue handles objects and arrays itself, so they do not arrive here.
    default: FREE_RValue(v); return;
    }
}

// Declared ahead because it and DSValue call each other, one level of nesting at a time.
void json_parse_array_to_list(json_object* tree, CDS_List* list);

// A ds value of a member or element: nested objects and arrays become marked ids.
void DSValue(json_object* tree, RValue* v)
{
    switch (json_object_get_type(tree)) {
    case json_type_object:
        FREE_RValue(v);
        SetReal(v, json_parse(tree));
        // The mark goes on after SetReal has made v a real. EncodeValue tests it to write a nested
        // map instead of a number, and MarkedId masks it off to get the id back.
        v->kind |= DS_MARK_MAP;
        return;
    case json_type_array: {
        auto* list = new CDS_List();
        json_parse_array_to_list(tree, list);
        // The index is taken only once the list is filled. Nested lists claim slots during the
        // filling, and an index picked earlier, its slot still empty, could be given to one of
        // them too.
        const int id = FindFreeDsListIndex();
        thelists.m_slots[id] = list;
        FREE_RValue(v);
        SetReal(v, id);
        v->kind |= DS_MARK_LIST;
        return;
    }
    default:
        json_value(tree, v);
        return;
    }
}

// The map need not be empty: JSONToDSMap passes an existing one to be added to. The caller holds
// the data-structure lock.
void json_parse_to_map(json_object* tree, CDS_Map* map)
{
    RValue k, v;
    SetUndefined(&k);
    SetUndefined(&v);
    json_object_object_foreach(tree, key, member) {
        QFCreateString(&k, key);
        DSValue(member, &v);
        map->Add(&k, &v);
        FREE_RValue(&v);
    }
    FREE_RValue(&k);
}

}  // namespace

int json_parse(json_object* tree)
{
    // Nested objects come back here through DSValue while the outer call still holds the lock, so
    // it must be one the same thread can take again.
    DS_AutoMutex lock;
    auto* map = new CDS_Map();
    json_parse_to_map(tree, map);
    // As with lists, the slot is claimed after filling, so inner maps are registered before the
    // map that holds them.
    const int id = FindFreeDsMapIndex();
    themaps.m_slots[id] = map;
    return id;
}

namespace {

void json_parse_array_to_list(json_object* tree, CDS_List* list)
{
    RValue v;
    SetUndefined(&v);
    const size_t n = json_object_array_length(tree);
    for (size_t i = 0; i < n; ++i) {
        DSValue(json_object_array_get_idx(tree, i), &v);
        list->Add(&v);
        FREE_RValue(&v);
    }
}

// ---------------------------------------------------------------- into structs and arrays

void json_parse_object_ext(RValue* v, json_object* tree)
{
    FREE_RValue(v);
    QFObjectBase* obj = NewParsedStruct(v);
    RValue member;
    SetReal(&member, 0.0);
    json_object_object_foreach(tree, key, child) {
        // Recursion converts and revives a member before it is added, so a reviver meets children
        // before their parent.
        json_parse_ext(&member, key, child);
        obj->Add(key, member, 0);
        FREE_RValue(&member);
        // Puts a valid value back in member, because json_parse_ext begins by releasing what it is
        // given.
        SetReal(&member, 0.0);
    }
}

void json_parse_array_ext(RValue* v, json_object* tree)
{
    FREE_RValue(v);
    MakeArrayValue(v, GetContextStackTop());
    RValue element;
    SetReal(&element, 0.0);
    // The test comes before the decrement, so the unsigned index cannot wrap in the body and an
    // empty array skips the loop. Elements go in last to first: for [1,2,3] a reviver is called
    // with keys "2", "1", "0".
    for (size_t i = json_object_array_length(tree); i-- > 0;) {
        char key[24];
        std::snprintf(key, sizeof key, "%zu", i);
        json_parse_ext(&element, key, json_object_array_get_idx(tree, i));
        SET_RValue(v, &element, nullptr, int(i));
        FREE_RValue(&element);
        SetReal(&element, 0.0);
    }
}

} // namespace

void json_parse_ext(RValue* v, const char* key, json_object* tree)
{
    switch (json_object_get_type(tree)) {
    case json_type_null: FREE_RValue(v); break;
    case json_type_boolean:
        FREE_RValue(v);
        SetReal(v, json_object_get_boolean(tree) ? 1.0 : 0.0);
        // Only the kind changes; the 1.0 or 0.0 stays in val, where EncodeValue reads a
        // VALUE_BOOL.
        v->kind = VALUE_BOOL;
        break;
    case json_type_double: FREE_RValue(v); SetReal(v, json_object_get_double(tree)); break;
    case json_type_int: SetWhole(v, json_object_get_int64(tree)); break;
    case json_type_object: json_parse_object_ext(v, tree); break;
    case json_type_array: json_parse_array_ext(v, tree); break;
    case json_type_string: {
        const char* s = json_object_get_string(tree);
        if (g_fInhibitConvert || s[0] != '@' || !SpecialForm(v, s)) QFCreateString(v, s);
        break;
    }
    }
    // Runs after the switch, so a struct or array arrives with its contents already revived, and
    // the root comes last under the key "".
    if (g_pJSON_TWS_Func != nullptr && RValue_IsCallable(g_pJSON_TWS_Func)) {
        RValue args[2];
        SetUndefined(&args[0]);
        SetUndefined(&args[1]);
        QFCreateString(&args[0], key);
        COPY_RValue(&args[1], v);
        RValue revived;
        SetUndefined(&revived);
        Call_RValue(reinterpret_cast<CInstance*>(g_pGlobal), &revived, g_pJSON_TWS_Func, 2, args);
        FREE_RValue(&args[0]);
        FREE_RValue(&args[1]);
        // The reviver's result replaces v whatever it is, and revived is handed over, not freed.
        // An undefined result is still stored by the parent; it does not remove the member.
        FREE_RValue(v);
        *v = revived;
    }
}

namespace {

void SetParseError(const char* text)
{
    // The text stays until the next failure; a successful parse does not clear it.
    QFFree(g_pJsonParseError);
    g_pJsonParseError = QFStrDup(text);
}

} // namespace

bool JsonParse(RValue* value, const char* text)
{
    FREE_RValue(value);
    if (text == nullptr) return true;
    const char* error;
    // Owned by a Tree because a reviver may throw out of json_parse_ext, and the tree must still
    // be released.
    Tree tree{ParseText(text, &error, g_strictJsonHandling)};
    if (tree.p == nullptr) {
        // Succeeds with value released; no reviver is called for a text that is just null.
        if (error == nullptr) return true;        // the text null
        SetParseError(error);
        return false;
    }
    json_parse_ext(value, "", tree.p);
    return true;
}

void DecodeHandleJSON(RValue* value, const char* text)
{
    FREE_RValue(value);
    // text must begin with the five characters "@ref ", as SpecialForm has checked. For "@ref
    // T(7)" the name is T and the argument 7.
    const char* open = std::strchr(text + 5, '(');
    if (open == nullptr) return;
    char name[256];
    const size_t n = std::min<size_t>(size_t(open - (text + 5)), sizeof name - 1);
    std::memcpy(name, text + 5, n);
    name[n] = '\0';
    const int32_t type = Name2Ref(name);
    const char* argEnd = std::strchr(open + 1, ')');
    std::string argument(open + 1, argEnd != nullptr ? size_t(argEnd - open - 1) : std::strlen(open + 1));
    // The top byte picks how the argument is read, mirroring EncodeReference: 1 means an asset
    // name, 2, 4 or 8 a number. 0x4000001 gives 4.
    const int high = (uint32_t(type) >> 24) & 0xFF;
    int32_t index;
    if (type != -1 && high == 1) {
        int assetType = -1;
        index = AssetIndexOf(argument.c_str(), &assetType);
        // An asset of the same name but another type does not count. The reference keeps its type
        // and gets index -1.
        if (assetType != (type & 0xFFFFFF) || !JsonReferenceHandleValid(type, index)) index = -1;
    } else if (type != -1 && (high == 2 || high == 4 || high == 8)) {
        index = std::atoi(argument.c_str());
        if (!JsonReferenceHandleValid(type, index)) index = type == 0x4000001 ? -4 : -1;
    } else {
        // value stays as it was released above.
        return;
    }
    *value = MakeRef(type, index);
}

int JSONToDSMap(const char* text, int mapId)
{
    if (text == nullptr) return -1;
    // Held from the lookup to the end of the filling, so the map found by id cannot be removed by
    // another thread under the lock meanwhile.
    DS_AutoMutex lock;
    const char* error;
    Tree tree{ParseText(text, &error, false)};
    if (tree.p == nullptr || json_object_get_type(tree.p) != json_type_object) return -1;
    if (mapId < 0) return json_parse(tree.p);
    CDS_Map* map = themaps.Get(mapId);
    if (map != nullptr) json_parse_to_map(tree.p, map);
    return -1;
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Wraps whatever is not a JSON object, so the result is a map either way: [1,2] becomes a map
    // whose "default" is a marked list.
    Tree object{json_object_new_object()};
    json_object* member = nullptr;
    if (args[0].Kind() == VALUE_STRING) {
        const char* text = RValueText(args[0]);
        const char* error;
        json_object* tree = text[0] != '\0' ? ParseText(text, &error, false) : nullptr;
        if (tree != nullptr && json_object_get_type(tree) == json_type_object) {
            DSSetHandle(result, REF_DS_MAP_TYPE, json_parse(tree));
            json_object_put(tree);
            return;
        }
        // Text that gives no tree is kept as a string, so hello yields "default" holding "hello".
        // The text null also gives no tree and is stored as the string "null".
        member = tree != nullptr ? tree : json_object_new_string(text);
    } else {
        member = json_object_new_double(QFGetReal(args, 0));
    }
    if (json_object_object_add(object.p, "default", member) != 0) {
        // json_object_object_add takes ownership only when it succeeds, so after a failure the
        // member is released here.
        json_object_put(member);
        DSSetHandle(result, REF_DS_MAP_TYPE, -1);
        return;
    }
    DSSetHandle(result, REF_DS_MAP_TYPE, json_parse(object.p));
}

void F_JsonDecodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (args[0].Kind() != VALUE_STRING) {
        QFError("json_parse : expects a string argument");
        return;
    }
    // A reviver may itself call json_parse, so the outer call's settings are saved and put back on
    // both normal and throwing exits. The pointer into args must not outlive this call either.
    RValue* savedReviver = g_pJSON_TWS_Func;
    const bool savedInhibit = g_fInhibitConvert;
    // Set to null when no reviver is given, so a nested call does not inherit the outer one.
    g_pJSON_TWS_Func = argc >= 2 && args[1].Kind() != VALUE_UNDEFINED ? &args[1] : nullptr;
    g_fInhibitConvert = argc >= 3 && BOOL_RValue(&args[2]);
    bool ok;
    try {
        ok = JsonParse(&result, RValueText(args[0]));
    } catch (...) {
        g_pJSON_TWS_Func = savedReviver;
        g_fInhibitConvert = savedInhibit;
        throw;
    }
    // Restored before the error is raised, so the outer state is back even if QFError does not
    // return.
    g_pJSON_TWS_Func = savedReviver;
    g_fInhibitConvert = savedInhibit;
    if (!ok) {
        FREE_RValue(&result);
        QFError("JSON parse error : %s", g_pJsonParseError);
    }
}
