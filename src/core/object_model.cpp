// The object model's properties: the hook lookup rule and the default hooks, the
// property operations (get-own, has, get, [[Get]], can-put, put, define, delete),
// property descriptors, accessor calls, accessor holders and struct literals for
// compiled code, and the plain-struct set-ups with their two shared prototypes.
//
// Relies on the name table for slot ids, the collector's context stack for the write
// barrier of every store, function objects and the interpreter's accessor calls
// (function_object.h), the array and argument objects' element paths (js_arrays.h)
// and the conversions (js_conversions.h).
#include "core/object_model.h"

#include <cstring>

#include "core/code_variable.h"
#include "core/function_object.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/js_arrays.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"

// Properties are found by name through hooks: each object along a prototype chain is asked through
// the nearest get-own hook, and the answer is an RValue whose kind unset means absent and whose
// flags carry the attributes. A put first passes the can-put test, then ends in a setter, an array
// or arguments path, or the define step, which checks the attributes and stores in the variable
// for the name's slot id. Getters and setters travel as a holder object with two raw slots. The
// standard and generic prototypes are shared, made on first use and registered as global objects.
QFObjectBase* g_pStandardObjectPrototype = nullptr;
QFObjectBase* g_pGenericObjectPrototype = nullptr;
QFObjectBase* g_pErrorPrototype = nullptr;
QFObjectBase* g_pGlobal = nullptr;
QFObjectBase* g_pScopeHead = nullptr;
// Both ids stay -1 until Create_StandardBuiltInObjectPrototype looks them up, so code that uses
// them needs that call first.
int g_toStringSlotID = -1;
int g_lengthSlotID = -1;

namespace {

constexpr int kGetterSlot = 0;                    // raw slots of an accessor holder
constexpr int kSetterSlot = 1;
// The two attributes the define step merges when a property turns from data to accessor or back.
constexpr uint32_t kEnumerableConfigurable = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE;
constexpr int kPrototypeMethodFlags = PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
// IsLiveGenericPrototype compares m_class with this text. NewParsedStruct gives its structs the
// same text, so the live test needs the object kind as well.
constexpr const char* kGenericPrototypeClass = "___struct___";

// Unset means no such property, unlike undefined, which a property may hold. The old content is
// overwritten, not released, so it must be a view or already freed.
void SetUnset(RValue* out)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
}

RValue ObjectValueOf(QFObjectBase* obj, uint32_t flags)
{
    RValue value;
    value.pObj = obj;
    value.flags = flags;
    value.kind = VALUE_OBJECT;
    return value;
}

// Can-put and the define step use this to treat a property holding undefined like an absent one.
bool IsUnsetOrUndefined(const RValue& value) { return value.Kind() == VALUE_UNSET || value.Kind() == VALUE_UNDEFINED; }

// The object kind alone tells an accessor property from a data property that holds an object, so a
// holder must never be handed to a script as an ordinary value.
QFObjectBase* AccessorHolderOf(const RValue* value)
{
    return value != nullptr && value->Kind() == VALUE_OBJECT && value->pObj != nullptr &&
                   value->pObj->m_kind == OBJECT_KIND_ACCESSOR
               ? value->pObj
               : nullptr;
}

bool HasClass(const QFObjectBase* obj, const char* name)
{
    return obj->m_class != nullptr && std::strcmp(obj->m_class, name) == 0;
}

// The function object of a getter or setter slot: kind accessor (or object) holding
// a function reference; null when absent or of any other kind.
CScriptRef* AccessorFunction(const RValue* slot)
{
    if (slot == nullptr || (slot->Kind() != VALUE_ACCESSOR && slot->Kind() != VALUE_OBJECT)) return nullptr;
    QFObjectBase* obj = slot->pObj;
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(obj) : nullptr;
}

// Stores fn as kind accessor in raw slot of the holder (fn null: left unset).
void SetAccessorSlot(QFObjectBase* holder, int slot, QFObjectBase* fn)
{
    if (fn == nullptr) return;
    RValue* value = holder->InternalGetQFVar(slot);
    value->pObj = fn;
    value->flags = 0;
    value->kind = VALUE_ACCESSOR;
    // The slot is written by hand rather than through COPY_RValue, so the holder's new reference
    // is reported to the collector here.
    DeterminePotentialRoot(holder, fn);
}

// Both slots start unset, which the callers read as no getter and no setter.
QFObjectBase* NewAccessorHolder()
{
    return QFObjectBase::Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
}

