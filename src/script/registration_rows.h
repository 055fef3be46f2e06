// What the areas' registration functions share: a row of the fixed registration order,
// and the routines of rows that are stubs or have no built-in (a null routine).
#pragma once

#include <cstddef>

#include "script/code_function.h"

struct BuiltinRow {
    const char* name;
    TRoutine routine;                             // null: not available yet
    int argnumb;
};

// Raises "<name> is not available yet", so that a row keeps its id until it is built.
void F_NotAvailableYet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The runner's stub for built-ins that do nothing: the result is real 0.
void F_StubFuncReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Adds a row, a null routine standing for F_NotAvailableYet.
inline void RegisterRow(const BuiltinRow& row)
{
    Function_Add(row.name, row.routine != nullptr ? row.routine : F_NotAvailableYet, row.argnumb, false);
}

template <size_t N>
void RegisterRows(const BuiltinRow (&rows)[N])
{
    for (const BuiltinRow& row : rows) RegisterRow(row);
}
