// JSON text of script values and data structures, and the JSON built-ins. Both value
// models meet here: json_encode and json_decode work on ds_maps and ds_lists (nested
// ones through their marks), json_stringify and json_parse on structs and arrays.
// Values JSON cannot carry travel as special strings: "@@nan$$", "@@infinity$$",
// "@@-infinity$$", "@i64@<hex>$i64$" and "@ref <type>(<argument>)".
//
// Relies on json-c for the trees, the parser (nesting depth 128) and the printer, on
// the data-structure tables (their entries read under DsMutex) and on the object model
// for structs.
// Every "/" in a string is written "\/"; reals print as "%.17g" with ".0" added when
// the text has neither a point nor an exponent.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class QFObjectBase;
struct json_object;

// Marks an array or object as being encoded for its lifetime: one met again inside
// itself is not Fresh, and is written as null rather than followed for ever.
class JsonOpenGuard {
public:
    explicit JsonOpenGuard(const void* thing);
    ~JsonOpenGuard();
    JsonOpenGuard(const JsonOpenGuard&) = delete;
    JsonOpenGuard& operator=(const JsonOpenGuard&) = delete;
    bool Fresh() const { return m_fresh; }

private:
    bool m_fresh;
};

// ---------------------------------------------------------------- state

extern RValue* g_pJSON_TWS_InFunc;                // replacer of the json_stringify call running; null for none
extern RValue* g_pJSON_TWS_Func;                  // reviver of the json_parse call running; null for none
extern bool g_fInhibitConvert;                    // json_parse keeps every string as it is
extern char* g_pJsonParseError;                   // text of the last parse error (QFStrDup block)
extern bool g_strictJsonHandling;                 // json_parse refuses text after the value

// ---------------------------------------------------------------- encoding

// A json-c tree for the value (null for JSON null); key is what a replacer is told.
json_object* EncodeValue(const char* key, const RValue* value);
// A new JSON object: a struct's members, then those inherited (own ones win); plain
// structs and instances stop after themselves. Unset variables and the static
// struct's initialised mark are left out. Null for an object already being encoded
// further up (so a struct that holds itself ends in null).
json_object* EncodeObject(QFObjectBase* obj);
// A new JSON object of the live map with that id (null for none). Its entries are read
// under the data-structure lock one at a time and encoded without it, so a replacer never
// runs with the lock held.
json_object* EncodeDSMap(int mapId);
// The JSON text of a map in spaced form replaces *slot (old text freed with QFFree);
// nothing for an id that names no live map.
void DSMapToJSON(int mapId, char** slot);

// ---------------------------------------------------------------- decoding

// A json-c tree into a script value (objects become structs; a running reviver is
// called for each value with key); what v held is released.
void json_parse_ext(RValue* v, const char* key, json_object* tree);
// A new ds map (under the data-structure lock) filled from a JSON object tree; its id.
int json_parse(json_object* tree);
// Parses text into a script value; false with g_pJsonParseError set on failure.
bool JsonParse(RValue* value, const char* text);
// Reads an "@ref " text into a reference value (undefined when it names no type).
void DecodeHandleJSON(RValue* value, const char* text);
// A negative id: a new map from a JSON object text, its id returned. An existing
// map id: the object's members are added to it and -1 returned. -1 when the text is
// not a JSON object.
int JSONToDSMap(const char* text, int mapId);

// ---------------------------------------------------------------- built-ins

void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonEncodeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecodeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Registers the four JSON built-ins (part of the file built-ins' registration).
void InitJsonFunctions();