// Stores value (kind, payload, a reference) with flags in obj's variable for slot.
// The new reference is taken before the old value goes, so storing a view of the
// variable itself is safe. The caller has obj on the context stack.
void StoreProperty(QFObjectBase* obj, int slot, const RValue* value, uint32_t flags)
{
    RValue held;
    SetUndefined(&held);
    COPY_RValue(&held, value);
    // A value of kind accessor refers to an object too; its reference is reported separately after
    // the copy, as F_JSNewObject also does.
    if (held.Kind() == VALUE_ACCESSOR) DeterminePotentialRoot(obj, held.pObj);
    RValue* variable = obj->InternalGetQFVar(slot);
    FREE_RValue(variable);
    *variable = held;
    // The assignment above overwrites the flags along with the value, so the wanted attributes
    // must go in last.
    variable->flags = flags;
}

// ---------------------------------------------------------------- hook lookup

JSGetOwnPropertyHook NearestGetOwnHook(const QFObjectBase* obj)
{
    // An object without a hook of its own uses that of its closest prototype with one, so changing
    // a prototype's hook changes such objects below it. The hook is still called on obj.
    for (const QFObjectBase* o = obj; o != nullptr; o = o->m_pPrototype)
        if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
    // With null, JS_GetOwnProperty answers unset: an object with no hook on its chain appears to
    // have no properties.
    return nullptr;
}

// Unlike the get-own lookup, this falls back to the standard define step, so JS_DefineOwnProperty
// can call the result untested.
JSDefineOwnPropertyHook NearestDefineHook(const QFObjectBase* obj)
{
    for (const QFObjectBase* o = obj; o != nullptr; o = o->m_pPrototype)
        if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
    return &JS_DefineOwnProperty_Internal;
}

// The first property found along obj's chain (each object asked through its own
// nearest hook), unset when none; a view.
void FindAlongChain(QFObjectBase* obj, RValue* out, const char* name)
{
    // The search starts at obj, so an own property hides one of the same name further up. A
    // property holding undefined ends it too, since only unset counts as absent.
    for (QFObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        JS_GetOwnProperty(o, out, name);
        if (out->Kind() != VALUE_UNSET) return;
    }
    // Needed for a null obj, where the loop has not touched out.
    SetUnset(out);
}

// Same value for the define step's "no change" test: integers by value, undefined
// and null always, objects by identity, strings by text, reals numerically.
bool SameForDefine(const RValue& a, const RValue& b)
{
    // Only a's kind is looked at: the caller must have found both kinds equal, or b's payload
    // would be read as the wrong type.
    switch (a.Kind()) {
    case VALUE_INT32: return a.v32 == b.v32;
    case VALUE_INT64:
    case VALUE_REF: return a.v64 == b.v64;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a.pObj == b.pObj;
    case VALUE_STRING: return std::strcmp(RValueText(a), RValueText(b)) == 0;
    // NaN differs from itself here, so redefining a NaN goes on to the full attribute checks, as
    // do the kinds not listed.
    case VALUE_REAL: return a.val == b.val;
    default: return false;
    }
}

// ---------------------------------------------------------------- shared prototypes

QFObjectBase* NewPrototype(const char* className)
{
    QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    proto->m_pPrototype = nullptr;
    // The pointer is stored as it is, so the text must live as long as the object; the callers
    // here pass constants.
    proto->m_class = className;
    proto->m_flags |= OBJ_FLAG_EXTENSIBLE;
    return proto;
}

// A shared prototype's "toString" (attributes 6): a function object of the struct
// text. Without a name table there is no slot to put it in.
void AddToString(QFObjectBase* proto, int slot)
{
    if (NamesVariable(slot))
        proto->Add(slot, JS_SetupFunction(F_TWS_Object_prototype_toString, 0, false), kPrototypeMethodFlags);
}

// The generic prototype survives only as long as the global container that keeps
// it: a game that ended freed it with everything else.
bool IsLiveGenericPrototype(const QFObjectBase* proto)
{
    // The saved pointer may outlive its object, so the container is asked before a field is read.
    // Kind and class then rule out another global object at the same address.
    return IsGlobalObject(proto) && proto->m_kind == OBJECT_KIND_PROTOTYPE && proto->m_class != nullptr &&
           std::strcmp(proto->m_class, kGenericPrototypeClass) == 0;
}

