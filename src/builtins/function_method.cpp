#include "builtins/function_method.h"

#include "core/rvalue.h"

void F_Method(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetUndefined(&result);
}
