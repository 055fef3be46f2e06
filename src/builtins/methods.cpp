// The method built-ins beside method itself: the function id and bound target of a
// method, calling with arguments taken from an array, and the compiled-code entry.
//
// Relies on the script and built-in tables and QFTWS_CallMethod.
#include <algorithm>
#include <vector>

#include "builtins/methods.h"
#include "core/instance.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/script_main.h"

int MethodGetIndex(const RValue& value)
{
    // The kind test on the object is what permits the cast to CScriptRef below. Any other value,
    // including an object of another kind, gives -1.
    if (value.Kind() != VALUE_OBJECT || value.pObj == nullptr || value.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return -1;
    const CScriptRef* ref = static_cast<const CScriptRef*>(value.pObj);
    // A script or compiled function is looked up among the scripts only: if nothing matches, the
    // built-in table is not tried.
    if (ref->m_callScript != nullptr || ref->m_callCompiled != nullptr) {
        // Searched from the end, so if several entries match, the highest index wins. A match at
        // index 7 gives 100007.
        for (int i = Script_Number() - 1; i >= 0; --i) {
            const CScript* s = Script_Data(i);
            if (s == nullptr) continue;
            if (ref->m_callScript != nullptr ? s == ref->m_callScript
                                             : (s->s_pFunc != nullptr && Script_FindCallQFC(ref->m_callCompiled) == s))
                return 100000 + i;
        }
        return -1;
    }
    // The null test keeps a reference without a native routine from matching a table entry whose
    // routine is null too.
    for (int i = the_numb - 1; i >= 0; --i)
        if (ref->m_callCpp != nullptr && the_functions[i].f_routine == ref->m_callCpp) return i;
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // A value that can't be called leaves the result untouched, while a callable one with no known
    // id yields a script reference holding -1.
    if (!JS_IsCallable(&a.get()[0])) return;
    FREE_RValue(&result);
    result = MakeRef(REF_SCRIPT, MethodGetIndex(a.get()[0]));
}

void F_MethodGetObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (!JS_IsCallable(&a.get()[0])) return;
    const CScriptRef* ref = static_cast<const CScriptRef*>(a.get()[0].pObj);
    const RValue& bound = ref->m_boundThis;
    // A method bound to no object leaves the result as it was.
    if (bound.Kind() != VALUE_OBJECT || bound.pObj == nullptr) return;
    // An instance is handed back as a reference by id; any other bound object is returned itself.
    if (bound.pObj->m_kind == OBJECT_KIND_INSTANCE) {
        FREE_RValue(&result);
        result = MakeRef(REF_INSTANCE, InstanceId(bound.pObj));
        return;
    }
    COPY_RValue(&result, &bound);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) {
        QFError("method_call : wrong number of arguments");
        return;
    }
    const QFRValue& function = static_cast<const QFRValue&>(args[0]);
    std::vector<QFRValue*> chosen;
    if (argc >= 2) {
        if (args[1].kind != VALUE_ARRAY) {
            QFError("method_call : argument 1 must be an array");
        } else if (args[1].pArray != nullptr) {
            RefDynamicArrayOfRValue* array = args[1].pArray;
            const int len = array->length;
            int offset = argc > 2 ? QFGetInt32(args, 2) : 0;
            const int length = argc > 3 ? QFGetInt32(args, 3) : len;
            // A negative offset counts from the end: with 5 elements, -2 becomes 3 and -9 stops at
            // 0. The next line caps the offset at the length.
            if (offset < 0) offset = std::max(offset + len, 0);
            offset = std::min(offset, len);
            if (len > 0 && length >= 0) {
                // Clipped to what is left: 5 elements, offset 3 and length 10 pass two arguments,
                // and an offset equal to the length passes none.
                const int n = std::min<int64_t>(length, len - offset);
                for (int k = 0; k < n; ++k) chosen.push_back(static_cast<QFRValue*>(&array->m_Array[offset + k]));
            } else if (len > 0) {
                // A negative length walks backwards: offset 3 and length -2 pass elements 3 and 2.
                // The start must be a real element, so an offset of 5 in an array of 5 begins at
                // 4. Negating in 64 bits keeps the smallest 32-bit length from overflowing.
                const int from = std::min(offset, len - 1);
                const int n = int(std::min<int64_t>(-int64_t(length), from + 1));
                for (int k = 0; k < n; ++k) chosen.push_back(static_cast<QFRValue*>(&array->m_Array[from - k]));
            }
        }
    }
    // The callee may change the array: it gets copies of the chosen elements.
    std::vector<QFRValue> copies;
    copies.reserve(chosen.size());
    for (QFRValue* v : chosen) copies.emplace_back(*v);
    // Pointers are taken only once the copies are complete, since growing that vector could move
    // its elements. Both vectors must live until the call returns.
    std::vector<QFRValue*> pointers;
    for (QFRValue& v : copies) pointers.push_back(&v);
    QFTWS_CallMethod(self, other, static_cast<QFRValue&>(result), int(pointers.size()), function, pointers.data());
}

const QFRValue& QFTWS_method(CInstance*, const QFRValue& target, const QFRValue&)
{
    // Compiled code makes its methods as QFRValue(function, self); this entry is handed
    // the target it already holds and gives that back.
    return target;
}