QFObjectBase* GenericObjectPrototype()
{
    if (!IsLiveGenericPrototype(g_pGenericObjectPrototype)) {
        QFObjectBase* proto = NewPrototype(kGenericPrototypeClass);
        proto->m_getOwnProperty = &JS_DefaultGetOwnProperty;
        // With no define hook here, an object that relies on this prototype gets the fallback of
        // NearestDefineHook.
        proto->m_deleteProperty = nullptr;
        proto->m_defineOwnProperty = nullptr;
        AddGlobalObject(proto);
        // Published before toString is added, so a request for this prototype while the function
        // object is being made finds it instead of making a second.
        g_pGenericObjectPrototype = proto;
        AddToString(proto, Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString"));
    }
    return g_pGenericObjectPrototype;
}

}  // namespace

// ---------------------------------------------------------------- set-ups

void SetDefaultObjectHooks(QFObjectBase* obj)
{
    // Hooks on the object itself end the lookup at its first step, whatever its prototypes have.
    obj->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    obj->m_deleteProperty = &JS_DeleteProperty;
    obj->m_defineOwnProperty = &JS_DefineOwnProperty_Internal;
}

// The body runs only while the pointer is null: whoever frees the prototype must also null the
// pointer, or no new one is made and the slot ids are not refreshed.
QFObjectBase* Create_StandardBuiltInObjectPrototype()
{
    if (g_pStandardObjectPrototype == nullptr) {
        // A new name table numbers names afresh: look the ids up with every prototype.
        g_toStringSlotID = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString");
        g_lengthSlotID = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "length");
        QFObjectBase* proto = NewPrototype("struct");
        SetDefaultObjectHooks(proto);
        AddGlobalObject(proto);
        g_pStandardObjectPrototype = proto;
        AddToString(proto, g_toStringSlotID);
    }
    return g_pStandardObjectPrototype;
}

// A new extensible struct of the class on the prototype (a constructor's is made by
// NewStandardStructOf, core/object_handout.h).
static QFObjectBase* NewStructOn(QFObjectBase* proto, const char* className)
{
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    obj->m_pPrototype = proto;
    // The prototype is a reference written directly into the object, so the collector is told by
    // hand.
    DeterminePotentialRoot(obj, proto);
    obj->m_class = className;
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    return obj;
}

// A new extensible struct of the class on the standard object prototype.
static QFObjectBase* NewStandardStruct(const char* className)
{
    return NewStructOn(Create_StandardBuiltInObjectPrototype(), className);
}

QFObjectBase* Code_CreateStatic()
{
    QFObjectBase* obj = NewStandardStruct("[[Method]]");
    // Only the get-own hook is set: delete and define have no own hook here, and a define finds
    // the standard prototype's.
    obj->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    AddGlobalObject(obj);
    return obj;
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFObjectBase* obj = NewStandardStruct("struct");
    SetDefaultObjectHooks(obj);
    SetObjectResult(result, obj);
}

// Works on the object already in result instead of making one; a result that is no object is left
// as it is.
void JS_GenericObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFObjectBase* obj = result.pObj;
    if (result.Kind() != VALUE_OBJECT || obj == nullptr) return;
    QFObjectBase* proto = GenericObjectPrototype();
    obj->m_pPrototype = proto;
    DeterminePotentialRoot(obj, proto);
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    obj->m_class = "Object";
    SetDefaultObjectHooks(obj);
}

QFObjectBase* NewParsedStruct(RValue* out)
{
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // out must hold the object before the constructor runs, since that shapes the object it finds
    // in its result. What out held before is not released.
    out->pObj = obj;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    // Must follow the constructor, which has just set the class to "Object".
    obj->m_class = "___struct___";
    return obj;
}

// ---------------------------------------------------------------- default hooks

void JS_DefaultGetOwnProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    // Without a map there are no properties, and returning here keeps a mere read from adding the
    // name to the name table.
    if (obj->m_qfvarsMap == nullptr) return;
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    if (!NamesVariable(slot)) return;
    // The answer is a view with the variable's flags as attributes: no reference is taken, so the
    // caller must not free it and must copy what it keeps.
    if (const RValue* value = obj->InternalReadQFVar(slot)) *out = *value;
}

