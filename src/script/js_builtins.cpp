// The internal built-ins that compiled code calls for language constructs (struct
// and array literals, new, typeof, instanceof, delete, try blocks, statics, self,
// other and global), the script test helpers, and their registration.
#include <string>

#include "core/console.h"
#include "core/js_arrays.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/variable_main.h"

namespace {

// Ties the names in compiled code to C++ routines: InitJavaScriptFunctions walks the table from
// first row to last and passes each one to Function_Add. The try, throw and finish rows lead to
// js_errors.cpp, whose routines work together through the thrown value and the try records of the
// current run. The routines defined below keep no state of their own: they answer through result,
// except the print and error ones, which leave it untouched.
struct InternalBuiltin {
    const char* name;
    TRoutine routine;
    int argnumb;
};

// The names are the script compiler's: registration order is part of the table.
constexpr InternalBuiltin kInternalBuiltins[] = {
    {"@@NewTWSObject@@", F_JSNewTWSObject, 0},
    {"@@NewTWSArray@@", F_NewTWSArray, 0},
    {"@@This@@", F_JSThis, 0},
    {"@@Global@@", F_JSGlobal, 0},
    {"@@try_hook@@", F_JSTryHook, 2},
    {"@@try_unhook@@", F_JSTryUnHook, 0},
    {"@@throw@@", F_JSThrow, 1},
    {"@@finish_catch@@", F_JSFinishCatch, 0},
    {"@@finish_finally@@", F_JSFinishFinally, 0},
    {"$PRINT", F_JSPrint, 1},
    {"$FAIL", F_JSError, 1},
    {"$ERROR", F_JSError, 1},
    {"ERROR", F_JSError, 1},
    {"testFailed", F_JSError, 1},
    {"@@typeof@@", F_JSTypeof, 1},
    {"@@new@@", F_JSNew, 1},
    {"@@delete@@", F_JSDelete, 1},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", F_JSInstanceOf, 2},
    {"@@Null@@", F_JSNull, 0},
    {"@@NullObject@@", F_JSNullObject, 0},
    {"@@Other@@", F_JSOther, 0},
    {"@@GetInstance@@", F_JSGetInstance, 1},
    {"@@GlobalScope@@", F_JSGlobalScope, 0},
    {"@@NewObject@@", F_JSNewObject, 0},
    {"@@NewProperty@@", F_JSNewProperty, 0},
    {"@@CopyStatic@@", F_CopyStatic, 1},
    {"@@SetStatic@@", F_SetStatic, 1},
};

// The argument's text as the value printer makes it; the empty text without one.
std::string ArgumentText(int argc, RValue* args)
{
    if (argc <= 0) return std::string();
    const ValueText text(args[0]);
    // The copy outlives the local text, which is gone once the function returns.
    return std::string(text.c_str(), size_t(text.length()));
}

// Returns string literals, so nothing has to be released. The numeric kinds share one answer while
// a bool has its own: an int64 5 gives "number", true gives "boolean".
const char* TypeName(int argc, const RValue* args)
{
    if (argc <= 0) return "undefined";
    const RValue& value = args[0];
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return "number";
    case VALUE_STRING:
        return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return "undefined";
    case VALUE_OBJECT:
        // The pointer is tested before m_kind is read, so an object value holding no object gives
        // "object". Only a method value gives "function".
        return value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_SCRIPTREF ? "function" : "object";
    case VALUE_NULL:
        return "object";
    case VALUE_BOOL:
        return "boolean";
    // A kind without a case above ends here, so a new kind needs its own case to get another name.
    default:
        return "[[unknown]]";
    }
}

}  // namespace

void InitJavaScriptFunctions()
{
    // A new built-in needs only a row in the table, but a row put in the middle shifts the
    // registration of those after it.
    for (const InternalBuiltin& builtin : kInternalBuiltins)
        Function_Add(builtin.name, builtin.routine, builtin.argnumb, true);
}

void F_JSThis(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // reinterpret_cast does not adjust the address, so this relies on the QFObjectBase part lying
    // at the start of CInstance.
    SetObjectResult(result, reinterpret_cast<QFObjectBase*>(self));
}

void F_JSGlobal(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObjectResult(result, g_pGlobal); }

void F_JSOther(RValue& result, CInstance*, CInstance* other, int, RValue*)
{
    SetObjectResult(result, reinterpret_cast<QFObjectBase*>(other));
}

void F_JSGlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObjectResult(result, g_pScopeHead); }

void F_JSNull(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The old content is released before the kind is overwritten, since afterwards nothing would
    // tell what the value held.
    FREE_RValue(&result);
    result.kind = VALUE_NULL;
}

// Unlike F_JSNull this passes a null object pointer on instead of setting VALUE_NULL; TypeName
// answers "object" for both.
void F_JSNullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObjectResult(result, nullptr); }

void F_JSPrint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The text goes in as an argument of "%s", not as the format, so a script's "50%d" prints as
    // it stands.
    dbg_csol->Output("%s", ArgumentText(argc, args).c_str());
}

void F_JSError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QFError("%s", ArgumentText(argc, args).c_str());
}

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    QFCreateString(&result, TypeName(argc, args));
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Releases the caller's slot itself, not a copy of it.
    if (argc > 0) FREE_RValue(&args[0]);
    FREE_RValue(&result);
}

void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without an argument args is not read, and the call ends like a failed lookup, with
    // VALUE_NULL.
    CInstance* found = argc > 0 ? QFTWS_GetObject(self, other, INT32_RValue(&args[0])) : nullptr;
    if (found == nullptr) {
        FREE_RValue(&result);
        result.kind = VALUE_NULL;
        return;
    }
    SetObjectResult(result, reinterpret_cast<QFObjectBase*>(found));
}
