/*
 * Reports the unfilled hook on the console, then aborts.
 */
#include "core/hook_missing.h"

#include <cstdlib>

#include "core/console.h"

void HookMissing(const char* table, const char* entry, const char* filler)
{
    dbg_csol->Output("%s.%s is empty: it is filled by %s as the program starts, so that code is not linked\n", table,
                     entry, filler);
    // Must not return: the declaration is [[noreturn]].
    std::abort();
}