void JS_DeleteProperty(QFObjectBase* obj, RValue* out, const char* name, bool strict)
{
    // out may be null when the caller does not want the answer.
    auto answer = [out](bool deleted) {
        if (out == nullptr) return;
        out->val = deleted ? 1.0 : 0.0;
        out->flags = 0;
        out->kind = VALUE_BOOL;
    };
    bool deleted = true;
    int64_t index = 0;
    if (name != nullptr && name[0] != '\0' && (HasClass(obj, "Array") || HasClass(obj, "Arguments")) && JS_IsIndexName(name, &index)) {
        // Raw slot 1 of an array or arguments object refers to the object whose variables are the
        // elements.
        const RValue* storage = obj->InternalReadQFVar(1);
        QFObjectBase* elements = storage != nullptr && storage->Kind() == VALUE_OBJECT ? storage->pObj : nullptr;
        // With 3 elements, index 2 is deleted and index 3 answers false, while a missing named
        // property answers true. The element count does not change.
        deleted = elements != nullptr && index < int64_t(elements->m_nvars);
        if (deleted) {
            if (RValue* element = elements->InternalReadQFVar(int(index))) FREE_RValue(element);   // leaves it undefined
        }
    } else {
        // The lookup that does not allocate: deleting an unknown name need not put it in the
        // table.
        const int slot = Code_Variable_Find_Slot_From_Name(obj, name);
        RValue* value = NamesVariable(slot) ? obj->InternalReadQFVar(slot) : nullptr;
        if (value != nullptr && value->Kind() != VALUE_UNSET) {
            if ((value->flags & PROPERTY_CONFIGURABLE) != 0) {
                FREE_RValue(value);
                // The variable stays in the map, and its kind unset makes later lookups read it as
                // absent.
                SetUnset(value);
            } else {
                // The answer is given before the report, which may raise.
                answer(false);
                if (strict) QFError("Trying to delete a non-configurable variable in a strict mode script.");
                return;
            }
        }
    }
    answer(deleted);
}

// Answers 1 when the property is defined or already as asked, 0 when refused, and 2 when refused
// with throwOnFail. A refusal raises nothing here; acting on 2 is the caller's part.
int JS_DefineOwnProperty_Internal(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail)
{
    const int reject = throwOnFail ? 2 : 0;
    if (descriptor == nullptr) return reject;
    // StoreProperty requires obj on the context stack; the owner covers both stores below.
    ContextOwner owner(obj);

    RValue current;
    JS_GetOwnProperty(obj, &current, name);
    // A property holding undefined takes this path as well: its old attributes are not consulted,
    // but the object must be extensible.
    if (IsUnsetOrUndefined(current)) {
        if (!obj->IsExtensible()) return reject;
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
        if (!NamesVariable(slot)) return reject;
        StoreProperty(obj, slot, descriptor, descriptor->flags);
        return 1;
    }
    // An unset descriptor carries no value, and its flags are ignored too.
    if (descriptor->Kind() == VALUE_UNSET) return 1;
    if (current.kind == descriptor->kind && current.flags == descriptor->flags && SameForDefine(current, *descriptor))
        return 1;

    const bool configurable = (current.flags & PROPERTY_CONFIGURABLE) != 0;
    // Once configurable is off, neither it nor enumerable can be turned on again: a descriptor
    // with enumerable is refused for a property that is only writable.
    if (!configurable) {
        if ((descriptor->flags & PROPERTY_CONFIGURABLE) != 0) return reject;
        if ((current.flags & PROPERTY_ENUMERABLE) == 0 && (descriptor->flags & PROPERTY_ENUMERABLE) != 0) return reject;
    }
    uint32_t flags = descriptor->flags;
    const bool currentAccessor = JS_IsAccessorDescriptor(&current);
    const bool newAccessor = JS_IsAccessorDescriptor(descriptor);
    if (currentAccessor != newAccessor) {
        if (!configurable) return reject;
        // Enumerable and configurable survive the change only if both sides have them: enumerable
        // and writable defined over enumerable and configurable gives enumerable and writable.
        flags = (flags & ~kEnumerableConfigurable) | (flags & current.flags & kEnumerableConfigurable);
    } else if (currentAccessor) {
        // Reported, and when the report returns the new accessor is stored.
        QFError("these are both accessors i guess??");
    } else if (!configurable && (current.flags & PROPERTY_WRITABLE) == 0) {
        // A property neither configurable nor writable accepts only the value it already has, and
        // cannot become writable.
        if ((descriptor->flags & PROPERTY_WRITABLE) != 0 || !JS_SameValue(descriptor, &current)) return reject;
    }

    // A property that another hook answered for may have no variable yet.
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    if (!NamesVariable(slot)) return reject;
    StoreProperty(obj, slot, descriptor, flags);
    return 1;
}

