// The compiled code's link record as the runner keeps it, and the compiled-code table
// lookup that code entries and scripts use.
#include "script/llvm_vars.h"

#include "script/code_entry.h"

SLLVMVars* g_pLLVMVars = nullptr;
SQFStackTrace** g_ppQFStackTrace = nullptr;
void (*g_pSetLLVMGlobal)(QFObjectBase* global) = nullptr;

const SQFCodeEntry* QFC_CodeEntry(int index)
{
    if (!g_fQFC || g_pLLVMVars == nullptr || g_pLLVMVars->pCodeEntries == nullptr) return nullptr;
    // g_nQFCode came from the record; the record's own count bounds the table too.
    if (index < 0 || index >= g_nQFCode || uint32_t(index) >= g_pLLVMVars->nCompiledFunctions) return nullptr;
    return &g_pLLVMVars->pCodeEntries[index];
}

// A runner linked without a compiled game: the record stays empty. The game's own
// InitLLVM replaces this one at link time.
__attribute__((weak)) void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
}
