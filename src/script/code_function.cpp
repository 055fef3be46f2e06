#include "script/code_function.h"

RFunction* g_pFunction = nullptr;

const char* GetFunctionName(const RFunction* function)
{
    return function != nullptr && function->f_name != nullptr ? function->f_name : "Unknown Function";
}
