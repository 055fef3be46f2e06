// Native libraries (modules) and the one table of native functions defined in them:
// extension preparation and the external_ built-ins both define functions here and
// call them by index with script values, marshalled as reals and texts (up to 16
// arguments, texts only among the first 4).
//
// Relies on dlopen/dlsym, the load/save layer's two file areas and the consoles.
// On this platform a module's name, when not found as given, is tried as "%s.so"
// and "lib%s.so", cut at its last ".", so a game's "foo.dylib" or "foo.dll" finds
// "foo.so" or "libfoo.so".
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/native_hooks.h"              // DLL_MAX_ARGUMENTS, DLL_MAX_TEXT_ARGUMENTS, DLL_TYPE_*

struct RValue;
class CInstance;

enum : int32_t {
    DLL_CALL_PLAIN = 0,
    DLL_CALL_STD = 1,
    DLL_CALL_BUILTIN = 2,                         // the address has the built-in function signature
};

// One defined native function.
struct DLL_RFunction {
    char* path;                                   // own copy: the module's resolved full path
    void* module;                                 // the dlopen handle; null once the module is freed
    char* name;                                   // own copy: the symbol's external name
    void* function;                               // the resolved address
    int32_t callType;                             // DLL_CALL_*
    int32_t argCount;
    int32_t argTypes[DLL_MAX_ARGUMENTS + 1];      // DLL_TYPE_*
    int32_t resultType;                           // DLL_TYPE_*
};

extern char DLL_LastDiagText[1024];               // the last dlopen failure

// The name's path in the save area when it exists there, else in the game files when
// it exists there, else beside the executable. Returns path.
char* DLL_GetFullPath(const char* name, char* path, size_t size);
void* DLL_Load(const char* path);                 // null, with DLL_LastDiagText, on failure
void DLL_Unload(void* module);
// Loads the module of a name (as given, then the name patterns), sharing a module
// already loaded for the same path; path receives the unchanged name's full path.
void* DLL_TryLoadModule(const char* name, char* path, size_t size);
// dlsym of the name, else of the decorated name of a built-in-convention function
// (which makes *callType DLL_CALL_BUILTIN).
void* DLL_GetFunctionAddress(void* module, const char* name, int32_t* callType);

// "Could not find function ..." on the release console: the name, the module's path and the
// argument types as decimal numbers joined by ", ".
void ExtensionFunctionNotFoundWarning(const char* name, const char* path, const char* types);
// Defines a function; its index in the table, or -1. A function already defined for
// the same path and name keeps its index.
int DLL_Define(void* module, const char* path, const char* name, int32_t callType, int argCount,
               const int32_t* argTypes, int32_t resultType);
int DLL_Define(const char* library, const char* name, int32_t callType, int argCount, const int32_t* argTypes,
               int32_t resultType);
DLL_RFunction* DLL_GetFunc(int index);            // null outside the table
int DLL_FunctionCount();
// Calls function index with the script values; the result is the real 0 unless the
// function ran and gave something else. With "-ext" (g_bExtensionsEnabled cleared)
// only built-in-convention functions are called.
void DLL_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);
void DLL_Free(const char* library);               // closes the module once; its functions stay, uncallable
void DLL_Free_All();
void FINALIZATION_Support_DLL();                  // at quit: DLL_Free_All

// Calls the named initialiser with a text argument in the first library of a "|"
// separated list that exists in the save area or the game files.
void DLL_CallInitFunctionMulti(const char* files, const char* function, const char* argument);
int DLL_CallInitFunction(const char* file, const char* function, const char* argument);   // 0, or -1
