// The JSON code's table of the built-ins, empty until they fill it.
#include "data/json_reference_hooks.h"

#include "core/hook_missing.h"

JsonReferenceHooks g_JsonReferenceHooks = {nullptr, nullptr};

void JsonReferenceHookMissing(const char* entry) { HookMissing("JsonReferenceHooks", entry, "the built-ins"); }
