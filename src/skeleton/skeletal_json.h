// The skeleton loader's own JSON reader: a tree of nodes with lookups by member name
// and defaults. It is lenient where exported skeleton files may rely on it: member
// names match regardless of letter case, text after the top-level value is ignored
// and an unterminated string ends at the end of the text.
#pragma once

#include <cstdint>

struct Json {
    Json* next;          // next array element or object member
    Json* child;         // first element or member
    int32_t type;        // one of the Json_ kinds below
    int32_t size;        // children of an array or object
    char* valueString;   // owned text of a string
    int32_t valueInt;    // a number truncated toward zero; 1 for true
    float valueFloat;    // a number as float
    char* name;          // owned member name
};

enum { Json_False = 0, Json_True = 1, Json_NULL = 2, Json_Number = 3, Json_String = 4, Json_Array = 5, Json_Object = 6 };

// The tree of a terminated text; null for null or on a syntax error (the error
// position is then set) or when an allocation fails.
Json* Json_create(const char* value);
// Frees the node, every following sibling and all their children.
void Json_dispose(Json* json);
// The rest of the text from where the last Json_create failed, or null.
const char* Json_getError();

// The first child named name ignoring ASCII case (with null, the first without a name).
Json* Json_getItem(Json* object, const char* name);
Json* Json_getItemAtIndex(Json* array, int index);
// The named child's text (null when it is no string), or the default without such a child.
const char* Json_getString(Json* object, const char* name, const char* defaultValue);
float Json_getFloat(Json* object, const char* name, float defaultValue);
int Json_getInt(Json* object, const char* name, int defaultValue);