// ---------------------------------------------------------------- property operations

void JS_GetOwnProperty(QFObjectBase* obj, RValue* out, const char* name)
{
    JSGetOwnPropertyHook hook = NearestGetOwnHook(obj);
    // Set before the hook runs, so the answer is unset when there is no hook or the hook writes
    // nothing.
    SetUnset(out);
    if (hook != nullptr) hook(obj, out, name);
}

bool JS_HasProperty(QFObjectBase* obj, const char* name)
{
    RValue found;
    FindAlongChain(obj, &found, name);
    return found.Kind() != VALUE_UNSET;
}

// An accessor property comes back as its holder, with no getter called; F_JS_Object_Get is the one
// that calls it.
void JS_GetProperty(QFObjectBase* obj, RValue* out, const char* name) { FindAlongChain(obj, out, name); }

void F_JS_Object_Get(QFObjectBase* obj, RValue* out, const char* name)
{
    FindAlongChain(obj, out, name);
    if (AccessorHolderOf(out) == nullptr) return;
    // The holder is copied aside because out, which it was found in, is about to be reset for the
    // getter's result.
    RValue holder = *out;
    SetUndefined(out);
    const RValue* getter = holder.pObj->InternalReadQFVar(kGetterSlot);
    if (getter == nullptr || IsUnsetOrUndefined(*getter)) return;
    // The getter runs with obj as self, even when the accessor was found on a prototype.
    Call_Accessor_Get(obj, out, &holder);
}

bool JS_CanPut(QFObjectBase* obj, const char* name)
{
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    if (!IsUnsetOrUndefined(own)) {
        // For an own accessor the writable flag is not consulted: having a setter decides.
        if (QFObjectBase* holder = AccessorHolderOf(&own)) {
            const RValue* setter = holder->InternalReadQFVar(kSetterSlot);
            return setter != nullptr && !IsUnsetOrUndefined(*setter);
        }
        return (own.flags & PROPERTY_WRITABLE) != 0;
    }
    if (obj->m_pPrototype == nullptr) return obj->IsExtensible();
    RValue found;
    FindAlongChain(obj, &found, name);
    if (found.Kind() == VALUE_UNSET || found.Kind() == VALUE_UNDEFINED || AccessorHolderOf(&found) != nullptr)
        return obj->IsExtensible();
    // A data property on a prototype that is not writable blocks the put, though obj has no such
    // property itself.
    return (found.flags & PROPERTY_WRITABLE) != 0;
}

// Returns the define step's or JS_Array_Put's answer. 0 does not prove a refusal: it is also
// returned after a setter or JS_Argument_Put has run.
int JS_Object_Put(QFObjectBase* obj, RValue* value, const char* name, bool throwOnFail)
{
    if (!JS_CanPut(obj, name)) {
        if (throwOnFail) QFError("NoMessage");
        return 0;
    }
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    if (own.Kind() != VALUE_UNSET && AccessorHolderOf(&own) == nullptr) {
        // The value with the attributes the property has.
        RValue descriptor = *value;
        descriptor.flags = own.flags;
        if (HasClass(obj, "Array")) {
            if (JS_IsIndexName(name, nullptr)) return JS_Array_Put(obj, &descriptor, name);
            return JS_DefineOwnProperty(obj, name, &descriptor, false);
        }
        if (HasClass(obj, "Arguments")) {
            JS_Argument_Put(obj, &descriptor, name);
            return 0;
        }
        return JS_DefineOwnProperty(obj, name, &descriptor, throwOnFail);
    }
    RValue found;
    FindAlongChain(obj, &found, name);
    // The search began at obj, so this covers its own accessors as well as inherited ones; either
    // way the setter gets obj as self.
    if (AccessorHolderOf(&found) != nullptr) {
        Call_Accessor_Set(obj, value, &found);
        return 0;
    }
    // A writable property of a prototype is not changed: obj gets its own one, which hides it from
    // now on.
    RValue descriptor = *value;
    descriptor.flags = PROPERTY_DEFAULT;
    return JS_DefineOwnProperty(obj, name, &descriptor, throwOnFail);
}

int JS_DefineOwnProperty(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail)
{
    return NearestDefineHook(obj)(obj, name, descriptor, throwOnFail);
}

