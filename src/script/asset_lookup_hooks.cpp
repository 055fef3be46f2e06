// The asset constants' table of the resource table, empty until the built-ins fill it.
#include "script/asset_lookup_hooks.h"

#include "core/hook_missing.h"

AssetLookupHooks g_AssetLookupHooks = {nullptr};

void AssetLookupHookMissing(const char* entry) { HookMissing("AssetLookupHooks", entry, "the built-ins"); }
