// The catcher's table of the JSON writer, empty until it fills it.
#include "script/error_json_hooks.h"

#include "core/hook_missing.h"

ErrorJsonHooks g_ErrorJsonHooks = {nullptr};

void ErrorJsonHookMissing(const char* entry) { HookMissing("ErrorJsonHooks", entry, "the JSON writer"); }
