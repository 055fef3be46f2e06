// Compiled code's table of the string built-ins, empty until they fill it.
#include "script/string_conversion_hooks.h"

#include "core/hook_missing.h"

StringConversionHooks g_StringConversionHooks = {nullptr};

void StringConversionHookMissing(const char* entry) { HookMissing("StringConversionHooks", entry, "the built-ins"); }