int JS_DefineOwnPropertyRV(QFObjectBase* obj, RValue* name, RValue* descriptor, bool throwOnFail)
{
    if (name->Kind() == VALUE_STRING) return JS_DefineOwnProperty(obj, RValueText(*name), descriptor, throwOnFail);
    RValue text;
    SetUnset(&text);
    F_JS_ToString(&text, name);
    // The name points into text, so text is freed only after the define. A conversion that gives
    // no string defines the empty name.
    const int result = JS_DefineOwnProperty(obj, text.Kind() == VALUE_STRING ? RValueText(text) : "", descriptor, throwOnFail);
    FREE_RValue(&text);
    return result;
}

// ---------------------------------------------------------------- descriptors

int F_JS_ToPropertyDescriptor(RValue* out, RValue* object)
{
    // Answers 0 normally and 1 for an invalid description: get or set beside value or writable, or
    // one neither undefined nor callable. out must not be object itself, as it is overwritten
    // before object is read.
    SetUndefined(out);
    // Only an object is converted: anything else leaves the out value undefined, done.
    if (object->Kind() != VALUE_OBJECT || object->pObj == nullptr) return 0;
    QFObjectBase* obj = object->pObj;
    RValue field;
    auto read = [&](const char* name) {
        // Inherited fields count too. field receives a view, replaced by the next successful read.
        if (!JS_HasProperty(obj, name)) return false;
        JS_GetProperty(obj, &field, name);
        return true;
    };

    bool data = false;
    uint32_t flags = 0;
    if (read("value")) {
        // A real copy, since field is reused for the next name.
        COPY_RValue(out, &field);
        data = true;
    }
    if (read("enumerable") && JS_ToBoolean(&field)) flags |= PROPERTY_ENUMERABLE;
    if (read("configurable") && JS_ToBoolean(&field)) flags |= PROPERTY_CONFIGURABLE;
    if (read("writable")) {
        // The mere presence of writable, even false, makes this a data description, which rules
        // out get and set.
        data = true;
        if (JS_ToBoolean(&field)) flags |= PROPERTY_WRITABLE;
    }
    RValue getter, setter;
    SetUndefined(&getter);
    SetUndefined(&setter);
    bool invalid = false;
    auto readFunction = [&](const char* name, RValue* into) {
        if (!read(name)) return;
        if (data || (field.Kind() != VALUE_UNDEFINED && !JS_IsCallable(&field))) invalid = true;
        *into = field;
    };
    readFunction("get", &getter);
    readFunction("set", &setter);
    if (invalid) {
        FREE_RValue(out);
        return 1;
    }
    // With enumerable and writable both true and nothing else, the result is undefined carrying
    // those two flags.
    out->flags = flags;
    const bool hasGetter = JS_IsCallable(&getter), hasSetter = JS_IsCallable(&setter);
    if (hasGetter || hasSetter) {
        // A getter or setter that got this far means there was no value, so out still holds
        // undefined and needs no release.
        QFObjectBase* holder = NewAccessorHolder();
        SetAccessorSlot(holder, kGetterSlot, hasGetter ? getter.pObj : nullptr);
        SetAccessorSlot(holder, kSetterSlot, hasSetter ? setter.pObj : nullptr);
        *out = ObjectValueOf(holder, flags);
    }
    return 0;
}

void F_JS_FromPropertyDescriptor(RValue* out, RValue* descriptor)
{
    const RValue desc = *descriptor;   // out may be the descriptor itself
    SetUndefined(out);
    if (IsUnsetOrUndefined(desc)) return;
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    QFObjectBase* obj = out->pObj;
    auto define = [obj](const char* name, RValue value) {
        // value is a parameter copy, so this leaves the flags of desc intact for the attribute
        // fields defined below.
        value.flags = PROPERTY_DEFAULT;
        JS_DefineOwnProperty(obj, name, &value, false);
    };
    auto boolean = [](bool b) {
        RValue value;
        SetReal(&value, b ? 1.0 : 0.0);
        // A bool keeps its payload as a real 1.0 or 0.0, so only the kind has to change.
        value.kind = VALUE_BOOL;
        return value;
    };
    if (QFObjectBase* holder = AccessorHolderOf(&desc)) {
        // An absent getter or setter reads as undefined.
        auto function = [holder](int slot) {
            RValue value;
            SetUndefined(&value);
            if (CScriptRef* fn = AccessorFunction(holder->InternalReadQFVar(slot))) value = ObjectValueOf(fn, 0);
            return value;
        };
        define("get", function(kGetterSlot));
        define("set", function(kSetterSlot));
    } else {
        define("value", desc);
        define("writable", boolean((desc.flags & PROPERTY_WRITABLE) != 0));
    }
    define("enumerable", boolean((desc.flags & PROPERTY_ENUMERABLE) != 0));
    define("configurable", boolean((desc.flags & PROPERTY_CONFIGURABLE) != 0));
}

