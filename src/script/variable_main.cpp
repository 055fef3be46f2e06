#include "script/variable_main.h"

#include "core/rvalue.h"
#include "script/variable_builtin.h"

QFObjectBase* g_pGlobal = nullptr;
QFObjectBase* g_pScopeHead = nullptr;

// TODO: also free the global declaration table once declarations exist.
void FINALIZE_Variable_Main()
{
    // The index's keys are the rows' names: drop them before the names go.
    for (RVariableRoutine& row : builtin_variables) {
        if (row.f_name != nullptr) g_builtinVarLookup.DeleteCheckKey(row.f_name);
    }
    for (RVariableRoutine& row : builtin_variables) {
        QFStrFree(row.f_name);
        row = RVariableRoutine{};
    }
    builtin_numb = 0;
}
