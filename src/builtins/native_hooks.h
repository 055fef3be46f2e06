// What the native-library and extension built-ins ask of the shell above them: its
// table of native functions (platform/dynamic_libraries.h) and its extension packages
// (platform/extensions.h). The shell fills the entries as the program starts
// (platform/shell.cpp); an entry left null defines nothing (-1), calls nothing, finds no
// package (-1), and leaves a result as it is. Also the limits of a native call, which
// the table and the built-ins share.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

constexpr int DLL_MAX_ARGUMENTS = 16;             // arguments a call can pass
constexpr int DLL_MAX_TEXT_ARGUMENTS = 4;         // texts only among the first this many
enum : int32_t { DLL_TYPE_REAL = 0, DLL_TYPE_STRING = 1 };

struct NativeHooks {
    // DLL_Define by library name: the function's index, or -1.
    int (*define)(const char* library, const char* name, int32_t callType, int argCount, const int32_t* argTypes,
                  int32_t resultType);
    void (*call)(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);  // DLL_Call
    void (*free)(const char* library);            // DLL_Free
    int (*findPackage)(const char* name);         // Extension_FindName
    // Extension_GetVersion and the Extension_Option_ queries of the package at index.
    void (*version)(int index, RValue* result);
    void (*optionCount)(int index, RValue* result);
    void (*optionNames)(int index, RValue* result);
    void (*optionValue)(int index, const char* option, RValue* result);
    void (*options)(int index, RValue* result);
};
extern NativeHooks g_NativeHooks;
