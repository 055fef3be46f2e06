/*
 * Shared routines for built-ins without their own: one raises, one gives 0.
 */
#include "script/registration_rows.h"

#include "core/rvalue.h"
#include "script/code_error.h"

void F_NotAvailableYet(RValue&, CInstance*, CInstance*, int, RValue*)
{
    QFError("%s is not available yet", GetFunctionName(g_pFunction));
}

void F_StubFuncReal(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Releases what result held before overwriting it.
    FREE_RValue(&result);
    SetReal(&result, 0.0);
}
