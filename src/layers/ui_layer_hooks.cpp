// The UI layers' table of the layer built-ins, empty until the UI layers fill it.
#include "layers/ui_layer_hooks.h"

#include <cstdlib>

#include "core/console.h"

UILayerHooks g_UILayerHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void UILayerHookMissing(const char* entry)
{
    dbg_csol->Output("UILayerHooks.%s is empty: the UI layers fill it as the program starts, so they are not linked\n",
                     entry);
    std::abort();
}
