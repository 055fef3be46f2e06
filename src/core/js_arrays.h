// Sequences in the object model: array literals (the runtime's own arrays), argument
// objects (class "Arguments") and array objects (class "Array").
//
// Argument and array objects keep their elements in a separate collected object, the
// element storage, held as an object value in raw slot 1 of the owner: element i is
// the storage's raw slot i, and its m_nvars is the length. A property name made of
// ASCII digits only is an index name (the empty name means index 0). Main thread only.
#pragma once

#include <cstdint>

class QFObjectBase;
class QFRValue;
class CInstance;
struct RValue;
struct RefDynamicArrayOfRValue;

// ---------------------------------------------------------------- array literals

// "@@NewTWSArray@@": the result becomes a new array of the arguments, holding one
// reference beyond the allocation's.
void F_NewTWSArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compiled code's array literal: out becomes a new array of the count values that the
// trailing arguments point at (const QFRValue*), first to last.
void QFTWS_CreateConstantArray(QFRValue& out, CInstance* self, int count, ...);
// `field = []` in a member of owner that holds nothing to release: field becomes a new
// empty array left exactly as the literal's value copied in and dropped leaves it (its
// references, its array owner, the barrier naming owner), with no value made aside.
void StoreNewArray(RValue* field, QFObjectBase* owner);

// ---------------------------------------------------------------- argument objects

// Out becomes a new argument object of the call: "length" = count, elements 0 to
// count-1 the arguments, storage length max(count, callee's "length"), and, unless
// strict, "callee".
void CreateArgumentsObject(RValue* out, QFObjectBase* callee, int count, RValue* args, bool strict);
// Get-own hook of argument objects: an index name below the length reads the element
// (a view, as from every get-own hook: no reference); any other name reads as the
// default hook does.
void JS_Argument_Get(QFObjectBase* obj, RValue* out, const char* name);
// Put of argument objects: an index name writes the element, the length staying.
void JS_Argument_Put(QFObjectBase* obj, RValue* value, const char* name);

// ---------------------------------------------------------------- array objects

void JS_Array_GetOwnProperty(QFObjectBase* obj, RValue* out, const char* name);
int JS_Array_DefineOwnProperty(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail);
int JS_Array_Put(QFObjectBase* obj, RValue* value, const char* name);
// Element read of an object value by key: 1 when out was written (released first, then
// holding a reference), 0 for a missing or non-object target (or, for other classes, a
// non-text key or a missing property).
int JSArrayGet(RValue* object, RValue* key, RValue* out);
// Element write of an object value by key: 1 when an element was stored. Array objects
// take whole non-negative numbers and index names below INT32_MAX as indices; another
// text key becomes a property of the array object itself; anything else stores nothing.
int JSArrayPut(RValue* object, RValue* key, RValue* value);
// Stores value at index of the element storage, growing it when needed; indices outside
// 0 to INT32_MAX - 1 (no slot can hold them) store nothing.
void SetArrayEntry(QFObjectBase* storage, int index, RValue* value);

// Built-in form: Array.isArray, and the length of an array object.
void F_JS_Array_isArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Array_setLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// True for a name of ASCII digits only (the empty name too); index is its value.
bool JS_IsIndexName(const char* name, int64_t* index);
