// Extension packages: the native functions a game's extensions define.
//
// Not done yet: loading extension packages from the game data. Until then no
// extension is loaded, so no name resolves to an extension function.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

// The EXTN chunk as the first walk met it. TODO: the extension tables read it.
extern GameDataChunk g_ExtensionChunk;
bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void Extension_PrePrepare();
// Calls the named initialiser in each library of a list with a text argument.
// TODO: extension libraries are not loaded yet, so nothing is called; the calls are
// counted.
void DLL_CallInitFunctionMulti(const char* files, const char* function, const char* argument);
extern int g_DLLInitCalls;

// The id of the extension function with that name, or -1.
int Extension_Function_GetId(const char* name);
// The argument count of extension function id, -100 when no extension defines it.
int Extension_Function_GetArguments(int id);

struct RValue;
class CInstance;

// Call kinds of an extension function.
constexpr int EXTENSION_CALL_NATIVE = 0;          // a native library function by function number
constexpr int EXTENSION_CALL_SCRIPT = 2;          // the extension's script-side function

// The name of extension function index, or null when no loaded package defines it.
const char* Extension_Function_GetName(int index);
// The call kind of extension function index; -1 when it has none.
int Extension_Function_CallKind(int index);
// The native library function number registered for extension function index
// (its call kind 0); -1 when it has none.
int Extension_Function_CallNumber(int index);
// Calls the native extension function index; its return value goes to result.
void Extension_Call_DLL_Function(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);
// The two call paths, by call kind: a native library function by its number, and an
// extension function by index.
void DLL_Call(CInstance* self, CInstance* other, int function, int argc, RValue* args, RValue* result);
void Ext_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);

// ---------------------------------------------------------------- package queries

// The index of the extension package with that name, or -1.
int Extension_FindName(const char* name);
// Each fills result for the package at index (the caller has found it); a query
// with nothing to give leaves result undefined.
void Extension_GetVersion(int index, RValue* result);             // the version text
void Extension_Option_GetCount(int index, RValue* result);        // a real
void Extension_Option_GetNames(int index, RValue* result);        // an array of names
void Extension_Option_GetValue(int index, const char* option, RValue* result);
void Extension_Option_GetOptions(int index, RValue* result);      // a struct of name to value
