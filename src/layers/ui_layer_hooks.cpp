// The UI layers' table of the layer built-ins, empty until the UI layers fill it.
#include "layers/ui_layer_hooks.h"

#include "core/hook_missing.h"

UILayerHooks g_UILayerHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void UILayerHookMissing(const char* entry) { HookMissing("UILayerHooks", entry, "the UI layers"); }
