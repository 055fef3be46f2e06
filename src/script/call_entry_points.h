// Entry points through which compiled code calls built-ins, methods, scripts and
// extension functions, and the test whether a value can be called at all.
//
// Each takes self, other and the result first and the arguments as pointers. A method
// made from a script of compiled code reaches the script's compiled function directly
// (see QFTWS_CallMethod).
#pragma once

#include <cstdint>

class CInstance;
class QFRValue;
struct RValue;

// 1 at start; the options chunk may change it. When 1, a call of a method value
// passes the caller's self as other.
extern int32_t g_strictMethodOther;

// A valid function id: a built-in (0 <= n < the_numb), a script (n >= 100,000 naming
// an existing script) or an extension function (n > 500,000 with a name).
bool Function_IsValidId(int64_t n);

QFRValue& QFTWS_CallLegacyFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                                   QFRValue** args);
// QFTWS_CallLegacyFunction with the arguments side by side in one array rather than
// through pointers (a caller that builds its arguments in place); the built-in still
// gets copies of them, as there.
QFRValue& CallBuiltinValues(CInstance* self, CInstance* other, QFRValue& result, int argc, int index,
                            const RValue* values);
QFRValue& QFTWS_CallMethod(CInstance* self, CInstance* other, QFRValue& result, int argc, const QFRValue& function,
                           QFRValue** args);
QFRValue& QFTWS_CallScriptFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int n,
                                   QFRValue** args);
QFRValue& QFTWS_CallExtensionFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, int id,
                                      QFRValue** args);
QFRValue& QFTWS_string(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);

// A method value, or a number or script reference that is a valid function id.
bool RValue_IsCallable(const RValue* value);
