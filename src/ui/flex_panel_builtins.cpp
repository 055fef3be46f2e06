// The flex-panel built-ins; see flex_panel_builtins.h for what waits for flex panels.
#include "ui/flex_panel_builtins.h"

void InitYogaFunctions() {}
