// The built-in function table.
//
// Not done yet: registration and lookup (Function_Add, Code_Function_Find); only
// the record and the running built-in exist so far.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

typedef void (*TRoutine)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct RFunction {
    const char* f_name;     // script name, a literal that lives as long as the program
    TRoutine f_routine;
    int32_t f_argnumb;      // -1: any number
};

extern RFunction* g_pFunction;      // the running built-in, null for none

// The function's name, or "Unknown Function" for null.
const char* GetFunctionName(const RFunction* function);