bool JS_IsAccessorDescriptor(const RValue* descriptor) { return AccessorHolderOf(descriptor) != nullptr; }

bool JS_IsGenericDescriptor(const RValue* descriptor) { return descriptor->Kind() == VALUE_UNSET; }

// Whatever is neither an accessor holder nor unset counts as data, undefined included.
bool JS_IsDataDescriptor(const RValue* descriptor)
{
    return !JS_IsAccessorDescriptor(descriptor) && !JS_IsGenericDescriptor(descriptor);
}

// ---------------------------------------------------------------- accessors

void Call_Accessor_Get(QFObjectBase* self, RValue* out, RValue* holder)
{
    QFObjectBase* accessor = AccessorHolderOf(holder);
    if (accessor == nullptr) return;
    // From here a missing getter reads as undefined, whereas a value that is no accessor holder
    // leaves out untouched.
    SetUndefined(out);
    if (CScriptRef* getter = AccessorFunction(accessor->InternalReadQFVar(kGetterSlot)))
        ScriptCallAccessor(self, getter, out, 0, nullptr);
}

void Call_Accessor_Set(QFObjectBase* self, RValue* value, RValue* holder)
{
    QFObjectBase* accessor = AccessorHolderOf(holder);
    if (accessor == nullptr) return;
    CScriptRef* setter = AccessorFunction(accessor->InternalReadQFVar(kSetterSlot));
    // Without a setter the write is dropped with no report.
    if (setter == nullptr) return;
    // Takes the setter's return value, which nobody wants but which must be released, also when
    // the script raises.
    RValue scratch;
    SetUndefined(&scratch);
    try {
        ScriptCallAccessor(self, setter, &scratch, 1, value);
    } catch (...) {
        FREE_RValue(&scratch);
        throw;
    }
    FREE_RValue(&scratch);
}

// A null built-in leaves its slot unset; with no setter, JS_CanPut refuses writes to the property.
QFObjectBase* JS_SetupProperty(JSBuiltin getter, JSBuiltin setter)
{
    QFObjectBase* holder = NewAccessorHolder();
    if (getter != nullptr) SetAccessorSlot(holder, kGetterSlot, JS_SetupFunction(getter, 0, false));
    if (setter != nullptr) SetAccessorSlot(holder, kSetterSlot, JS_SetupFunction(setter, 0, false));
    return holder;
}

// ---------------------------------------------------------------- built-in form

void F_JSNewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto function = [&](int i) {
        // A missing argument, or one that is no object, gives null, which leaves the slot unset.
        return i < argc && args[i].Kind() == VALUE_OBJECT ? args[i].pObj : nullptr;
    };
    QFObjectBase* holder = NewAccessorHolder();
    // The setter is the first argument and the getter the second, the reverse of the slot order.
    SetAccessorSlot(holder, kGetterSlot, function(1));
    SetAccessorSlot(holder, kSetterSlot, function(0));
    FREE_RValue(&result);
    result = ObjectValueOf(holder, 0);
}

void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
    QFObjectBase* obj = result.pObj;
    // The copies below store references in obj, so it is on the context stack while they run.
    ContextOwner owner(obj);
    // A lone trailing name has no value and is not added.
    for (int i = 0; i + 1 < argc; i += 2) {
        // The whole pair is skipped, so the names and values after it stay aligned.
        if (args[i].Kind() != VALUE_STRING) continue;
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, RValueText(args[i]));
        if (!NamesVariable(slot)) continue;
        // Written straight into the variable, past the hooks and the can-put test, as the struct
        // is new. A repeated name overwrites: "a", 1, "a", 2 leaves 2.
        RValue* variable = obj->InternalGetQFVar(slot);
        COPY_RValue(variable, &args[i + 1]);
        if (variable->Kind() == VALUE_ACCESSOR) DeterminePotentialRoot(obj, variable->pObj);
        variable->flags = PROPERTY_DEFAULT;
    }
}
