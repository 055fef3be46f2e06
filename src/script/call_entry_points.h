// Entry points through which compiled code calls built-ins, methods, scripts and
// extension functions, and the test whether a value can be called at all.
//
// Each takes self, other and the result first and the arguments as pointers. A method
// made from a script of compiled code reaches the script's compiled function directly
// (see QFTWS_CallMethod).
#pragma once

#include <cstdint>

#include "core/qf_value.h"
#include "core/rvalue.h"
#include "script/code_function.h"

class CInstance;

// 1 at start; the options chunk may change it. When 1, a call of a method value
// passes the caller's self as other.
extern int32_t g_strictMethodOther;

// A valid function id: a built-in (0 <= n < the_numb), a script (n >= 100,000 naming
// an existing script) or an extension function (n > 500,000 with a name).
bool Function_IsValidId(int64_t n);

QFRValue& QFTWS_CallLegacyFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                                   QFRValue** args);

// Arguments a built-in call copies on the stack; more go to the heap.
constexpr int SCRATCH_ON_STACK = 16;

// Calls built-in index on scratch, copies of its arguments that it may overwrite. An
// index the table does not hold (a built-in the compiled code names but the runtime
// lacks links as -1) calls nothing: the result stays undefined. Inline, as is
// CallBuiltinValues: the game calls small built-ins (abs, min, array_length) in its
// inner loops, where a call level of their own cost more than the built-in.
[[gnu::always_inline]] inline QFRValue& CallBuiltinScratch(CInstance* self, CInstance* other, QFRValue& result,
                                                           int argc, int index, RValue* scratch)
{
    FREE_RValue(&result);
    if (index < 0 || index >= the_numb || the_functions[index].f_routine == nullptr) return result;
    RunningFunction running(&the_functions[index]);
    CallRow(the_functions[index], result, self, other, argc, scratch);
    return result;
}

// CallBuiltinValues for more arguments than its copies hold on the stack.
QFRValue& CallBuiltinValuesLong(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                                const RValue* values);

// QFTWS_CallLegacyFunction with the arguments side by side in one array rather than
// through pointers (a caller that builds its arguments in place); the built-in still
// gets copies of them, as there.
[[gnu::always_inline]] inline QFRValue& CallBuiltinValues(CInstance* self, CInstance* other, QFRValue& result,
                                                          int argc, int index, const RValue* values)
{
    if (argc > SCRATCH_ON_STACK) return CallBuiltinValuesLong(self, other, result, argc, index, values);
    RValue copies[SCRATCH_ON_STACK];
    for (int i = 0; i < argc; ++i) {
        copies[i].v64 = values[i].v64;
        SetTag(copies[i], TagOf(values[i]));
    }
    return CallBuiltinScratch(self, other, result, argc > 0 ? argc : 0, index, copies);
}
QFRValue& QFTWS_CallMethod(CInstance* self, CInstance* other, QFRValue& result, int argc, const QFRValue& function,
                           QFRValue** args);
QFRValue& QFTWS_CallScriptFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int n,
                                   QFRValue** args);
QFRValue& QFTWS_CallExtensionFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int id,
                                      QFRValue** args);
QFRValue& QFTWS_string(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);

// A method value, or a number or script reference that is a valid function id.
bool RValue_IsCallable(const RValue* value);
