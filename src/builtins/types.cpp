// Type tests and conversions, handle parsing, type identity and weak references.
//
// Relies on the value conversions and reference names of core/rvalue_convert.h,
// the error flags of script/code_error.h, the object model (prototypes, class names,
// weak-reference lists), the script table and the asset lookup.
#include "builtins/types.h"
#include "builtins/validate_handle.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/resources.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "runner/object_main.h"
#include "script/builtin_args.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/script_main.h"

namespace {

// The first argument, or an unset value for a call without one.
const RValue& First(int argc, RValue* args)
{
    // Being static, the placeholder outlives the call, so the reference handed out stays valid.
    // Its unset kind makes the kind tests below answer false for a call without arguments.
    static const RValue missing = {{.v64 = 0}, 0, VALUE_UNSET};
    return argc >= 1 ? args[0] : missing;
}

// Compares the stored kind field itself, where other tests go through Kind(); a field holding
// anything besides the plain code does not match.
bool WholeKindIs(int argc, RValue* args, uint32_t kind) { return First(argc, args).kind == kind; }

// The class name of an object for instanceof and is_instanceof.
const char* ObjectClassName(const QFObjectBase* obj)
{
    switch (obj->m_kind) {
    case OBJECT_KIND_INSTANCE:
        return "instance";
    case OBJECT_KIND_ACCESSOR:
        return "accessor";
    case OBJECT_KIND_SCRIPTREF:
        return "function";
    case OBJECT_KIND_WEAKREF:
        return "weakref";
    default:
        // Structs come here too, but both callers deal with OBJECT_KIND_STRUCT first. Null tells
        // them to leave the result as it stands.
        return nullptr;
    }
}

// A script's name without the compiled-code prefix.
std::string ScriptName(const char* name)
{
    // A std::string must not be built from a null pointer, so a script without a name becomes an
    // empty string here.
    if (name == nullptr) return "";
    // The prefix is 11 characters long, so "tws_Script_Foo" gives "Foo"; the count and the offset
    // must change together with the literal.
    if (std::strncmp(name, "tws_Script_", 11) == 0) return name + 11;
    return name;
}

}  // namespace

// ---------------------------------------------------------------- kind tests

void F_IsReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_REAL)); }
void F_IsBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_BOOL)); }
void F_IsString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_STRING)); }
void F_IsArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_ARRAY)); }
void F_IsUndefined(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_UNDEFINED)); }
void F_IsInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_INT32)); }
void F_IsInt64(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_INT64)); }
void F_IsPtr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, WholeKindIs(argc, args, VALUE_PTR)); }

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Booleans and references count as numeric. Strings do not, even when their text would parse
    // as a number.
    const uint32_t k = First(argc, args).Kind();
    SetBoolResult(result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = First(argc, args);
    // Any object that is not an instance passes, so methods and weak references are structs to
    // this test as well.
    SetBoolResult(result, v.kind == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = First(argc, args);
    SetBoolResult(result, v.kind == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF);
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, RValue_IsCallable(&First(argc, args)));
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, First(argc, args).Kind() == VALUE_REF);
}

double QFGetRealNoErr(RValue* args, int n)
{
    // The guard has to live until QFGetReal has run; it ends with the function, after the return
    // value has been worked out.
    QuietErrors quiet;
    return QFGetReal(args, n);
}

bool IsNan(const RValue& value)
{
    switch (value.kind) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_ARRAY:
        return true;
    // A string counts as a number when it parses as one: "12" gives false and "abc" gives true.
    // Only the success of the parse matters here, the parsed value is dropped.
    case VALUE_STRING: {
        if (value.pRefString == nullptr || value.pRefString->get() == nullptr) return true;
        double d = 0.0;
        return !tryParseDouble(value.pRefString->get(), &d);
    }
    default: {
        // QFGetReal takes a mutable argument array, so the const value is copied and read as
        // element 0 of a one-element array.
        RValue copy = value;
        return std::isnan(QFGetRealNoErr(&copy, 0));
    }
    }
}

void F_IsNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SetBoolResult(result, IsNan(First(argc, args))); }

void F_IsInf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue copy = First(argc, args);
    // Strings get no parse test of their own as in IsNan; a value with no numeric reading converts
    // to 0 and so answers false.
    SetBoolResult(result, std::isinf(QFGetRealNoErr(&copy, 0)));
}

