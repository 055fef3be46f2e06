// Data-structure calls for native code (extension libraries, the runner interface):
// plain ids and plain values in, the script built-ins underneath, so that ids are
// validated and reported exactly as for scripts.
#pragma once

#include <cstdint>

struct RValue;

// The map-filling calls of runtime modules: under the data-structure lock, the key
// and value as temporary values added to the map (only when the key is absent);
// whether it was added. A null text key is the empty string; an id that names no
// live map adds nothing and gives false.
bool F_DsMapAdd_Internal(int map, const char* key, double value);
bool F_DsMapAdd_Internal(int map, const char* key, long long value, bool);   // an int64 value
bool F_DsMapAdd_Internal(int map, const char* key, RValue* value);           // a copy of the value
bool F_DsMapAdd_Internal(int map, const char* key, const char* value);
bool F_DsMapAdd_Internal(int map, double key, double value);
bool F_DsMapAdd_Internal(int map, double key, char* value);

// The calls an extension library binds to by name: plain (unmangled) names, and the
// executable exports them (src/data/CMakeLists.txt).
extern "C" {
int dsMapCreate();
void dsMapClear(int map);
void dsMapAddInt(int map, const char* key, int value);
void dsMapAddDouble(int map, const char* key, double value);
void dsMapAddInt64(int map, const char* key, int64_t value);
void dsMapAddString(int map, const char* key, const char* value);
void dsMapAddPtr(int map, const char* key, void* value);
void dsMapAddList(int map, const char* key, int list);
void dsMapAddRValue(int map, const char* key, RValue* value);
int dsListCreate();
void dsListClear(int list);
void dsListAddInt(int list, int value);
void dsListAddInt64(int list, int64_t value);
void dsListAddDouble(int list, double value);
void dsListAddString(int list, const char* value);
void dsListAddMap(int list, int map);
// The element's text while the list holds it; null for another kind or no element.
const char* dsListGetValueString(int list, int position);
// The element's payload read as a double (the caller asks only for reals); 0 for none.
double dsListGetValueDouble(int list, int position);
int dsListGetSize(int list);
bool bufferGetContents(int buffer, void* unused, int* size);
bool bufferResize(int buffer, int size);
}
