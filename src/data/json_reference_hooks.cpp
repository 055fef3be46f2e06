// The JSON code's table of the built-ins, empty until they fill it.
#include "data/json_reference_hooks.h"

#include <cstdlib>

#include "core/console.h"

JsonReferenceHooks g_JsonReferenceHooks = {nullptr, nullptr, nullptr};

void JsonReferenceHookMissing(const char* entry)
{
    dbg_csol->Output("JsonReferenceHooks.%s is empty: the built-ins fill it as the program starts, so they are not "
                     "linked\n",
                     entry);
    std::abort();
}
