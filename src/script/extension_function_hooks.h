// What the interpreter and the method values ask of the extension packages above them
// (platform/extensions.h): an id's name, a name's id, an argument count, and the calls.
// The package table fills the entries as the program starts (platform/extensions.cpp).
// An empty entry answers as a table without packages does: only that file loads
// packages, so a program without it has none to hide and none to call.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Scripts see an extension function's id plus this.
constexpr int32_t EXTENSION_ID_OFFSET = 500000;

struct ExtensionFunctionHooks {
    const char* (*nameOf)(int id);                // Extension_Function_GetName: null for none
    int (*idOf)(const char* name);                // Extension_Function_GetId: -1 for none
    int (*argumentsOf)(int id);                   // Extension_Function_GetArguments: -100 for none
    // Extension_Call_DLL_Function: a method value's call, native functions only.
    bool (*callNative)(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
    // Extension_Function_Call: compiled code's call, by the function's call kind.
    void (*call)(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
};
extern ExtensionFunctionHooks g_ExtensionFunctionHooks;

inline const char* ExtensionFunctionName(int id)
{
    return g_ExtensionFunctionHooks.nameOf != nullptr ? g_ExtensionFunctionHooks.nameOf(id) : nullptr;
}
inline int ExtensionFunctionId(const char* name)
{
    return g_ExtensionFunctionHooks.idOf != nullptr ? g_ExtensionFunctionHooks.idOf(name) : -1;
}
inline int ExtensionFunctionArguments(int id)
{
    return g_ExtensionFunctionHooks.argumentsOf != nullptr ? g_ExtensionFunctionHooks.argumentsOf(id) : -100;
}
inline void ExtensionFunctionCallNative(CInstance* self, CInstance* other, int id, int argc, RValue* args,
                                        RValue* result)
{
    if (g_ExtensionFunctionHooks.callNative != nullptr)
        g_ExtensionFunctionHooks.callNative(self, other, id, argc, args, result);
}
inline void ExtensionFunctionCall(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    if (g_ExtensionFunctionHooks.call != nullptr) g_ExtensionFunctionHooks.call(self, other, id, argc, args, result);
}