// ---------------------------------------------------------------- conversions

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = First(argc, args);
    // A real is taken as it is; every other kind goes through the general conversion.
    const double d = v.Kind() == VALUE_REAL ? v.val : REAL_RValue_Ex(&v);
    SetResultReal(result, d);
}

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, BOOL_RValue(&First(argc, args)));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The conversion comes before the free, so an argument sharing storage with the result would
    // still be read intact.
    const int64_t i = INT64_RValue(&First(argc, args));
    FREE_RValue(&result);
    result.v64 = i;
    result.flags = 0;
    result.kind = VALUE_INT64;
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultPointer(result, PTR_RValue(&First(argc, args)));
}


void F_Handle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const std::string text = QFGetString(a.get(), 0);
    // Text that does not start with "ref ", has no second space or names an unknown kind returns
    // early and leaves the result as the caller set it.
    if (text.compare(0, 4, "ref ") != 0) return;
    // The search starts behind the "ref " prefix. In "ref kind 12" it finds the space at 8, so the
    // kind is the 4 characters from 4 and the index text is "12".
    const size_t space = text.find(' ', 4);
    if (space == std::string::npos) return;
    const int32_t code = Name2Ref(text.substr(4, space - 4).c_str());
    if (code == -1) return;
    std::string indexText = text.substr(space + 1);
    // Anything after a further space is dropped; without one, find gives npos and the whole text
    // is kept.
    indexText = indexText.substr(0, indexText.find(' '));
    int64_t index = std::strtoll(indexText.c_str(), nullptr, 10);
    const char lead = indexText.empty() ? '\0' : indexText[0];
    // strtoll gives 0 both for "0" and for text that is no number, so the first character tells
    // them apart. Only a text without a leading digit or sign, under an asset kind, is looked up
    // as an asset name.
    if (index == 0 && !std::isdigit(static_cast<unsigned char>(lead)) && lead != '+' && lead != '-' &&
        code >= 0x1000000 && code <= 0x1FFFFFF) {
        int assetType = -1;
        index = ResourceGetTypeIndex(indexText.c_str(), &assetType);
        if (index < 0) index = -1;
    }
    const int32_t i32 = int32_t(index);
    // A handle to something that does not exist keeps its kind but gets the "none" index: -4 for
    // an instance, -1 for everything else.
    const int32_t kept = ValidateHandle(code, i32) ? i32 : (code == REF_INSTANCE ? -4 : -1);
    FREE_RValue(&result);
    result = MakeRef(code, kept);
}

// ---------------------------------------------------------------- type identity

void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue& v = First(argc, args);
    // A call without arguments ends here as well, since First hands out an unset value for it.
    if (v.Kind() == VALUE_UNSET) {
        QFError("typeof : argument is unset");
        return;
    }
    FREE_RValue(&result);
    QFConstString(&result, KindName(v));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("too many arguments to instanceof");
        return;
    }
    const RValue& v = args[0];
    if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr) return;
    const QFObjectBase* obj = v.pObj;
    if (obj->m_kind == OBJECT_KIND_STRUCT) {
        // A struct made by a constructor is named by its prototype; its own class name is used
        // only when it has no prototype.
        const QFObjectBase* named = obj->m_pPrototype != nullptr ? obj->m_pPrototype : obj;
        std::string name;
        // The global struct is told by identity, and only when no class name was found.
        if (named->m_class == nullptr) name = obj == g_pGlobal ? "global" : "<unknown>";
        else if (std::strncmp(named->m_class, "___struct___", 12) == 0) name = "struct";
        else name = ScriptName(named->m_class);
        FREE_RValue(&result);
        // The name is a local string, so it goes through QFCreateString; the literals below can
        // use QFConstString.
        QFCreateString(&result, name.c_str());
        return;
    }
    if (const char* name = ObjectClassName(obj)) {
        FREE_RValue(&result);
        QFConstString(&result, name);
    }
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // False is stored first, so each early return below answers false without setting it again.
    SetBoolResult(result, false);
    PaddedArgs<2> a(argc, args);
    const RValue& ctor = a.get()[1];
    std::string wanted;
    if (ctor.Kind() == VALUE_OBJECT) {
        if (ctor.pObj == nullptr || ctor.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        const CScriptRef* ref = static_cast<const CScriptRef*>(ctor.pObj);
        const CScript* script = ref->m_callScript;
        // A method may hold only its compiled function; the script, and with it the name, is then
        // found from that function.
        if (script == nullptr && ref->m_callCompiled != nullptr) script = Script_FindCallQFC(ref->m_callCompiled);
        if (script == nullptr) return;
        wanted = ScriptName(script->s_name);
    } else {
        const int32_t k = QFGetInt32(a.get(), 1);
        // Numbers with bit 0x1000000 set are turned away. Small negative numbers have that bit set
        // too: -2 is 0xFFFFFFFE.
        if (k == -1 || (k & 0x1000000) != 0) return;
        // Numbers below the_numb are built-in functions, whose names are compared as they stand,
        // without stripping a prefix.
        if (k >= 0 && k < the_numb) {
            wanted = the_functions[k].f_name;
        } else {
            // Scripts come in two ranges: below 100000 the number is a compile index, from there
            // on a script number plus 100000, so 100007 reads script 7.
            const CScript* script = k < 100000 ? Script_FindCompileIndex(k) : Script_Data(k - 100000);
            if (script == nullptr) return;
            wanted = ScriptName(script->s_name);
        }
    }
    const RValue& v = a.get()[0];
    if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr) return;
    const QFObjectBase* obj = v.pObj;
    if (obj->m_kind == OBJECT_KIND_STRUCT) {
        int depth = 0;
        // The walk starts at the prototype, so the struct's own class name is not tried. A match
        // at any level counts, which makes a struct an instance of its parent constructors too;
        // the depth limit ends the walk if the chain loops.
        for (const QFObjectBase* p = obj->m_pPrototype; p != nullptr && depth < 10000; p = p->m_pPrototype, ++depth) {
            if (p->m_class != nullptr && ScriptName(p->m_class) == wanted) {
                SetBoolResult(result, true);
                return;
            }
        }
        return;
    }
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        // An instance matches the exact name of its own object; parent objects are not searched.
        const CObjectTW* type = static_cast<const CInstance*>(obj)->m_pObject;
        const char* objectName = type != nullptr ? type->m_pName : nullptr;
        SetBoolResult(result, objectName != nullptr && wanted == objectName);
        return;
    }
    // The remaining kinds match by their fixed class name, such as "weakref"; a kind without one
    // keeps the false stored at the start.
    if (const char* name = ObjectClassName(obj)) SetBoolResult(result, wanted == name);
}

