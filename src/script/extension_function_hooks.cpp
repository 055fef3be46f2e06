// The interpreter's and the method values' table of the extension packages, empty until they fill it.
#include "script/extension_function_hooks.h"

ExtensionFunctionHooks g_ExtensionFunctionHooks = {};
