// Extension packages: the table read from the game file's EXTN chunk, the
// preparation of their native modules (each function defined in the native function
// table, platform/dynamic_libraries.h, and each module's initialiser handed the runner
// interface, platform/runner_interface.h), the init and final functions run as the
// game starts and ends, the routing of script calls by extension function id, and the
// version and option queries.
//
// The chunk is outside input: every count, offset, text and function id is checked,
// and a damaged chunk is refused whole (Extension_Load answers false, no package stays).
#pragma once

#include <cstdint>

#include "script/extension_function_hooks.h"

class CExtensionPackage;
struct RValue;
class CInstance;

constexpr int32_t EXTENSION_MAX_FUNCTION_ID = 65535;   // highest id a chunk may give a function

// ---------------------------------------------------------------- the package table

// Reads the chunk body (length bytes; its offsets count from base, the loaded game
// data of g_nWADSize bytes) into the package table, replacing what it held. False,
// with the reason on the debug console and an empty table, when the chunk is damaged.
bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Loads the native modules, defines their functions, fills the call tables and runs
// each module's initialiser.
void Extension_PrePrepare();
// Forgets every package and the call tables (modules stay loaded).
void Extension_Clear();

extern int Extension_Main_number;                 // package slots
CExtensionPackage* Extension_Package(int index);  // null for an empty slot or outside the table
int Extension_MaxFunction();                      // highest function id taking part; 0 for none

// Call kinds of an extension function, by id.
constexpr int EXTENSION_CALL_NATIVE = 0;          // a native function, by its native function index
constexpr int EXTENSION_CALL_SCRIPT = 2;          // the extension's script-side function (no package makes one)
constexpr int EXTENSION_CALL_UNCALLED = 5;        // a function of an include file that is never called

// The call kind of extension function id; -1 when it has none.
int Extension_Function_CallKind(int id);
// Its native function index (call kind 0); -1 when it has none.
int Extension_Function_CallNumber(int id);

// ---------------------------------------------------------------- life cycle

// Runs every include file's init function (a compiled script of that name first, else
// the package's native function); false after raising an error.
bool Extension_Initialize();
// The same over the final functions.
bool Extension_Finalize();

// ---------------------------------------------------------------- calls and look-ups

// Calls extension function id when its call kind is native; false, nothing called and
// the result untouched, otherwise.
bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// The same with the script-visible id (id + 500,000).
void Ext_Call(CInstance* self, CInstance* other, int visibleId, int argc, RValue* args, RValue* result);
// Compiled code's call of extension function id, by its call kind: a native function
// by its native index, a script-side one through Ext_Call; nothing for other kinds.
void Extension_Function_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);

// The id of the first function (packages in order) whose external name or name is
// name, or -1.
int Extension_Function_GetId(const char* name);
// The argument count of extension function id; -100 when no package defines it.
int Extension_Function_GetArguments(int id);
// The name of extension function id, or null when no loaded package names one.
const char* Extension_Function_GetName(int id);

// ---------------------------------------------------------------- package queries

// The index of the extension package with that name, or -1.
int Extension_FindName(const char* name);
// Each fills result for the package at index; undefined for an index outside the table.
void Extension_GetVersion(int index, RValue* result);             // the version text
void Extension_Option_GetCount(int index, RValue* result);        // a real
void Extension_Option_GetNames(int index, RValue* result);        // an array of names
void Extension_Option_GetValue(int index, const char* option, RValue* result);   // undefined for no such option
void Extension_Option_GetOptions(int index, RValue* result);      // a struct of name to value

// For native modules: option values and versions by extension name. Texts belong to
// the runner and last until the next such call. Plain names, exported by the
// executable (src/platform/CMakeLists.txt), so a module may also bind them by name.
extern "C" {
void extOptGetRValue(RValue& result, const char* extension, const char* option);
const char* extOptGetString(const char* extension, const char* option);
double extOptGetReal(const char* extension, const char* option);  // reals and bools; 0 otherwise
const char* extGetVersion(const char* extension);
}
