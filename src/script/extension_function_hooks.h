// What the method values ask of the extension packages above them
// (platform/extensions.h): whether an id names an extension function. The package
// table fills the entry as the program starts (platform/extensions.cpp). An empty
// entry answers as a table without packages does: only that file loads packages, so a
// program without it has none to hide.
#pragma once

struct ExtensionFunctionHooks {
    const char* (*nameOf)(int id);                // Extension_Function_GetName: null for none
};
extern ExtensionFunctionHooks g_ExtensionFunctionHooks;

inline const char* ExtensionFunctionName(int id)
{
    return g_ExtensionFunctionHooks.nameOf != nullptr ? g_ExtensionFunctionHooks.nameOf(id) : nullptr;
}
