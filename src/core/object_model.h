// The object model's properties: hooks, attributes, the property operations,
// property descriptors, accessor calls, the plain-struct set-ups with their shared
// prototypes, static structs, the global struct, and a struct's text and JSON forms.
//
// A property is the value stored in its slot; the value's flag word holds its
// attributes. An accessor property is an object value whose object is an accessor
// holder (object kind 2): raw slot 0 the getter, raw slot 1 the setter, each a value
// of kind accessor holding a function object, or unset when absent.
//
// Reads copy the 16-byte value without a reference (a view, valid while the property
// is unchanged); only stores take references, with the stored-to object as the
// collector's context owner. Main thread only.
#pragma once

#include <cstdint>

class QFObjectBase;
class CInstance;
struct RValue;

// Property attributes: bits of a property value's flag word.
enum : uint32_t {
    PROPERTY_ENUMERABLE = 0x1,
    PROPERTY_CONFIGURABLE = 0x2,
    PROPERTY_WRITABLE = 0x4,
    PROPERTY_DEFAULT = 0x7,   // what a put or a struct literal gives a new property
};

// The shared standard object prototype (class "struct", kind 29), made on first use
// by any standard set-up and kept alive by the global container.
extern QFObjectBase* g_pStandardObjectPrototype;
// The shared struct prototype of generic structs (class "___struct___", kind 29),
// made by the first JS_GenericObjectConstructor (again once a new global container has
// replaced the one that kept it).
extern QFObjectBase* g_pGenericObjectPrototype;

// The prototype the error kinds share (class "Error", made on first use by the
// script throws, script/js_errors.h): its toString gives "<name>: <message>", so an
// error nobody catches is reported with its message.
extern QFObjectBase* g_pErrorPrototype;
// The global struct, a collector root made by the game data loader; null before.
extern QFObjectBase* g_pGlobal;
// The head of the scope chain: the global struct once loaded; null before.
extern QFObjectBase* g_pScopeHead;

// Slot ids of "toString" and "length", found (or allocated) whenever the standard
// prototype is made; -1 before.
extern int g_toStringSlotID;
extern int g_lengthSlotID;

// The slot that marks a static struct as initialised: its variable is left out of a
// struct's text and JSON form. The interpreter's break operations (vm_access.cpp) test
// and set it; nothing assigns the index, so it stays -1, which no variable name uses.
extern int g_staticSlotIndex;

// The standard prototype, made when missing: "toString" (attributes 6) is a function
// object of F_TWS_Object_prototype_toString.
QFObjectBase* Create_StandardBuiltInObjectPrototype();

// A new static struct: class "[[Method]]", the standard object prototype,
// extensible, the default own-property lookup, kept alive by the global
// container.
QFObjectBase* Code_CreateStatic();

// ---------------------------------------------------------------- hooks

// Default hooks; their addresses go into an object's hook fields.
// Out: the stored own property (a view), or unset. The name is registered in the
// name table when new.
void JS_DefaultGetOwnProperty(QFObjectBase* obj, RValue* out, const char* name);
// Out: a bool, whether the property is gone.
void JS_DeleteProperty(QFObjectBase* obj, RValue* out, const char* name, bool strict);
// 1 done; 0 rejected; 2 rejected while throwOnFail asked to throw.
int JS_DefineOwnProperty_Internal(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail);

// Gives obj the three default hooks.
void SetDefaultObjectHooks(QFObjectBase* obj);

// ---------------------------------------------------------------- property operations

// Through the nearest get-own hook on obj's chain (a view); unset when no object has
// one.
void JS_GetOwnProperty(QFObjectBase* obj, RValue* out, const char* name);
bool JS_HasProperty(QFObjectBase* obj, const char* name);
// The first value found along the chain (an accessor holder as it is), or unset.
void JS_GetProperty(QFObjectBase* obj, RValue* out, const char* name);
// [[Get]]: as JS_GetProperty, but an accessor yields its getter's result (with obj
// as self), undefined when it has no getter. Out then holds a reference.
void F_JS_Object_Get(QFObjectBase* obj, RValue* out, const char* name);
bool JS_CanPut(QFObjectBase* obj, const char* name);
// [[Put]]: the define step's result, or 0 when refused (with throwOnFail the
// runtime error "NoMessage") and when a setter took the value. An existing data
// property keeps its attributes; a new one gets PROPERTY_DEFAULT.
int JS_Object_Put(QFObjectBase* obj, RValue* value, const char* name, bool throwOnFail);
// Through the nearest define hook on obj's chain (JS_DefineOwnProperty_Internal when
// none): 0, 1 or 2 as that hook gives.
int JS_DefineOwnProperty(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail);
// As JS_DefineOwnProperty, the name given as a string value.
int JS_DefineOwnPropertyRV(QFObjectBase* obj, RValue* name, RValue* descriptor, bool throwOnFail);

// ---------------------------------------------------------------- descriptors

// Reads "value", "enumerable", "configurable", "writable", "get", "set" of the
// object value into out: 0 done, 1 invalid descriptor or not an object (the caller
// reports; out is then undefined). Out holds a reference: the caller releases it.
int F_JS_ToPropertyDescriptor(RValue* out, RValue* object);
// Out: a new standard struct describing the descriptor, or undefined for an unset
// or undefined one.
void F_JS_FromPropertyDescriptor(RValue* out, RValue* descriptor);
bool JS_IsDataDescriptor(const RValue* descriptor);
bool JS_IsAccessorDescriptor(const RValue* descriptor);
bool JS_IsGenericDescriptor(const RValue* descriptor);

// ---------------------------------------------------------------- accessors

// Calls the holder's getter with self as self and other; out gets its result
// (undefined when there is no getter). Nothing happens unless holder is an accessor
// holder. A getter runs its bytecode script through the interpreter, else its
// native, else its compiled function, else the pointer in its own "[[Call_Cpp_Builtin]]"
// (called as (self, 0, out)); a getter that is no function object gives undefined.
void Call_Accessor_Get(QFObjectBase* self, RValue* out, RValue* holder);
// Calls the holder's setter with the one argument value; its result is dropped. An
// absent setter, or one that is no function object, does nothing.
void Call_Accessor_Set(QFObjectBase* self, RValue* value, RValue* holder);
// A new accessor holder whose slots hold new function objects for the two natives (a
// null native leaves its slot unset).
QFObjectBase* JS_SetupProperty(void (*getter)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args),
                               void (*setter)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args));

// ---------------------------------------------------------------- built-in form

// "@@NewProperty@@"(setter, getter): a new accessor holder.
void F_JSNewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "@@NewObject@@"(name, value, name, value...): a struct literal.
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Sets up the object the result already holds as a generic struct (class "Object",
// the shared struct prototype): the constructor of every struct a built-in returns.
void JS_GenericObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new empty struct into out (not released first), as json_parse makes them: a generic
// struct of class "___struct___". Returns the struct.
QFObjectBase* NewParsedStruct(RValue* out);
// The result becomes a new struct of the standard set-up (the shared standard
// prototype, class "struct", extensible, the default hooks).
void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// NewStandardStructOf, the standard struct on a constructor's statics: core/object_handout.h.

// ---------------------------------------------------------------- text and JSON

// Self is the struct: "{ name : value, ... }", own properties then the native
// properties up the chain (read through their getters); the result is a new string
// value.
void F_TWS_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