// ---------------------------------------------------------------- weak references

void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("incorrect number of arguments to weak_ref_create");
        return;
    }
    QFObjectBase* target = nullptr;
    if (args[0].Kind() == VALUE_OBJECT && args[0].pObj != nullptr) {
        target = args[0].pObj;
    } else {
        // Anything but a non-null object is read as a number, and the first instance the iterator
        // gives for it becomes the target.
        WithObjIterator it(QFGetInt32(args, 0), self, other);
        target = *it;
    }
    if (target == nullptr) {
        QFError("invalid argument passed to weak_ref_create");
        return;
    }
    CWeakRef* ref = new CWeakRef();
    // The link is made both ways: the reference holds its target and the target lists the
    // reference. The alive tests look at nothing but m_pTarget.
    ref->SetReference(target);
    target->AddWeakReference(ref);
    SetObjectResult(result, ref);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    const RValue& v = args[0];
    // For an argument that is no weak reference the result is left untouched, which is not the
    // same as answering false.
    if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_kind != OBJECT_KIND_WEAKREF) return;
    SetBoolResult(result, static_cast<const CWeakRef*>(v.pObj)->m_pTarget != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        QFError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY) {
        QFError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pArray;
    if (array == nullptr || array->m_Array == nullptr) {
        QFError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int n = array->length;
    const int index = argc > 1 ? QFGetInt32(args, 1) : 0;
    const int length = argc > 2 ? QFGetInt32(args, 2) : n;
    const int start = index > 0 ? index : 0;
    // Also returns for an empty array, where start and n are both 0.
    if (start >= n) return;
    // A negative index uses up part of the length, as if the range began before the array: with n
    // 5, index -2 and length 4, elements 0 and 1 are tested. The sum is taken in 64 bits so that
    // two large negative numbers cannot overflow.
    int64_t count = int64_t(length) + (index < 0 ? index : 0);
    // Cuts the range at the end of the array: with n 5, index 3 and length 10, count becomes 2.
    if (count > n - start) count = n - start;
    if (count < 1) return;
    SetBoolResult(result, false);
    for (int64_t i = start; i < start + count; ++i) {
        const RValue& e = array->m_Array[i];
        if (e.Kind() != VALUE_OBJECT || e.pObj == nullptr || e.pObj->m_kind != OBJECT_KIND_WEAKREF) {
            // One element that is no weak reference makes the whole answer undefined. A live
            // reference found later changes only the value, not the kind, so it cannot turn the
            // answer back.
            result.kind = VALUE_UNDEFINED;
            continue;
        }
        if (static_cast<const CWeakRef*>(e.pObj)->m_pTarget != nullptr) result.val = 1.0;
    }
    // Clears the payload a live reference may have left, so that the undefined result carries 0.
    if (result.kind == VALUE_UNDEFINED) result.v64 = 0;
}
